// SPDX-License-Identifier: GPL-3.0-or-later
// A panel with an X window of its own, drawn on outside its paint cycle through memory shared
// with the server: what its window shows is its surface, after another client's window covered
// part of it and went away, and for what is drawn after that.
#include "e2e/Desktop.h"
#include "platform/gdi/gdi.h"
#include "platform/vcl/ExtCtrls.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

// A zigzag across the panel, its height and colour given, as a block's trace draws it.
void DrawZigzag(TPanel& panel, int height, COLORREF colour) {
    HDC dc = GetDC(&panel);
    const RECT all{0, 0, panel.width(), panel.height()};
    FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    HPEN pen = CreatePen(PS_SOLID, 0, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, 0, panel.height() - 1, nullptr);
    std::array<POINT, 40> points;
    for (int i = 0; i < int(points.size()); ++i)
        points[std::size_t(i)] = {i * 5, i % 2 ? panel.height() - 1 - height : panel.height() - 1};
    PolylineTo(dc, points.data(), DWORD(points.size()));
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(&panel, dc);
}

QImage Shown(TPanel& panel) {
    return panel.screen()
        ->grabWindow(panel.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What the panel's window shows once it is its surface, or as it is when a second is out.
QImage ShownOnceSettled(TPanel& panel) {
    QImage shown;
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(20);
        shown = Shown(panel);
        if (shown == panel.Surface())
            break;
    }
    return shown;
}

TEST(PanelOnX11, ItsWindowShowsItsSurfaceAfterACoverAndForWhatIsDrawnNext) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget top;
    top.resize(260, 160);
    auto* panel = new TPanel(&top);
    panel->setGeometry(10, 10, 200, 120);
    panel->SetBevelOuter(TBevelCut::bvNone);
    panel->SetColor(clWhite);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    QTest::qWait(100);

    DrawZigzag(*panel, 100, RGB(0, 0, 0));
    // Deep copies: a shallow one would make the panel's image leave the shared memory at its
    // next drawing.
    const QImage drawn = panel->Surface().copy();
    ASSERT_EQ(ShownOnceSettled(*panel), drawn);

    // Another client's window over the middle of the panel, then gone: the server asks the
    // panel's window for what was under it.
    e2e::Screen screen(std::getenv("DISPLAY"));
    const unsigned long cover = screen.Cover(top.winId(), {60, 30, 100, 80});
    QTest::qWait(200);
    EXPECT_NE(Shown(*panel), drawn) << "the cover hid nothing";
    screen.Uncover(cover);
    EXPECT_EQ(ShownOnceSettled(*panel), drawn);

    // After Qt drew into the window, a block's drawing still reaches it.
    DrawZigzag(*panel, 50, RGB(255, 0, 0));
    const QImage redrawn = panel->Surface().copy();
    ASSERT_NE(redrawn, drawn);
    EXPECT_EQ(ShownOnceSettled(*panel), redrawn);
}

// Whoever keeps a copy of the image, the window follows what is drawn.
TEST(PanelOnX11, ItsWindowFollowsTheDrawingWhileACopyOfItsImageIsKept) {
    QWidget top;
    top.resize(260, 160);
    auto* panel = new TPanel(&top);
    panel->setGeometry(10, 10, 200, 120);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    DrawZigzag(*panel, 100, RGB(0, 0, 0));
    const QImage first = panel->Surface().copy();
    const QImage kept = panel->Surface();
    DrawZigzag(*panel, 50, RGB(255, 0, 0));
    ASSERT_NE(panel->Surface(), first);
    EXPECT_EQ(ShownOnceSettled(*panel), panel->Surface());
}

} // namespace

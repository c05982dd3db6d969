// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gdi/gdi.h"
#include "platform/vcl/ExtCtrls.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPalette>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Gives the pixel a TColor shows on a surface. It resolves system colours such as clBtnFace
// through ColorToRGB, then repacks the result as an opaque QRgb so it compares directly with
// QImage::pixel.
QRgb Face(TColor c) {
    const COLORREF rgb = ColorToRGB(c);
    return qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Marks the surface so that a later reset shows.
void Scribble(TPanel& panel) {
    // FillRect leaves out the right and bottom edges, so the black mark covers columns 2 to 5 and
    // rows 2 to 4, and pixel (3,3), which Scribbled reads, lies inside it.
    HDC dc = GetDC(panel.Handle());
    const RECT r{2, 2, 6, 5};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(panel.Handle(), dc);
}

bool Scribbled(TPanel& panel) {
    // This only works because no test face here is black: face colour, white and blue all differ
    // from the mark.
    return panel.Surface().pixel(3, 3) == qRgb(0, 0, 0);
}

TEST(ColorToRGB, PassesPlainColoursAndResolvesTheButtonFace) {
    // Plain RGB values pass through unchanged. clBtnFace follows the application palette's Button
    // colour, so its expected value depends on the style in use.
    EXPECT_EQ(ColorToRGB(TColor(RGB(255, 96, 96))), RGB(255, 96, 96));
    EXPECT_EQ(ColorToRGB(clWhite), RGB(255, 255, 255));
    const QColor button = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(ColorToRGB(clBtnFace),
              RGB(BYTE(button.red()), BYTE(button.green()), BYTE(button.blue())));
}

// In a 12 x 7 raised panel, the top row and left column take the highlight colour and the right
// column and bottom row take the shadow colour. The 10 x 5 interior shows the face colour.
TEST(TPanel, FaceHasARaisedOnePixelBevelUnlessNone) {
    TPanel panel(nullptr);
    panel.resize(12, 7);
    const QImage& raised = panel.Surface();
    ASSERT_EQ(raised.size(), QSize(12, 7));
    EXPECT_EQ(raised.pixel(0, 0), Face(clBtnHighlight));
    EXPECT_EQ(raised.pixel(5, 0), Face(clBtnHighlight));
    // (0,4) lies in the left column, (11,3) in the right column and (5,6) in the bottom row.
    EXPECT_EQ(raised.pixel(0, 4), Face(clBtnHighlight));
    EXPECT_EQ(raised.pixel(11, 3), Face(clBtnShadow));
    EXPECT_EQ(raised.pixel(5, 6), Face(clBtnShadow));
    for (int y = 1; y < 6; ++y)
        for (int x = 1; x < 11; ++x)
            ASSERT_EQ(raised.pixel(x, y), Face(clBtnFace)) << x << "," << y;

    // With no bevel, the whole surface, edges included, takes the panel colour.
    panel.SetBevelOuter(TBevelCut::bvNone);
    panel.SetColor(clWhite);
    const QImage& plain = panel.Surface();
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(plain.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

// Resizing, Repaint and a real colour change each redraw the surface from scratch and wipe the
// mark. Setting the colour the panel already has leaves the surface untouched.
TEST(TPanel, ResizeRepaintAndColourChangeResetTheSurface) {
    TPanel panel(nullptr);
    panel.resize(20, 10);
    panel.show();

    Scribble(panel);
    panel.resize(24, 12);
    EXPECT_FALSE(Scribbled(panel));
    // Resizing also gives the surface the new size, not only a fresh face.
    EXPECT_EQ(panel.Surface().size(), QSize(24, 12));

    Scribble(panel);
    panel.Repaint();
    EXPECT_FALSE(Scribbled(panel));

    Scribble(panel);
    panel.SetColor(TColor(RGB(0, 0, 255)));
    EXPECT_FALSE(Scribbled(panel));
    // (5,5) lies in the interior, so it shows the new face colour.
    EXPECT_EQ(panel.Surface().pixel(5, 5), qRgb(0, 0, 255));

    Scribble(panel);
    panel.SetColor(TColor(RGB(0, 0, 255)));
    EXPECT_TRUE(Scribbled(panel)) << "the colour it already has changes nothing";
}

// A paint event shows the surface as it is and does not redraw it, so the mark made between events
// survives. The grabbed image then equals the surface pixel for pixel.
TEST(TPanel, PaintEventsShowTheSurfaceWithoutErasingIt) {
    TPanel panel(nullptr);
    panel.resize(20, 10);
    panel.show();
    QApplication::processEvents();
    Scribble(panel);
    QApplication::processEvents();
    // grab() renders through the paint event.
    const QImage shown = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(Scribbled(panel));
    ASSERT_EQ(shown.size(), QSize(20, 10));
    EXPECT_EQ(shown, panel.Surface());
}

// Remembers what its paint events were asked to show.
class WatchedPanel : public TPanel {
public:
    using TPanel::TPanel;
    // Union of every region the paint events were asked to show since the test last cleared it.
    QRegion painted;

protected:
    void paintEvent(QPaintEvent* event) override {
        // The region is recorded before the base class paints, so every requested region is
        // counted whatever TPanel does with it.
        painted += event->region();
        TPanel::paintEvent(event);
    }
};

// A plain white panel of that size, shown and painted once.
void ShowWhite(TPanel& panel, int width, int height) {
    // Bevel and colour are set before the panel is shown, so its first paint is plain white and
    // later differences come only from drawing.
    panel.SetBevelOuter(TBevelCut::bvNone);
    panel.SetColor(clWhite);
    panel.resize(width, height);
    panel.show();
    QApplication::processEvents();
}

// Drawing through a window context is not shown before ReleaseDC. Afterwards, the repainted region
// covers every pixel that changed, and little besides.
TEST(TPanel, ReleasingAContextRepaintsWhatItChangedAndLittleElse) {
    WatchedPanel panel(nullptr);
    ShowWhite(panel, 200, 100);
    // copy() detaches the snapshot, because the surface keeps changing after this line.
    const QImage before = panel.Surface().copy();
    panel.painted = QRegion();

    HDC dc = GetDC(panel.Handle());
    const RECT box{150, 10, 160, 30};
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The line from (0,99) to (120,96) is x-major, so it covers 120 pixels with its end pixel left
    // out. It never reaches the box at columns 150 to 159, so the changes add up to 10 * 20 + 120
    // = 320.
    MoveToEx(dc, 0, 99, nullptr);
    LineTo(dc, 120, 96);
    QApplication::processEvents();
    EXPECT_TRUE(panel.painted.isEmpty()) << "shown once the context is released";
    ReleaseDC(panel.Handle(), dc);
    QApplication::processEvents();

    const QImage& after = panel.Surface();
    int changes = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (after.pixel(x, y) != before.pixel(x, y)) {
                ++changes;
                ASSERT_TRUE(panel.painted.contains(QPoint(x, y))) << x << "," << y;
            }
    EXPECT_EQ(changes, 10 * 20 + 120);
    int area = 0;
    for (const QRect& r : panel.painted)
        area += r.width() * r.height();
    // The bound is an eighth of the panel, 2500 of 20000 pixels. One bounding box over both the
    // line and the box would cover about 160 x 90 = 14400 pixels and fail, so the two must be
    // repainted apart.
    EXPECT_LT(area, 200 * 100 / 8);
    // The window as grabbed must match the surface after the repaint.
    EXPECT_EQ(panel.grab().toImage().convertToFormat(QImage::Format_RGB32), after);

    // The same fill again changes no pixel, and nothing is repainted.
    panel.painted = QRegion();
    // The fill already done changes no pixel, and the test expects no paint request at all for it.
    dc = GetDC(panel.Handle());
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(panel.Handle(), dc);
    QApplication::processEvents();
    EXPECT_TRUE(panel.painted.isEmpty());
}

// Copies what the panel's paint events were asked to show since the last call onto `screen`, as
// the window would show it; answers the area they covered.
int ShowPainted(WatchedPanel& panel, QImage& screen) {
    // QRegion's rectangles do not overlap, so the summed area counts each pixel once.
    int area = 0;
    for (const QRect& r : panel.painted) {
        area += r.width() * r.height();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                screen.setPixel(x, y, panel.Surface().pixel(x, y));
    }
    // The region is cleared so that the next call sees only paints requested after this one.
    panel.painted = QRegion();
    return area;
}

// A line erased and drawn again, slice by slice, as the trace is every block.
void EraseAndDraw(TPanel& panel, const std::vector<int>& rows, bool red) {
    constexpr int Slice = 8;
    HDC dc = GetDC(panel.Handle());
    // A null pen leaves the context's own pen in place, which a fresh context holds as black.
    HPEN pen = red ? CreatePen(PS_SOLID, 0, RGB(255, 0, 0)) : nullptr;
    // The replaced pen is kept and selected back before DeleteObject, because a pen still selected
    // in a context cannot be deleted.
    HGDIOBJ kept = pen ? SelectObject(dc, pen) : nullptr;
    // The position is set once at the bottom-left corner. The current position then carries over
    // from slice to slice, so the segments join across slices.
    MoveToEx(dc, 0, panel.height() - 1, nullptr);
    for (std::size_t s = 0; s < rows.size(); s += Slice) {
        // Each erase covers its 8 columns plus one more (its right edge is exclusive at s + 9),
        // reaching into the first column of the next slice before that slice is drawn.
        const RECT erase{int(s), 0, int(s) + Slice + 1, panel.height()};
        FillRect(dc, &erase, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        for (std::size_t i = s; i < s + Slice && i < rows.size(); ++i)
            LineTo(dc, int(i), rows[i]);
    }
    if (pen) {
        SelectObject(dc, kept);
        DeleteObject(pen);
    }
    ReleaseDC(panel.Handle(), dc);
}

TEST(TPanel, ALineDrawnAgainRepaintsOnlyThePixelsThatDifferAndTheWindowStaysExact) {
    WatchedPanel panel(nullptr);
    ShowWhite(panel, 200, 100);
    // What the window shows: the surface as painted, then each painted part copied again.
    QImage screen = panel.Surface().copy();
    auto paintedArea = [&] { return ShowPainted(panel, screen); };

    // A fixed seed makes the rows and spots the same on every run.
    std::mt19937 random(7);
    std::vector<int> rows(200);
    for (int& row : rows)
        row = int(random() % 100);
    struct Round {
        const char* what;
        int moved; // points given a new row
        bool red;
        // The most that may be repainted, -1 for no bound: a moved point changes the two lines
        // through it, at most three columns of the panel's 100 rows.
        int mostArea;
        // Afterwards, with a context of its own: a blue spot over the line and a white cut
        // through it, which leave columns of more than one colour or with gaps.
        bool spot = false;
    };
    // Bounds of 300 and 600 allow three columns of 100 rows for each moved point. The "same again"
    // rounds allow no repaint at all.
    const Round rounds[] = {
        {"first line", 200, false, -1},
        {"the same again", 0, false, 0},
        {"one point moved", 1, false, 300},
        {"the same again", 0, false, 0},
        {"all red", 0, true, -1},
        {"red, the same", 0, true, 0},
        {"black, some moved", 20, false, -1},
        {"a new line", 200, false, -1},
        {"a new red line", 200, true, -1},
        {"two moved", 2, true, 600},
        {"spots", 0, true, -1, true},
        {"a new line after spots", 200, true, -1},
        {"spots, some moved", 20, false, -1, true},
        {"a new line after spots", 200, false, -1},
        {"spots again", 0, false, -1, true},
        {"the line again", 0, false, -1},
    };
    // The table runs three times, each pass starting from the state the last one left, including
    // spots and colours.
    for (int pass = 0; pass < 3; ++pass)
        for (const Round& round : rounds) {
            for (int i = 0; i < round.moved; ++i) {
                // A round moving 200 points rewrites every row in order. Smaller counts pick
                // random indices, which may repeat.
                const std::size_t at = round.moved == 200 ? std::size_t(i) : random() % 200;
                rows[at] = int(random() % 100);
            }
            EraseAndDraw(panel, rows, round.red);
            if (round.spot) {
                HDC dc = GetDC(panel.Handle());
                HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
                const int x = int(random() % 190), cut = int(random() % 190);
                // x and cut stay below 190, so the 9-column spot and cut stay within 200 columns.
                // Rows above the top edge, such as rows[x] - 2 below zero, are left to clipping.
                const RECT spot{x, rows[std::size_t(x)] - 2, x + 9, rows[std::size_t(x)] + 3};
                FillRect(dc, &spot, blue);
                const RECT through{cut, rows[std::size_t(cut)], cut + 9,
                                   rows[std::size_t(cut)] + 1};
                FillRect(dc, &through, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
                ReleaseDC(panel.Handle(), dc);
                DeleteObject(blue);
            }
            QApplication::processEvents();
            const int area = paintedArea();
            // Any changed pixel outside the paint regions would leave the screen copy stale, and
            // this check would fail.
            ASSERT_EQ(screen, panel.Surface()) << round.what << ", pass " << pass;
            if (round.mostArea >= 0) {
                EXPECT_LE(area, round.mostArea) << round.what << ", pass " << pass;
            }
        }
}

// Several lines of their own colours erased and drawn again together, as the trace with its
// memory's lines: the window stays exact, and what did not move is not repainted.
TEST(TPanel, LinesOfSeveralColoursDrawnAgainRepaintOnlyWhatMoved) {
    WatchedPanel panel(nullptr);
    ShowWhite(panel, 200, 100);
    QImage screen = panel.Surface().copy();
    auto paintedArea = [&] { return ShowPainted(panel, screen); };
    std::mt19937 random(9);
    // The last pen is black and is drawn last in each slice, so it lies on top of the other three.
    const COLORREF colours[] = {RGB(200, 110, 0), RGB(0, 150, 110), RGB(0, 114, 178), RGB(0, 0, 0)};
    std::vector<std::vector<int>> lines(4, std::vector<int>(200));
    for (auto& line : lines)
        for (int& row : line)
            row = int(random() % 100);
    // Slice by slice: erase, then each line from where it left off, the last on top.
    auto draw = [&] {
        HDC dc = GetDC(panel.Handle());
        HPEN pens[4];
        for (int l = 0; l < 4; ++l)
            pens[l] = CreatePen(PS_SOLID, 0, colours[l]);
        // The first pen's replacement is kept, so the context's own pen can be restored before all
        // four are deleted.
        HGDIOBJ kept = SelectObject(dc, pens[0]);
        for (int s = 0; s < 200; s += 8) {
            const RECT erase{s, 0, s + 9, 100};
            FillRect(dc, &erase, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            for (int l = 0; l < 4; ++l) {
                SelectObject(dc, pens[l]);
                // All four lines share one current position, so each line restarts at its own
                // point one column before the slice. At s = 0, the start and the first target
                // coincide and nothing is drawn.
                const int from = std::max(s - 1, 0);
                MoveToEx(dc, from, lines[std::size_t(l)][std::size_t(from)], nullptr);
                for (int x = s; x < s + 8; ++x)
                    LineTo(dc, x, lines[std::size_t(l)][std::size_t(x)]);
            }
        }
        SelectObject(dc, kept);
        for (HPEN pen : pens)
            DeleteObject(pen);
        ReleaseDC(panel.Handle(), dc);
        QApplication::processEvents();
    };
    draw();
    // The area of the first draw is taken only to clear the region, and it is not bounded.
    paintedArea();
    ASSERT_EQ(screen, panel.Surface());
    draw();
    // Drawing every line identically again must request no repaint.
    EXPECT_EQ(paintedArea(), 0) << "nothing moved";
    for (int round = 0; round < 20; ++round) {
        // One point of the top line moves: the lines through it change, at most three columns.
        lines[3][std::size_t(20 + random() % 160)] = int(random() % 100);
        draw();
        EXPECT_LE(paintedArea(), 300) << round;
        ASSERT_EQ(screen, panel.Surface()) << round;
    }
    // One of the lines beneath moves: exact still, also where the top line hides it.
    for (int& row : lines[1])
        row = int(random() % 100);
    draw();
    paintedArea();
    ASSERT_EQ(screen, panel.Surface());
}

// No bitmap exists until Canvas() is first called. It is then made at the control's 40 x 1200 and
// filled white, and later calls return the same canvas. Shrinking the control to 391 rows leaves
// the bitmap at 1200.
TEST(TImage, BitmapIsMadeAtTheControlSizeOnFirstCanvasUse) {
    TImage image(nullptr);
    image.resize(40, 1200);
    EXPECT_EQ(image.Bitmap(), nullptr);
    TCanvas* canvas = image.Canvas();
    ASSERT_NE(image.Bitmap(), nullptr);
    EXPECT_EQ(image.Canvas(), canvas);
    image.resize(40, 391);
    image.Canvas();
    EXPECT_EQ(image.Bitmap()->Width(), 40);
    EXPECT_EQ(image.Bitmap()->Height(), 1200);
    EXPECT_EQ(image.Bitmap()->Image().pixel(20, 1000), qRgb(255, 255, 255));
}

// Width grows to 2000, but the requested height of 20 is below the current 33, so the height
// stays. The monochrome flag survives, and drawing works in the newly added columns.
TEST(TImage, GrowBitmapNeverShrinksAndKeepsMonochrome) {
    TImage image(nullptr);
    image.resize(1600, 33);
    image.Canvas();
    image.Bitmap()->SetMonochrome(true);
    image.GrowBitmap(2000, 20);
    ASSERT_NE(image.Bitmap(), nullptr);
    EXPECT_EQ(image.Bitmap()->Width(), 2000);
    EXPECT_EQ(image.Bitmap()->Height(), 33);
    EXPECT_TRUE(image.Bitmap()->Monochrome());
    image.Canvas()->MoveTo(1900, 1);
    image.Canvas()->LineTo(1950, 1);
    EXPECT_EQ(image.Bitmap()->Image().pixel(1920, 1), qRgb(0, 0, 0));
}

// Canvas FillRect uses a white brush over a half-open rect: columns 1 to 4 and rows 1 to 3. The
// first black line is drawn on black ground and shows nothing. After column 8 to 11 is filled
// white, the redrawn line is black from row 6 up to row 2, and its end pixel at row 1 stays white.
TEST(TCanvas, DrawsWithBlackPenAndWhiteBrush) {
    TBitmap bitmap(16, 8);
    TCanvas& canvas = *bitmap.Canvas();
    const RECT all{0, 0, 16, 8};
    FillRect(canvas.Handle(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    canvas.FillRect(TRect{1, 1, 5, 4});
    canvas.MoveTo(10, 6);
    canvas.LineTo(10, 1);
    const QImage& im = bitmap.Image();
    EXPECT_EQ(im.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(im.pixel(4, 3), qRgb(255, 255, 255));
    EXPECT_EQ(im.pixel(5, 3), qRgb(0, 0, 0));
    EXPECT_EQ(im.pixel(4, 4), qRgb(0, 0, 0));
    canvas.FillRect(TRect{8, 0, 12, 8});
    canvas.MoveTo(10, 6);
    canvas.LineTo(10, 1);
    EXPECT_EQ(im.pixel(10, 6), qRgb(0, 0, 0));
    EXPECT_EQ(im.pixel(10, 2), qRgb(0, 0, 0));
    EXPECT_EQ(im.pixel(10, 1), qRgb(255, 255, 255));
}

} // namespace

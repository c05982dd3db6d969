// SPDX-License-Identifier: GPL-3.0-or-later
// The window moved between a screen of ratio 1 and one of ratio 2 (two offscreen screens set
// up by the test run): the scales are drawn again at the new ratio, the panels follow it.
#include "tests/app/FormFixture.h"

#include "display/AmplitudeScale.h"
#include "display/FrequencyScale.h"
#include "platform/gdi/gdi.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {

// Fixture that shows the form and places it on the ratio-1 screen before each test, keeping both
// offscreen screens for the test to move it between.
class ScreenChangeTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        const auto screens = QGuiApplication::screens();
        ASSERT_EQ(screens.size(), 2) << "meant to run on the two-screen offscreen set-up";
        // A screen whose ratio is not exactly 1.0 is taken as the dense one, so the ratio of 2.0
        // is asserted separately below.
        for (QScreen* screen : screens)
            (screen->devicePixelRatio() == 1.0 ? standard : dense) = screen;
        ASSERT_NE(standard, nullptr);
        ASSERT_NE(dense, nullptr);
        ASSERT_EQ(dense->devicePixelRatio(), 2.0);
        form->show();
        Flush();
        MoveTo(standard);
    }
    void MoveTo(QScreen* screen) {
        // The form goes to a point inside the target screen's geometry, so Qt assigns it to that
        // screen; the flush lets the screen change be handled before the check.
        form->move(screen->geometry().topLeft() + QPoint(208, 119));
        Flush();
        ASSERT_EQ(form->screen(), screen);
    }
    // The scale bitmaps as the form's state paints them afresh at a ratio.
    QImage AmplitudeScaleAt(double ratio) const {
        // Paints a new bitmap of the shown one's size at the given ratio, from the form's current
        // VScale and PixelDivisor, so it can be compared with what the form drew itself.
        const TBitmap& shown = *form->Image1->Bitmap();
        TBitmap fresh(shown.Width(), shown.Height(), ratio);
        PaintScale(fresh, form->Image1->width(), form->Image1->height(), TA_RIGHT | TA_TOP,
                   AmplitudeScaleMarks(form->VScale, form->PixelDivisor, form->Image1->width(),
                                       form->Image1->height()));
        return fresh.Image();
    }
    QImage FrequencyScaleAt(double ratio) const {
        const TBitmap& shown = *form->Image2->Bitmap();
        TBitmap fresh(shown.Width(), shown.Height(), ratio);
        PaintScale(fresh, shown.Width(), form->Image2->height(), TA_CENTER | TA_TOP,
                   FrequencyScaleMarks(form->HScale, form->Image1->width()));
        return fresh.Image();
    }

    // The part of a bitmap that the control shows.
    static QImage Shown(const TImage& control, const QImage& image) {
        // The copy is the control's logical size in device pixels: a 40-pixel-wide control at
        // ratio 2 keeps 80 columns. Anything past that is not compared.
        const double r = image.devicePixelRatio();
        return image.copy(0, 0, int(control.width() * r), int(control.height() * r));
    }

    QScreen* standard = nullptr;
    QScreen* dense = nullptr;
};

TEST_F(ScreenChangeTest, ScalesAreDrawnAgainAtTheNewRatioAndPanelsFollowIt) {
    form->x8linear1->trigger();
    form->HLogarithmic1->trigger();
    // The pictures at ratio 1 are kept, so that the move back can be checked against them.
    const QImage amplitudeBefore = form->Image1->Bitmap()->Image();
    const QImage frequencyBefore = form->Image2->Bitmap()->Image();
    ASSERT_EQ(form->Image1->Bitmap()->Ratio(), 1.0);
    ASSERT_EQ(Shown(*form->Image1, amplitudeBefore), Shown(*form->Image1, AmplitudeScaleAt(1)));
    const QSize panel = form->Panel1->size();

    MoveTo(dense);
    EXPECT_EQ(form->Image1->Bitmap()->Ratio(), 2.0);
    EXPECT_EQ(Shown(*form->Image1, form->Image1->Bitmap()->Image()),
              Shown(*form->Image1, AmplitudeScaleAt(2)));
    EXPECT_EQ(Shown(*form->Image2, form->Image2->Bitmap()->Image()),
              Shown(*form->Image2, FrequencyScaleAt(2)));
    EXPECT_EQ(form->Panel1->Surface().devicePixelRatio(), 2.0);
    // The surface is twice the panel's logical size in device pixels.
    EXPECT_EQ(form->Panel1->Surface().size(), panel * 2);
    EXPECT_EQ(form->Panel1->size(), panel) << "the layout stays in logical pixels";
    // Drawing lands on the dense surface.
    HDC dc = GetDC(form->Panel1);
    // Logical pixel (10,10) at ratio 2 covers device pixels 20 to 21 in both directions, so all
    // four are checked.
    const RECT one{10, 10, 11, 11};
    FillRect(dc, &one, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(form->Panel1, dc);
    const QImage& surface = form->Panel1->Surface();
    for (int y = 20; y < 22; ++y)
        for (int x = 20; x < 22; ++x)
            EXPECT_EQ(surface.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;

    // Back at ratio 1, the scales match the pictures kept earlier and the surface returns to its
    // logical size.
    MoveTo(standard);
    EXPECT_EQ(Shown(*form->Image1, form->Image1->Bitmap()->Image()),
              Shown(*form->Image1, amplitudeBefore));
    EXPECT_EQ(Shown(*form->Image2, form->Image2->Bitmap()->Image()),
              Shown(*form->Image2, frequencyBefore));
    EXPECT_EQ(form->Panel1->Surface().size(), panel);
}

} // namespace

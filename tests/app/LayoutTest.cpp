// SPDX-License-Identifier: GPL-3.0-or-later
// The layout rule and the scale menus' repainting.
#include "tests/app/FormFixture.h"

#include "display/AmplitudeScale.h"
#include "display/FrequencyScale.h"
#include "platform/gdi/gdi.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>

#include <utility>

namespace {

class LayoutTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        form->show();
        Flush();
    }
    void SetClientSize(int width, int height) {
        const QSize frame = form->size() - form->Client()->size();
        form->resize(frame + QSize(width, height));
        Flush();
        ASSERT_EQ(form->Client()->size(), QSize(width, height));
    }
    // Blackens the trace panel as a block's drawing would.
    void DrawOnTracePanel() {
        HDC dc = GetDC(form->Panel1);
        RECT all{0, 0, form->Panel1->width(), form->Panel1->height()};
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        FillRect(dc, &all, black);
        DeleteObject(black);
        ReleaseDC(form->Panel1, dc);
    }
    bool TracePanelIsWhite() const {
        const QImage& s = form->Panel1->Surface();
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x)
                if ((s.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                    return false;
        return true;
    }
};

struct Layout {
    int groupBox1Top, bandwidthTop, startTop, stopTop, comboTop;
    QSize groupBox4, panel1;
    int image1Height, image2Width, image2Top;
};

Layout Measure(const TForm1& f) {
    return {f.GroupBox1->y(),         f.BandwidthLabel->y(), f.StartButton->y(), f.StopButton->y(),
            f.DeviceSelectCombo->y(), f.GroupBox4->size(),   f.Panel1->size(),   f.Image1->height(),
            f.Image2->width(),        f.Image2->y()};
}

void ExpectLayout(const Layout& got, const Layout& want) {
    EXPECT_EQ(got.groupBox1Top, want.groupBox1Top);
    EXPECT_EQ(got.bandwidthTop, want.bandwidthTop);
    EXPECT_EQ(got.startTop, want.startTop);
    EXPECT_EQ(got.stopTop, want.stopTop);
    EXPECT_EQ(got.comboTop, want.comboTop);
    EXPECT_EQ(got.groupBox4, want.groupBox4);
    EXPECT_EQ(got.panel1, want.panel1);
    EXPECT_EQ(got.image1Height, want.image1Height);
    EXPECT_EQ(got.image2Width, want.image2Width);
    EXPECT_EQ(got.image2Top, want.image2Top);
}

std::vector<int> LeftEdges(const TForm1& f) {
    return {f.GroupBox1->x(),
            f.BandwidthLabel->x(),
            f.StartButton->x(),
            f.StopButton->x(),
            f.DeviceSelectCombo->x(),
            f.GroupBox4->x(),
            f.Panel1->x(),
            f.Image1->x(),
            f.Image2->x()};
}

} // namespace

// The window opens with the design's client area below its menu bar, laid out by the rule.
TEST_F(LayoutTest, OpensWithTheDesignClientArea) {
    EXPECT_EQ(form->Client()->size(), QSize(760, 519));
    EXPECT_EQ(form->Panel1->size(), QSize(688, 391));
}

TEST_F(LayoutTest, DesignSizeAndGrowingWindowFollowTheRule) {
    SetClientSize(760, 519);
    ExpectLayout(Measure(*form), {461, 465, 459, 487, 487, {744, 447}, {688, 391}, 391, 728, 407});
    const auto lefts = LeftEdges(*form);
    EXPECT_EQ(lefts, (std::vector<int>{8, 432, 680, 680, 432, 8, 48, 8, 8}));

    SetClientSize(860, 569);
    ExpectLayout(Measure(*form), {511, 515, 509, 537, 537, {844, 497}, {788, 441}, 441, 828, 457});
    EXPECT_EQ(LeftEdges(*form), lefts);
}

// The window cannot be made smaller than the size where controls would overlap or be cut off.
// At that size and at every width below the design's, each control of the client area lies whole
// inside it, none overlaps another, and the bandwidth note is shortened rather than cut.
TEST_F(LayoutTest, NarrowAndSmallestWindowsKeepEveryControlWholeAndApart) {
    const QSize frame = form->size() - form->Client()->size();
    form->resize(frame + QSize(50, 50));
    Flush();
    EXPECT_EQ(form->Client()->size(), QSize(655, 129)) << "the minimum";
    for (const QSize client : {QSize(655, 129), QSize(681, 320), QSize(759, 519)}) {
        SetClientSize(client.width(), client.height());
        const std::vector<QWidget*> controls = {form->GroupBox4,      form->GroupBox1,
                                                form->BandwidthLabel, form->StartButton,
                                                form->StopButton,     form->DeviceSelectCombo};
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const QRect a = controls[i]->geometry();
            EXPECT_TRUE(form->Client()->rect().contains(a))
                << client.width() << "x" << client.height() << ": control " << i;
            for (std::size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(a.intersects(controls[j]->geometry()))
                    << client.width() << "x" << client.height() << ": controls " << i << ", " << j;
        }
        EXPECT_GT(form->Panel1->width(), 0);
        EXPECT_GT(form->Panel1->height(), 0);
        const QLabel& note = *form->BandwidthLabel;
        EXPECT_LE(note.fontMetrics().horizontalAdvance(note.text()), note.width());
        EXPECT_TRUE(note.text().startsWith("(Approx 11Hz")) << note.text().toStdString();
    }
    // Growing again restores the rule's sizes and the full note.
    SetClientSize(760, 519);
    EXPECT_EQ(form->Panel1->size(), QSize(688, 391));
    EXPECT_EQ(form->BandwidthLabel->text(), "(Approx 11Hz bandwidth per channel)");
    EXPECT_EQ(form->StartButton->x(), 680);
    EXPECT_EQ(form->DeviceSelectCombo->width(), 225);
}

TEST_F(LayoutTest, HorizontalChoiceClearsTheTracePanelAndVerticalLeavesIt) {
    SetClientSize(760, 519);
    DrawOnTracePanel();
    form->x8linear1->trigger();
    EXPECT_FALSE(TracePanelIsWhite());
    form->HLogarithmic1->trigger();
    EXPECT_TRUE(TracePanelIsWhite());
    // The checked item again clears it again.
    DrawOnTracePanel();
    form->HLogarithmic1->trigger();
    EXPECT_TRUE(TracePanelIsWhite());
    // Resizing leaves the panel white too.
    DrawOnTracePanel();
    SetClientSize(800, 540);
    EXPECT_TRUE(TracePanelIsWhite());
}

// Each scale item repaints its own scale for the code it sets, whatever was there before; the
// control's area is what is painted and seen.
TEST_F(LayoutTest, EachScaleChoiceRepaintsItsScale) {
    SetClientSize(760, 519);
    auto shownAndExpected = [](TImage& shown, auto draw) {
        TImage fresh(nullptr);
        fresh.resize(shown.size());
        draw(fresh);
        const QRect area(QPoint(0, 0), shown.size());
        return std::pair(shown.Bitmap()->Image().copy(area), fresh.Bitmap()->Image().copy(area));
    };
    for (QAction* item : form->Scales1->actions()) {
        item->trigger();
        const auto [shown, want] = shownAndExpected(*form->Image1, [this](TImage& image) {
            DrawAmplitudeScale(image, form->VScale, form->PixelDivisor);
        });
        EXPECT_EQ(shown, want) << item->text().toStdString();
    }
    for (QAction* item : form->Horizontalscale1->actions()) {
        item->trigger();
        const auto [shown, want] = shownAndExpected(*form->Image2, [this](TImage& image) {
            DrawFrequencyScale(image, form->HScale, form->Image1->width());
        });
        EXPECT_EQ(shown, want) << item->text().toStdString();
    }
}

TEST_F(LayoutTest, AmplitudeScaleFollowsTheNewHeight) {
    // The 0k tick of the linear scales stands on the bottom row of the trace.
    auto zeroTickBlack = [this](int height) {
        const QImage& bitmap = form->Image1->Bitmap()->Image();
        return (bitmap.pixel(36, height - 1) & 0xFFFFFF) == 0;
    };
    SetClientSize(760, 519);
    EXPECT_TRUE(zeroTickBlack(391));
    SetClientSize(760, 619);
    EXPECT_TRUE(zeroTickBlack(491));
    EXPECT_FALSE(zeroTickBlack(391));
}

TEST_F(LayoutTest, ScalesCoverALargeTracePanel) {
    SetClientSize(2632, 1528);
    ASSERT_EQ(form->Panel1->size(), QSize(2560, 1400));
    EXPECT_GE(form->Image1->Bitmap()->Height(), form->Panel1->height());
    EXPECT_GE(form->Image2->Bitmap()->Width(), form->Image2->width());
    // The scale is painted over the whole height: the 0k tick on the panel's bottom row.
    EXPECT_EQ(form->Image1->Bitmap()->Image().pixel(36, 1399) & 0xFFFFFF, 0u);
    // The 22 kHz tick of the normal scale lies past the design width of the bitmap.
    const int column22k = 40 + int(22000 * 0.09287981859410430839);
    EXPECT_EQ(form->Image2->Bitmap()->Image().pixel(column22k, 3) & 0xFFFFFF, 0u);
    // Shrinking again keeps the grown bitmaps.
    SetClientSize(760, 519);
    EXPECT_GE(form->Image1->Bitmap()->Height(), 1400);
}

// As the classic desktop draws them, whatever the style: each group box's frame runs through
// the middle of its caption, and the controls placed in it lie wholly inside the frame.
TEST_F(LayoutTest, GroupBoxFramesRunThroughTheirCaptionsAroundTheirControls) {
    SetClientSize(760, 519);
    QWidget* client = form->Client();
    const QImage shot = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = client->palette().color(QPalette::Window).rgb();
    // Steps from a point until the first pixel that is not the window's background.
    auto firstInk = [&](QPoint p, QPoint step) {
        while (shot.rect().contains(p) && shot.pixel(p) == background)
            p += step;
        return p;
    };
    const struct {
        QGroupBox* box;
        std::vector<QWidget*> inside;
    } cases[] = {{form->GroupBox4, {form->Panel1}},
                 {form->GroupBox1, {form->Panel2, form->Panel3}}};
    for (const auto& c : cases) {
        const std::string name = c.box->title().toStdString();
        const QRect box = c.box->geometry();
        // Left of the caption, right of the frame's left edge.
        const int top = firstInk(QPoint(box.left() + 4, box.top()), QPoint(0, 1)).y();
        const int left = firstInk(QPoint(box.left(), box.center().y()), QPoint(1, 0)).x();
        const int right = firstInk(QPoint(box.right(), box.center().y()), QPoint(-1, 0)).x();
        const int bottom = firstInk(QPoint(box.right() - 4, box.bottom()), QPoint(0, -1)).y();

        int captionTop = box.bottom(), captionBottom = box.top();
        const int captionWidth = c.box->fontMetrics().horizontalAdvance(c.box->title());
        for (int y = box.top(); y < box.top() + c.box->fontMetrics().height(); ++y)
            for (int x = box.left() + 8; x < box.left() + 8 + captionWidth; ++x)
                if (shot.pixel(x, y) != background) {
                    captionTop = std::min(captionTop, y);
                    captionBottom = std::max(captionBottom, y);
                }
        EXPECT_GT(top, captionTop) << name << ": the frame's top line crosses the caption";
        EXPECT_LT(top, captionBottom) << name;
        EXPECT_LE(std::abs((top - captionTop) - (captionBottom - top)), 2)
            << name << ": through the caption's middle";

        for (QWidget* w : c.inside) {
            const QRect g(w->mapTo(client, QPoint(0, 0)), w->size());
            // The etched lines are two pixels wide.
            EXPECT_LT(top + 1, g.top()) << name;
            EXPECT_LT(left + 1, g.left()) << name;
            EXPECT_GT(right - 1, g.right()) << name;
            EXPECT_GT(bottom - 1, g.bottom()) << name;
        }
    }
    // The design geometry of the controls in the boxes is kept.
    EXPECT_EQ(form->Panel1->geometry(), QRect(48, 16, 688, 391));
    EXPECT_EQ(form->Panel2->geometry(), QRect(24, 16, 291, 9));
    EXPECT_EQ(form->Panel3->geometry(), QRect(336, 16, 41, 9));
}

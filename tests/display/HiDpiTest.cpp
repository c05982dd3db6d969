// SPDX-License-Identifier: GPL-3.0-or-later
// The trace, the level bar and the scales on a screen with a device pixel ratio above 1 (the
// test run sets QT_SCALE_FACTOR): drawn with device pixels, where the logical rules put them.
#include "display/AmplitudeScale.h"
#include "display/FrequencyScale.h"
#include "display/LevelMeter.h"
#include "display/Pixels.h"
#include "display/Trace.h"
#include "display/TraceMemoryLines.h"

#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Black = 0xFF000000;

int Device(int logical, double ratio) {
    return int(gdi::DeviceEdge(logical, ratio));
}

bool OnlyBlackAndWhite(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != Black && image.pixel(x, y) != White)
                return false;
    return true;
}

// Most inked logical pixels are split (at 2: most inked 2x2 blocks are not uniform), which no
// picture drawn at logical resolution and scaled up shows.
void ExpectDrawnWithDevicePixels(const InkCount& ink, double ratio, const char* what) {
    std::printf("%s at %g: %d of %d inked logical pixels split\n", what, ratio, ink.split,
                ink.inked);
    ASSERT_GT(ink.inked, 0) << what;
    EXPECT_GT(2 * ink.split, ink.inked) << what;
}

// Within the logical area of the ticks, a logical pixel holds ink at the device ratio exactly
// where the same scale drawn at ratio 1 holds it.
void ExpectTicksAsAtRatioOne(const QImage& hi, const QImage& lo, const QRect& ticks) {
    for (int y = ticks.top(); y <= ticks.bottom(); ++y)
        for (int x = ticks.left(); x <= ticks.right(); ++x) {
            const QRect area = DeviceArea(hi, x, y);
            const int inked = CountColour(hi, Black, area.left(), area.top(), area.right() + 1,
                                          area.bottom() + 1);
            ASSERT_EQ(inked > 0, lo.pixel(x, y) == Black) << "tick pixel " << x << "," << y;
        }
}

class HiDpi : public ::testing::Test {
protected:
    void SetUp() override {
        ratio = probe.devicePixelRatioF();
        ASSERT_GT(ratio, 1.0) << "meant to run with QT_SCALE_FACTOR above 1";
    }
    QWidget probe;
    double ratio = 1;
};

TEST_F(HiDpi, TraceLineIsOneDevicePixelThinAtItsLogicalPlaces) {
    TPanel panel(nullptr);
    panel.SetBevelOuter(TBevelCut::bvNone);
    panel.SetColor(clWhite);
    panel.resize(688, 391);
    // A steep peak at bin 93 (nine rows a column up, four down), silence, then a shallow ramp of
    // one row in three columns that drops back at bin 400.
    std::array<std::int32_t, TraceBins> values{};
    for (int k = 0; k < TraceBins; ++k) {
        const int rows = k <= 93 ? 300 - 9 * (93 - k) : 300 - 4 * (k - 93);
        values[k] = 32 * std::max(0, rows);
        if (k >= 200 && k <= 400)
            values[k] = 32 * (k - 200) / 3;
    }
    DrawTrace(panel, values.data(), false, 1, 32);
    const QImage& s = panel.Surface();
    ASSERT_EQ(s.devicePixelRatio(), ratio);
    ASSERT_EQ(s.size(), QSize(Device(688, ratio), Device(391, ratio)));
    EXPECT_TRUE(OnlyBlackAndWhite(s));

    // The peak: the highest ink is in the peak's logical column and row.
    QPoint top(-1, s.height());
    for (int x = 0; x < s.width(); ++x)
        for (int y = 0; y < top.y(); ++y)
            if (s.pixel(x, y) == Black)
                top = QPoint(x, y);
    EXPECT_EQ(LogicalPixel(s, top.x(), top.y()), QPoint(93, TraceRow(values[93], 391, 32)));

    // Silence before the peak (the rise leaves column 59): one device row, in the bottom
    // logical row, under every column.
    for (int x = 0; x < Device(59, ratio); ++x) {
        int inked = 0;
        for (int y = 0; y < s.height(); ++y)
            if (s.pixel(x, y) == Black) {
                ++inked;
                EXPECT_EQ(LogicalPixel(s, x, y).y(), 390) << x;
            }
        ASSERT_EQ(inked, 1) << "device column " << x;
    }

    InkCount slopes = CountInk(s, Black, QRect(QPoint(60, 0), QPoint(169, 390)));
    slopes += CountInk(s, Black, QRect(QPoint(200, 300), QPoint(400, 390)));
    ExpectDrawnWithDevicePixels(slopes, ratio, "trace slopes");
}

// The memory's lines as finely as the trace: the held peak's top in its logical column and row,
// its slopes drawn with device pixels, and a flat average one device row thin in its logical
// row, beneath the live trace.
TEST_F(HiDpi, MemoryLinesAreDrawnWithDevicePixelsAtTheirLogicalPlaces) {
    TPanel panel(nullptr);
    panel.SetBevelOuter(TBevelCut::bvNone);
    panel.SetColor(clWhite);
    panel.resize(688, 391);
    std::array<std::int32_t, TraceBins> live{}, hold{}, average{};
    for (int k = 0; k < TraceBins; ++k) {
        const int rows = k <= 93 ? 300 - 9 * (93 - k) : 300 - 4 * (k - 93);
        hold[k] = 32 * std::max(40, rows);
        average[k] = 32 * 20;
    }
    DrawTraceWithMemory(panel, live.data(), false, 1, 32, {hold.data(), average.data(), nullptr});
    const QImage& s = panel.Surface();
    const QRgb held = ToPixel(HoldLineColour), averaged = ToPixel(AverageLineColour);
    const QRect all(0, 0, 688, 391);
    const QRect top = InkBounds(s, held, all);
    EXPECT_EQ(top.top(), TraceRow(hold[93], 391, 32));
    EXPECT_EQ(InkBounds(s, held, QRect(0, 0, 688, top.top() + 1)).left(), 93);
    ExpectDrawnWithDevicePixels(CountInk(s, held, QRect(QPoint(60, 0), QPoint(160, 350))), ratio,
                                "held slopes");
    for (int x = 0; x < Device(680, ratio); ++x) {
        int inked = 0;
        for (int y = 0; y < s.height(); ++y)
            if (s.pixel(x, y) == averaged) {
                ++inked;
                EXPECT_EQ(LogicalPixel(s, x, y).y(), 370) << x;
            }
        ASSERT_EQ(inked, 1) << "device column " << x;
    }
    EXPECT_EQ(CountInk(s, Black, QRect(0, 390, 688, 1)).inked, 688) << "the live trace";
}

TEST_F(HiDpi, LevelBarAndBevelFillWholeLogicalPixels) {
    TPanel bar(nullptr);
    bar.resize(291, 9);
    DrawLevelMeter(bar, 30000, -30000); // -0.8 dB: green, yellow and black
    const QImage& s = bar.Surface();
    ASSERT_EQ(s.size(), QSize(Device(291, ratio), Device(9, ratio)));
    const MeterFills fills = MeterGeometry(30000, -30000, 291, 9);
    ASSERT_TRUE(fills.HasYellow);
    const QRgb face = ToPixel(ColorToRGB(clBtnFace));
    const QRgb light = ToPixel(ColorToRGB(clBtnHighlight));
    const QRgb dark = ToPixel(ColorToRGB(clBtnShadow));
    auto expected = [&](int x, int y) {
        const auto in = [x, y](const RECT& r) {
            return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        };
        // The left and right edges are painted after the top and bottom ones.
        if (x == 290)
            return dark;
        if (x == 0)
            return light;
        if (y == 8)
            return dark;
        if (y == 0)
            return light;
        if (in(fills.Green))
            return ToPixel(MeterGreen);
        if (in(fills.Yellow))
            return ToPixel(MeterYellow);
        if (in(fills.Black))
            return ToPixel(MeterBlack);
        return face;
    };
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 291; ++x) {
            const QRect area = DeviceArea(s, x, y);
            const QRgb want = expected(x, y);
            ASSERT_EQ(
                CountColour(s, want, area.left(), area.top(), area.right() + 1, area.bottom() + 1),
                area.width() * area.height())
                << "logical pixel " << x << "," << y;
        }
}

// Ticks cover exactly the logical pixels they cover at ratio 1; labels keep their anchors.
TEST_F(HiDpi, AmplitudeScaleTicksAndLabelsAtTheirLogicalPlaces) {
    TImage image(nullptr);
    image.resize(40, 1200);
    image.Canvas();
    image.resize(40, 391);
    DrawAmplitudeScale(image, 2, 32);
    const TBitmap& bitmap = *image.Bitmap();
    EXPECT_EQ(bitmap.Width(), 40);
    EXPECT_EQ(bitmap.Height(), 1200);
    EXPECT_EQ(bitmap.Ratio(), ratio);
    const QImage& hi = bitmap.Image();
    ASSERT_EQ(hi.size(), QSize(Device(40, ratio), Device(1200, ratio)));
    EXPECT_TRUE(bitmap.Monochrome());
    EXPECT_TRUE(OnlyBlackAndWhite(hi));

    TBitmap plain(40, 1200);
    const auto marks = AmplitudeScaleMarks(2, 32, 40, 391);
    PaintScale(plain, 40, 391, TA_RIGHT | TA_TOP, marks);
    const QImage& lo = plain.Image();
    ExpectTicksAsAtRatioOne(hi, lo, QRect(31, 0, 9, 391));

    InkCount labels;
    for (const ScaleMark& m : marks) {
        if (m.At.y < 0)
            continue;
        const QRect box(0, m.At.y, m.At.x, 13);
        const QRect want = InkBounds(lo, Black, box);
        const QRect got = InkBounds(hi, Black, box);
        ASSERT_FALSE(want.isEmpty()) << m.Label;
        EXPECT_LE(got.right(), m.At.x - 1) << m.Label << ": right-aligned at the anchor";
        EXPECT_GE(got.top(), m.At.y) << m.Label;
        EXPECT_LE(std::abs(got.right() - want.right()), 1) << m.Label;
        // The face at the device size is not exactly ratio times as wide: the left end follows.
        EXPECT_LE(std::abs(got.left() - want.left()), 2) << m.Label;
        EXPECT_LE(std::abs(got.top() - want.top()), 1) << m.Label;
        EXPECT_LE(std::abs(got.bottom() - want.bottom()), 1) << m.Label;
        labels += CountInk(hi, Black, box);
    }
    ExpectDrawnWithDevicePixels(labels, ratio, "amplitude labels");
}

TEST_F(HiDpi, FrequencyScaleTicksAndLabelsAtTheirLogicalPlaces) {
    TImage image(nullptr);
    image.resize(1600, 33);
    DrawFrequencyScale(image, 1, 40);
    const QImage& hi = image.Bitmap()->Image();
    ASSERT_EQ(hi.size(), QSize(Device(1600, ratio), Device(33, ratio)));
    EXPECT_TRUE(OnlyBlackAndWhite(hi));

    TBitmap plain(1600, 33);
    const auto marks = FrequencyScaleMarks(1, 40);
    PaintScale(plain, 1600, 33, TA_CENTER | TA_TOP, marks);
    const QImage& lo = plain.Image();
    ExpectTicksAsAtRatioOne(hi, lo, QRect(0, 0, 1600, 10));

    InkCount labels;
    for (const ScaleMark& m : marks) {
        if (m.Label.empty() || m.At.x + 25 > 1600)
            continue;
        const QRect box(m.At.x - 25, m.At.y, 50, 13);
        const QRect want = InkBounds(lo, Black, box);
        const QRect got = InkBounds(hi, Black, box);
        ASSERT_FALSE(want.isEmpty()) << m.Label;
        EXPECT_GE(got.top(), m.At.y) << m.Label;
        EXPECT_LE(std::abs(got.center().x() - want.center().x()), 1)
            << m.Label << ": centred on the anchor";
        EXPECT_LE(std::abs(got.top() - want.top()), 1) << m.Label;
        EXPECT_LE(std::abs(got.bottom() - want.bottom()), 1) << m.Label;
        labels += CountInk(hi, Black, box);
    }
    ExpectDrawnWithDevicePixels(labels, ratio, "frequency labels");
}

} // namespace

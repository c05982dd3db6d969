// SPDX-License-Identifier: GPL-3.0-or-later
// The trace with its memory's lines: with none on, the panel is pixel for pixel what DrawTrace
// paints; with lines on, each is drawn in its colour where its values put it, unbroken across
// the slices, beneath the live trace, under every horizontal scale and panel size.
#include "display/TraceMemoryLines.h"

#include "display/Pixels.h"
#include "display/Trace.h"
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>

namespace {

constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Black = 0xFF000000;
constexpr QRgb Red = 0xFFFF0000;
const QRgb Hold = ToPixel(HoldLineColour);
const QRgb Average = ToPixel(AverageLineColour);
const QRgb Reference = ToPixel(ReferenceLineColour);

using Values = std::array<std::int32_t, TraceBins>;

class Panel {
public:
    Panel(int width, int height) {
        panel.SetBevelOuter(TBevelCut::bvNone);
        panel.SetColor(clWhite);
        panel.resize(width, height);
        panel.Repaint();
    }
    TPanel panel{nullptr};
};

// Blocks of every kind the panel meets: silence, noise over the whole height and beyond it, a
// tone's peak, a slope.
std::array<Values, 4> Blocks() {
    std::array<Values, 4> blocks{};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> noise(0, 32 * 500);
    for (int k = 0; k < TraceBins; ++k) {
        blocks[1][k] = noise(random);
        blocks[2][k] = k > 90 && k < 96 ? 32 * 380 : 32 * 20 + k % 3;
        blocks[3][k] = 32 * (k % 400);
    }
    return blocks;
}

TEST(TraceMemoryLines, WithNoLineOnThePanelIsWhatDrawTracePaints) {
    const auto blocks = Blocks();
    for (const QSize size : {QSize(688, 391), QSize(300, 120), QSize(1500, 900)}) {
        for (const std::int32_t HScale : {1, 2, 3, -1}) {
            Panel plain(size.width(), size.height()), withMemory(size.width(), size.height());
            const int live = gdi::LiveObjectCount();
            // Each block over the one before, as they come, clipping now and then.
            for (std::size_t b = 0; b < blocks.size() * 2; ++b) {
                const Values& values = blocks[b % blocks.size()];
                const bool clipping = b % 3 == 1;
                DrawTrace(plain.panel, values.data(), clipping, HScale, 32);
                DrawTraceWithMemory(withMemory.panel, values.data(), clipping, HScale, 32, {});
                ASSERT_EQ(withMemory.panel.Surface(), plain.panel.Surface())
                    << size.width() << "x" << size.height() << ", HScale " << HScale << ", block "
                    << b;
            }
            EXPECT_EQ(gdi::LiveObjectCount(), live);
        }
    }
}

// Each line flat on a row of its own, the live trace on the bottom row: every column of the
// trace holds each line's colour on its row, whatever the scale, the size and the clipping.
TEST(TraceMemoryLines, EachLineInItsColourOnItsRowUnderEveryScale) {
    Values live{}, hold{}, average{}, reference{};
    hold.fill(32 * 300);
    average.fill(32 * 200);
    reference.fill(32 * 100);
    const TraceMemoryLines lines{hold.data(), average.data(), reference.data()};
    for (const std::int32_t HScale : {1, 2, 3, -1}) {
        for (const bool clipping : {false, true}) {
            Panel p(1100, 391);
            const int objects = gdi::LiveObjectCount();
            DrawTraceWithMemory(p.panel, live.data(), clipping, HScale, 32, lines);
            EXPECT_EQ(gdi::LiveObjectCount(), objects) << "every pen deleted";
            const QImage& s = p.panel.Surface();
            // The last point's own pixel is left out, as every line's end is.
            const int last = std::min(TraceColumn(TraceBins - 1, HScale), 1100);
            for (int x = 0; x < last; ++x) {
                ASSERT_EQ(s.pixel(x, 390 - 300), Hold) << "HScale " << HScale << ", column " << x;
                ASSERT_EQ(s.pixel(x, 390 - 200), Average) << HScale << ", " << x;
                ASSERT_EQ(s.pixel(x, 390 - 100), Reference) << HScale << ", " << x;
                ASSERT_EQ(s.pixel(x, 390), clipping ? Red : Black) << HScale << ", " << x;
            }
            // Nothing else: the three rows and the live trace's bottom row (and, on the
            // logarithmic scale, its climb from the corner is the flat row itself).
            const int inked = CountColour(s, Hold, 0, 0, 1100, 391) +
                              CountColour(s, Average, 0, 0, 1100, 391) +
                              CountColour(s, Reference, 0, 0, 1100, 391);
            EXPECT_EQ(inked, 3 * last) << HScale;
            EXPECT_EQ(CountColour(s, White, 0, 0, 1100, 391) + inked +
                          CountColour(s, clipping ? Red : Black, 0, 0, 1100, 391),
                      1100 * 391)
                << HScale;
        }
    }
}

// Where a line and the live trace meet, the live trace shows; a later block erases what the last
// drew.
TEST(TraceMemoryLines, LiveTraceOnTopOfTheLines) {
    Values live{}, hold{};
    hold.fill(32 * 64);
    for (int k = 0; k < TraceBins; ++k)
        live[k] = 32 * (k % 128); // saw teeth, crossing the held line
    Panel p(900, 200);
    DrawTraceWithMemory(p.panel, live.data(), false, 1, 32,
                        {hold.data(), hold.data(), hold.data()});
    const QImage& s = p.panel.Surface();
    for (int k = 64; k < 900; k += 128)
        EXPECT_EQ(s.pixel(k, 199 - 64), Black) << k;
    EXPECT_GT(CountColour(s, Hold, 0, 0, 900, 200), 600) << "the held line on top of the others";
    EXPECT_EQ(CountColour(s, Reference, 0, 0, 900, 200), 0) << "beneath the average and the hold";

    DrawTraceWithMemory(p.panel, live.data(), false, 1, 32, {});
    EXPECT_EQ(CountColour(s, Hold, 0, 0, 900, 200), 0);
}

// A ragged line runs unbroken across the slices' joins, under every scale.
TEST(TraceMemoryLines, LinesRunUnbrokenAcrossTheSlices) {
    Values live{}, hold{};
    for (int k = 0; k < TraceBins; ++k)
        hold[k] = 32 * (64 + k % 7);
    for (const std::int32_t HScale : {1, 2, 3, -1}) {
        Panel p(900, 200);
        DrawTraceWithMemory(p.panel, live.data(), false, HScale, 32,
                            {hold.data(), nullptr, nullptr});
        const QImage& s = p.panel.Surface();
        const int last = std::min(TraceColumn(TraceBins - 1, HScale), 900);
        for (int x = 0; x < last; ++x)
            ASSERT_GT(CountColour(s, Hold, x, 0, x + 1, 200), 0)
                << "HScale " << HScale << ", column " << x;
    }
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrogram's colours: lightness rising at every step (so the map reads in grey), no
// jumps between neighbours, colour in the middle, and levels placed on the steps as the dB
// scales place them.
#include "display/ColourMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Lab {
    double L, a, b;
};

// CIE 1976 L*a*b* of an sRGB colour under D65: a lightness measure of its own, not the one the
// map is built in.
Lab ToLab(std::uint32_t rgb) {
    auto linear = [](std::uint32_t c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = linear(rgb >> 16 & 0xff), g = linear(rgb >> 8 & 0xff), b = linear(rgb & 0xff);
    const double X = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double Y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double Z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    return {116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))};
}

TEST(ColourMap, LightnessRisesAtEveryStepFromNearBlackToNearWhite) {
    const auto& table = ColourTable();
    EXPECT_LT(ToLab(table.front()).L, 10.0);
    EXPECT_GT(ToLab(table.back()).L, 90.0);
    for (int i = 1; i < ColourSteps; ++i)
        EXPECT_GT(ToLab(table[i]).L, ToLab(table[i - 1]).L) << "step " << i;
}

TEST(ColourMap, NeighbouringStepsAreCloseAndTheMiddleIsColoured) {
    const auto& table = ColourTable();
    for (int i = 0; i < ColourSteps; ++i) {
        EXPECT_EQ(table[i] >> 24, 0xffu) << "opaque, step " << i;
        if (i == 0)
            continue;
        const Lab p = ToLab(table[i - 1]), q = ToLab(table[i]);
        const double distance = std::hypot(q.L - p.L, q.a - p.a, q.b - p.b);
        EXPECT_LT(distance, 3.0) << "a jump between steps " << i - 1 << " and " << i;
    }
    // Not a grey ramp: the middle of the map carries strong colour.
    const Lab middle = ToLab(table[ColourSteps / 2]);
    EXPECT_GT(std::hypot(middle.a, middle.b), 40.0);
}

TEST(ColourMap, LevelsFallOnTheStepsOfTheirRange) {
    struct Case {
        float level, range;
        int step;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 100.0f, 255},   {3.0f, 100.0f, 255},  {inf, 100.0f, 255},    {-100.0f, 100.0f, 0},
        {-140.0f, 100.0f, 0},  {-inf, 100.0f, 0},    {nan, 100.0f, 0},      {-40.0f, 100.0f, 153},
        {-52.0f, 130.0f, 153}, {-99.5f, 100.0f, 1},  {-0.1f, 100.0f, 255},  {-0.3f, 100.0f, 254},
        {-130.0f, 130.0f, 0},  {-129.9f, 130.0f, 0}, {-26.0f, 130.0f, 204},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColourStep(c.level, c.range), c.step) << c.level << " dBFS over " << c.range;
        EXPECT_EQ(LevelColour(c.level, c.range), ColourTable()[std::size_t(c.step)]);
    }
}

TEST(ColourMap, RangeFollowsTheWindowsVerticalScale) {
    struct Case {
        std::int32_t VScale;
        int range;
    };
    for (const Case c : {Case{1, 100}, Case{2, 100}, Case{32, 100}, Case{-2, 100}, Case{100, 100},
                         Case{130, 130}, Case{70, 70}, Case{120, 120}})
        EXPECT_EQ(ColourRange(c.VScale), c.range) << c.VScale;
}

// The power of a level in dBFS: 0 dBFS is a Magnitude of 16384, a power of (16384 * 4096)^2.
float PowerOf(double dbfs) {
    return float(std::pow(10.0, (dbfs + 20 * std::log10(4096.0 * 16384.0)) / 10));
}

// Read from the power without a logarithm, each level has the step ColourStep gives it; only
// levels within a hair of a step's edge are left out, where rounding may go either way.
TEST(ColourMap, PowersTakeTheStepsOfTheirLevels) {
    for (const int range : {70, 100, 120, 130}) {
        const PowerSteps steps(range);
        EXPECT_EQ(steps.Step(0.0f), 0) << "silence";
        EXPECT_EQ(steps.Step(std::numeric_limits<float>::quiet_NaN()), 0);
        int compared = 0;
        for (double level = -range - 10.0; level <= 3.0; level += 0.0137) {
            const double t = (level + range) * (ColourSteps - 1) / range + 0.5;
            if (std::abs(t - std::round(t)) < 1e-3)
                continue;
            ASSERT_EQ(steps.Step(PowerOf(level)), ColourStep(float(level), float(range)))
                << range << " dB range, " << level << " dBFS";
            ++compared;
        }
        EXPECT_GT(compared, 5000);
    }
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The table mapping against the formula it stands in for, a logarithm per bin, kept here as it
// was written in the analysis: equal to the unit around every step of every dB scale, where a
// wrong step or too narrow a margin would show, over dense sweeps of every scale code and bin,
// at the edges of the power's range, and for whole blocks of hostile input.
#include "dsp/DisplayMapping.h"
#include "dsp/Analysis.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();

// The menu's codes and others: the dB family's lowest (41), codes so large that a dB scale holds
// a handful of values, and linear codes of no menu.
constexpr std::int32_t AllCodes[] = {1,   2, 4,  8, 16, 32, -2,   100,     130,      70,
                                     120, 0, -1, 3, 40, 41, 1000, 1 << 20, Int32Max, Int32Min};
constexpr std::int32_t LogarithmicCodes[] = {100, 130, 70, 120, 41, 1000, 1 << 20, Int32Max};

// ---- The reference: the mapping of one bin as the analysis computed it, unchanged ----

std::int32_t ReferenceToDisplayValue(double value) {
    if (!(value > 0.0))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

std::int32_t ReferenceValue(int j, double power, std::int32_t VScale) {
    constexpr double MagnitudeFloor = 0.0001;
    constexpr double ReferenceLevel = 1.0 / 16384.0;
    constexpr double DisplayReference = 16384.0;
    float magnitude = static_cast<float>(std::sqrt(power) * (1.0 / FrameSamples));
    if (VScale > 40) {
        if (!(static_cast<double>(magnitude) >= MagnitudeFloor))
            magnitude = static_cast<float>(MagnitudeFloor);
        const double level = 20.0 * std::log10(static_cast<double>(magnitude) * ReferenceLevel);
        double value;
        if (VScale == 70 || VScale == 120) {
            if (j == 0)
                return 0;
            const double threshold = HearingThreshold(static_cast<float>(j * BinHertz));
            value = (level - threshold) * DisplayReference / VScale + DisplayReference;
        } else {
            value = level * DisplayReference / VScale + DisplayReference;
        }
        return ReferenceToDisplayValue(value);
    }
    if (VScale == -2)
        return ReferenceToDisplayValue(std::sqrt(static_cast<double>(magnitude)) * 128.0);
    return ReferenceToDisplayValue(static_cast<float>(VScale) * magnitude);
}

// The threshold of bin j in dB, on the dB HL scales; 0 on the others.
double ThresholdOf(int j, std::int32_t VScale) {
    return (VScale == 70 || VScale == 120) ? HearingThreshold(static_cast<float>(j * BinHertz)) : 0;
}

// The power at which the formula, in exact arithmetic, reaches value d for bin j.
double StepPower(int j, std::int32_t VScale, std::int32_t d) {
    const double dB = (d - 16384.0) * VScale / 16384.0 + ThresholdOf(j, VScale);
    return std::ldexp(std::pow(10.0, dB / 10.0), 52);
}

class DisplayMappingTest : public ::testing::Test {
protected:
    // One object for every scale, as the window keeps one: each Prepare must clear what the
    // scale before left.
    std::unique_ptr<DisplayMapping> mapping = std::make_unique<DisplayMapping>();
};

// The smallest power from which the formula gives bin j at least value d, found by halving the
// doubles between two powers that lie either side of it.
double FormulaStep(int j, std::int32_t VScale, std::int32_t d, double low, double high) {
    auto bits = [](double p) { return std::bit_cast<std::uint64_t>(p); };
    std::uint64_t below = bits(low), at = bits(high);
    while (at - below > 1) {
        const std::uint64_t mid = below + (at - below) / 2;
        (ReferenceValue(j, std::bit_cast<double>(mid), VScale) >= d ? at : below) = mid;
    }
    return std::bit_cast<double>(at);
}

// The magnitude is rounded to single precision, so the formula's steps lie up to 2^-23 of a power
// away from where exact arithmetic puts them, on either side. At each step as the formula takes
// it, the doubles either side of it and a few powers further off map as the formula maps them.
void ExpectEqualAroundSteps(const DisplayMapping& mapping, int j, std::int32_t VScale,
                            std::int32_t stride) {
    // The values that powers up to 2^64 reach, and two more.
    const std::int32_t last = ReferenceValue(j, 0x1p64, VScale) + 2;
    for (std::int32_t d = 1; d <= last; d += stride) {
        const double exact = StepPower(j, VScale, d);
        if (!(exact > 0x1p-30 && exact < 0x1p66))
            continue;
        std::vector<double> powers;
        const double low = exact * (1 - 1e-5), high = exact * (1 + 1e-5);
        if (ReferenceValue(j, low, VScale) < d && ReferenceValue(j, high, VScale) >= d) {
            const double step = FormulaStep(j, VScale, d, low, high);
            powers = {step, std::nextafter(step, 0.0), std::nextafter(step, HUGE_VAL)};
        }
        for (int i = -4; i <= 4; ++i)
            powers.push_back(exact * (1.0 + i * 0x1p-24));
        for (double p : powers)
            ASSERT_EQ(mapping.Value(j, p), ReferenceValue(j, p, VScale))
                << "VScale " << VScale << " bin " << j << " step " << d << " power " << p;
    }
}

TEST_F(DisplayMappingTest, EqualsTheFormulaAroundEveryStepOfTheDbScales) {
    for (std::int32_t code : {100, 130, 41, 1000, 1 << 20, Int32Max}) {
        mapping->Prepare(code);
        ExpectEqualAroundSteps(*mapping, 1, code, 1);
    }
}

// Every step for bins across the range of thresholds (the highest at both ends, the lowest near
// 3.3 kHz); some steps of every bin.
TEST_F(DisplayMappingTest, EqualsTheFormulaAroundTheStepsOfEveryBinOnTheDbHlScales) {
    for (std::int32_t code : {70, 120}) {
        mapping->Prepare(code);
        for (int j : {1, 2, 3, 306, 1857, 2047})
            ExpectEqualAroundSteps(*mapping, j, code, 1);
        for (int j = 1; j < BinCount; ++j)
            ExpectEqualAroundSteps(*mapping, j, code, 1999);
    }
}

// Log-spaced powers over the whole range and beyond, for every bin, every code, in an order that
// goes between the families both ways.
TEST_F(DisplayMappingTest, EqualsTheFormulaOverADenseSweepOfEveryCode) {
    std::mt19937_64 rng(27);
    std::uniform_real_distribution<double> exponent(-8.0, 66.0);
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int32_t code : AllCodes) {
            mapping->Prepare(code);
            for (int i = 0; i < 40000; ++i) {
                const int j = i % BinCount;
                const double p = std::exp2(exponent(rng));
                ASSERT_EQ(mapping->Value(j, p), ReferenceValue(j, p, code))
                    << "VScale " << code << " bin " << j << " power " << p;
            }
            // The smallest powers of the transform, each an integer sum of two squares.
            for (int s = 0; s <= 5000; ++s)
                ASSERT_EQ(mapping->Value(s % BinCount, s), ReferenceValue(s % BinCount, s, code))
                    << "VScale " << code << " power " << s;
        }
    }
}

TEST_F(DisplayMappingTest, EqualsTheFormulaAtTheEdgesOfThePowersRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The magnitude floor, 0.0001 in single precision, as a power; a full-scale sine on a bin;
    // the largest power of the transform; where doubles stop holding every integer.
    const double floor = std::pow(double(0.0001f) * 4096, 2);
    std::vector<double> powers = {
        0.0,    -0.0,   -1.0,   nan,    -inf,   inf,    1e-320, 1.0,
        0x1p52, 0x1p57, 0x1p62, 0x1p63, 0x1p64, 0x1p70, 1e300,  std::numeric_limits<double>::max()};
    for (double edge : {floor, std::pow(0.0001 * 4096, 2), 0x1p53, 0x1p64}) {
        double down = edge, up = edge;
        for (int n = 0; n < 4; ++n) {
            powers.push_back(down = std::nextafter(down, 0.0));
            powers.push_back(up = std::nextafter(up, inf));
        }
        powers.push_back(edge);
    }
    for (std::int32_t code : AllCodes) {
        mapping->Prepare(code);
        for (int j : {0, 1, 2, 100, 306, 2047})
            for (double p : powers)
                EXPECT_EQ(mapping->Value(j, p), ReferenceValue(j, p, code))
                    << "VScale " << code << " bin " << j << " power " << p;
    }
}

// Blocks as the transform makes them from hostile input: the whole mapping of each, through the
// analysis and through MapPowers, against the reference applied to the block's own spectrum.
TEST_F(DisplayMappingTest, MapsBlocksOfHostileInputAsTheFormulaDoes) {
    const fft Fft(12);
    std::int32_t Window[FrameSamples];
    FillWindow(Window);
    auto work = std::make_unique<AnalysisWork>();
    auto result = std::make_unique<AnalysisResult>();
    std::vector<std::int16_t> previous(BlockSamples), current(BlockSamples);
    std::vector<double> powers(BinCount);
    std::vector<std::int32_t> mapped(BinCount);
    std::mt19937 rng(2027);
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::uniform_int_distribution<int> level(0, 15);
    for (int block = 0; block < 24; ++block) {
        // Noise at levels from full scale down to a few units, tones and silence.
        const int shift = level(rng);
        for (int i = 0; i < BlockSamples; ++i) {
            previous[std::size_t(i)] = std::int16_t(any(rng) >> shift);
            current[std::size_t(i)] =
                block % 4 == 0 ? std::int16_t(block % 8 == 0 ? (i % 2 ? 32767 : -32768) : 0)
                               : std::int16_t(any(rng) >> shift);
        }
        for (std::int32_t code : AllCodes) {
            mapping->Prepare(code);
            AnalyseBlock(previous.data(), current.data(), Window, Fft, *mapping, *work, *result);
            for (int j = 0; j < BinCount; ++j)
                powers[std::size_t(j)] = BinPower(work->Spectrum[j]);
            mapping->MapPowers(powers.data(), mapped.data());
            for (int j = 0; j < BinCount; ++j) {
                const std::int32_t expected = ReferenceValue(j, powers[std::size_t(j)], code);
                ASSERT_EQ(result->DisplayValues[j], expected)
                    << "block " << block << " VScale " << code << " bin " << j;
                ASSERT_EQ(mapped[std::size_t(j)], expected)
                    << "block " << block << " VScale " << code << " bin " << j;
            }
        }
    }
}

// The power is the exact sum of squares rounded once, as the analysis rounds it: components
// whose squares pass 2^53 lose their low bits only in that one rounding.
TEST(BinPower, IsTheExactSumOfSquaresRoundedOnce) {
    struct Case {
        FixedComplex point;
        double power;
    };
    for (const Case& c :
         {Case{{3, -4}, 25.0}, Case{{-65534, 0}, 4294705156.0}, Case{{Int32Min, Int32Min}, 0x1p63},
          // 36028798063501156 + 1: rounding the square first, then the sum,
          // would give 36028798063501152.
          Case{{189812534, 1}, 36028798063501160.0}, Case{{0, Int32Max}, 4611686014132420608.0}})
        EXPECT_EQ(BinPower(c.point), c.power) << c.point.re << ' ' << c.point.im;
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// The live spectrogram's pixels: each pixel of the frequency axis shows the bins the axis puts
// there, the colour range follows the vertical scale, and a column is painted top down from the
// highest frequency with the colour of each pixel's loudest bin.
#include "display/LiveSpectrogram.h"

#include "display/ColourMap.h"
#include "dsp/SpectrumLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The power of a level in dBFS, as PowerDbfs reads it back.
float PowerOf(double dbfs) {
    return float(std::pow(10.0, (dbfs + 20 * std::log10(4096.0 * 16384.0)) / 10));
}

TEST(LiveSpectrogram, EachPixelShowsTheBinsTheAxisPutsThere) {
    for (const std::int32_t HScale : {1, 2, 3, -1}) {
        for (const int length : {37, 300, 480, 2048, 3000}) {
            SCOPED_TRACE(testing::Message() << "HScale " << HScale << ", " << length << " pixels");
            const FrequencyAxis axis(HScale, length);
            const std::vector<BinRange> pixels = AxisPixelBins(axis);
            ASSERT_EQ(int(pixels.size()), length);
            EXPECT_EQ(pixels.front().First, 0);
            EXPECT_EQ(pixels.back().Last, TraceBins - 1);
            for (int p = 0; p < length; ++p) {
                ASSERT_LE(pixels[p].First, pixels[p].Last) << p;
                if (p > 0) {
                    // In order, and no bin left out between two pixels.
                    EXPECT_GE(pixels[p].First, pixels[p - 1].First) << p;
                    EXPECT_LE(pixels[p].First, pixels[p - 1].Last + 1) << p;
                }
            }
            // A tone in bin k lights the pixel where the axis puts k, so it stands at its tick.
            for (std::int32_t k = 0; k < TraceBins; ++k) {
                const BinRange& at = pixels[std::size_t(axis.PixelOfBin(k))];
                ASSERT_TRUE(at.First <= k && k <= at.Last) << "bin " << k;
            }
        }
    }
}

TEST(LiveSpectrogram, ColourRangeFollowsTheVerticalScale) {
    struct Case {
        std::int32_t VScale;
        int range;
    };
    for (const Case c : {Case{1, 100}, Case{2, 100}, Case{32, 100}, Case{-2, 100}, Case{100, 100},
                         Case{130, 130}, Case{70, 70}, Case{120, 120}})
        EXPECT_EQ(SpectrogramRange(c.VScale), c.range) << c.VScale;
}

// Read from the power without a logarithm, each level has the step ColourStep gives it; only
// levels within a hair of a step's edge are left out, where rounding may go either way.
TEST(LiveSpectrogram, ColourStepsOfPowersAreThoseOfTheirLevels) {
    for (const int range : {70, 100, 120, 130}) {
        const ColourPowers colours(range);
        EXPECT_EQ(colours.Step(0.0f), 0) << "silence";
        int compared = 0;
        for (double level = -range - 10.0; level <= 3.0; level += 0.0137) {
            const double t = (level + range) * (ColourSteps - 1) / range + 0.5;
            if (std::abs(t - std::round(t)) < 1e-3)
                continue;
            ASSERT_EQ(colours.Step(PowerOf(level)), ColourStep(float(level), float(range)))
                << range << " dB range, " << level << " dBFS";
            ++compared;
        }
        EXPECT_GT(compared, 5000);
    }
}

// A column 2048 pixels tall at HScale 1 shows one bin a pixel, the highest at the top.
TEST(LiveSpectrogram, ColumnIsPaintedFromTheTopWithEachPixelsLoudestBin) {
    const std::vector<BinRange> pixels = AxisPixelBins(FrequencyAxis(1, 2048));
    std::vector<float> power(BinCount, 0.0f);
    power[93] = PowerOf(0);     // full scale
    power[500] = PowerOf(-50);  // the middle of a 100 dB range
    power[2047] = PowerOf(-20); // the top row
    constexpr int Stride = 3;   // every third word of the buffer is this column
    std::vector<std::uint32_t> picture(std::size_t(2048) * Stride, 0x12345678u);
    PaintSpectrogramColumn(power.data(), pixels, ColourPowers(100), picture.data() + 1, Stride);
    const auto& table = ColourTable();
    auto at = [&](int row) { return picture[std::size_t(row) * Stride + 1]; };
    EXPECT_EQ(at(2047 - 93), table[ColourSteps - 1]);
    EXPECT_EQ(at(2047 - 500), table[std::size_t(ColourStep(-50, 100))]);
    EXPECT_EQ(at(0), table[std::size_t(ColourStep(-20, 100))]);
    EXPECT_EQ(at(2047), table[0]) << "silence at 0 Hz";
    EXPECT_EQ(at(1000), table[0]);
    // Only its own words were written.
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (i % Stride != 1) {
            ASSERT_EQ(picture[i], 0x12345678u) << i;
        }
    }

    // Squeezed to 512 rows, four bins share a pixel, and the loudest shows.
    const std::vector<BinRange> squeezed = AxisPixelBins(FrequencyAxis(1, 512));
    power[92] = PowerOf(-90);
    std::vector<std::uint32_t> small(512, 0);
    PaintSpectrogramColumn(power.data(), squeezed, ColourPowers(130), small.data(), 1);
    EXPECT_EQ(small[511 - 93 / 4], table[ColourSteps - 1]);
    EXPECT_EQ(PixelPower(power.data(), {92, 95}), power[93]);
    EXPECT_EQ(small[511 - 125], table[std::size_t(ColourStep(-50, 130))]);
}

} // namespace

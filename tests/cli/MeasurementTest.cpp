// SPDX-License-Identifier: GPL-3.0-or-later
// The peak of a spectrum is the highest tone standing out of it: never the slope that falls
// from 0 Hz, never the last bin, never a level no bin comes near; and it is read to a hundredth
// of a hertz and a decibel under a Hann window, with noise beneath it or without.
#include "cli/Measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

namespace {

// A Hann window's response to a sine d bins from a bin's centre, against its response on it.
double Hann(double d) {
    if (d == 0.0)
        return 1.0;
    if (std::fabs(d) >= 2.0)
        return 0.0;
    if (std::fabs(d) == 1.0)
        return 0.5;
    const double x = std::numbers::pi * d;
    return std::sin(x) / x / (1.0 - d * d);
}

// The power of a bin for a sine of amplitude A (full scale 1) at `at` bins: what the transform
// of the 16-bit frame gives under the window's table, 0 dBFS being a Magnitude of 16384.
double TonePower(double amplitude, double at, int j) {
    const double onBin = amplitude * 4096.0 * 16384.0 * 32767.0 / 32768.0;
    const double v = onBin * Hann(j - at);
    return v * v;
}

// Noise whose power falls as 1/f from bin 1, about -40 dBFS per bin at bin 40.
double PinkPower(int j) {
    const double atBin40 = std::pow(10.0, -40.0 / 10.0) * std::pow(4096.0 * 16384.0, 2);
    return j == 0 ? 2 * atBin40 * 40.0 : atBin40 * 40.0 / j;
}

struct PeakCase {
    const char* name;
    std::function<double(int)> power;
    std::optional<double> bin; // where the peak is, in bins; none where there is none
    double dbfs = 0;           // its level, where there is one
};

TEST(FindPeak, IsTheHighestToneStandingOutOfTheSpectrum) {
    const double quiet = std::pow(10.0, -36.0 / 20.0); // -36 dBFS
    const PeakCase cases[] = {
        {"silence", [](int) { return 0.0; }, std::nullopt},
        {"only falling from 0 Hz (an offset, or pink noise alone)", &PinkPower, std::nullopt},
        {"only rising to the last bin", [](int j) { return double(j); }, std::nullopt},
        {"a tone on bin 1, the slope of its window the only thing above",
         [](int j) { return TonePower(0.5, 1.0, j); }, std::nullopt},
        {"a tone between bins", [](int j) { return TonePower(0.5, 100.3, j); }, 100.3,
         20 * std::log10(0.5)},
        {"a tone half-way between bins", [](int j) { return TonePower(0.1, 777.5, j); }, 777.5,
         -20.0},
        {"a tone on bin 2, the first bin looked at",
         [](int j) { return j < 2 ? 0.0 : TonePower(0.5, 2.0, j); }, 2.0, 20 * std::log10(0.5)},
        {"a tone 10 dB under the noise at bin 2, above the noise around it",
         [=](int j) { return PinkPower(j) + TonePower(quiet, 40.87, j); }, 40.87, -36.0},
        {"the higher of two tones, although it lies above the other",
         [](int j) { return TonePower(0.1, 60.25, j) + TonePower(0.2, 900.6, j); }, 900.6,
         20 * std::log10(0.2)},
        {"two equal bins: between them",
         [](int j) { return j == 300 || j == 301   ? 1e12
                            : j == 299 || j == 302 ? 1e10
                                                   : 0.0; },
         300.5, std::nan("")},
    };
    for (const PeakCase& c : cases) {
        double power[BinCount];
        for (int j = 0; j < BinCount; ++j)
            power[j] = c.power(j);
        const auto peak = cli::FindPeak(power);
        EXPECT_EQ(peak.has_value(), c.bin.has_value()) << c.name;
        if (!peak || !c.bin)
            continue;
        EXPECT_NEAR(peak->FrequencyHz, *c.bin * BinHertz, 0.01) << c.name;
        if (!std::isnan(c.dbfs)) {
            EXPECT_NEAR(peak->LevelDbfs, c.dbfs, 0.01) << c.name;
        }
    }
}

} // namespace

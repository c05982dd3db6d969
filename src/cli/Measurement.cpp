// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Measurement.h"

#include "dsp/SpectrumLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace cli {
namespace {

constexpr int FirstPeakBin = 2;

// What a Hann window keeps of a sine that lies delta bins (|delta| <= 1/2) from a bin's centre:
// sinc(delta) / (1 - delta^2).
double HannResponse(double delta) {
    if (delta == 0.0)
        return 1.0;
    const double x = std::numbers::pi * delta;
    return std::sin(x) / x / (1.0 - delta * delta);
}

void AddSampleStatistics(const std::int16_t* s, std::size_t count, std::int32_t& peak,
                         double& sumOfSquares) {
    std::int64_t squares = 0;
    std::int32_t largest = peak;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t v = s[i];
        squares += std::int64_t(v) * v;
        largest = std::max(largest, v < 0 ? -v : v);
    }
    peak = largest;
    sumOfSquares += double(squares);
}

} // namespace

std::optional<SpectralPeak> FindPeak(const double (&power)[BinCount]) {
    int k = FirstPeakBin;
    for (int j = FirstPeakBin + 1; j < BinCount - 1; ++j)
        if (power[j] > power[k])
            k = j;
    if (!(power[k] > 0.0))
        return std::nullopt;
    const double peak = std::sqrt(power[k]);
    const double left = std::sqrt(power[k - 1]);
    const double right = std::sqrt(power[k + 1]);
    // Between a bin and its neighbour a Hann window's responses stand in the ratio
    // alpha = (1 + delta) / (2 - delta), so delta = (2 alpha - 1) / (1 + alpha).
    const bool rightSide = right >= left;
    const double alpha = (rightSide ? right : left) / peak;
    double delta = std::clamp((2.0 * alpha - 1.0) / (1.0 + alpha), 0.0, 0.5);
    if (!rightSide)
        delta = -delta;
    // The window's sum is 4096 * 32767 / 32768 against the 4096 of a plain frame, and its
    // response to a sine of amplitude A on a bin is A / 2 of that; 0 dBFS is a Magnitude of 16384.
    const double levelOnBin = PowerDbfs(power[k]) + 20.0 * std::log10(32768.0 / 32767.0);
    return SpectralPeak{(k + delta) * BinHertz,
                        levelOnBin - 20.0 * std::log10(HannResponse(delta))};
}

double SampleDbfs(double value) {
    if (!(value > 0.0))
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(value / 32768.0);
}

Measurement::Measurement(std::int32_t VScale) {
    mapping.Prepare(VScale);
    FillWindow(Window);
}

void Measurement::AddBlock(const std::int16_t* block) {
    AddSampleStatistics(block, BlockSamples, samplePeak, sumOfSquares);
    samples += BlockSamples;
    if (havePrevious) {
        BuildFrame(previous, block, Window, work, result);
        TransformAndMap(Fft, mapping, work, result);
        for (int j = 0; j < BinCount; ++j) {
            const double p = BinPower(work.Spectrum[j]);
            powerSum[j] += p;
            maxPower[j] = std::max(maxPower[j], p);
        }
        ++frames;
        clippedFrames += result.Clipping ? 1 : 0;
    }
    std::memcpy(previous, block, sizeof previous);
    havePrevious = true;
}

void Measurement::AddTail(const std::int16_t* s, std::size_t count) {
    AddSampleStatistics(s, count, samplePeak, sumOfSquares);
    samples += count;
}

double Measurement::SampleRms() const {
    return samples ? std::sqrt(sumOfSquares / double(samples)) : 0.0;
}

void Measurement::MeanPower(double (&out)[BinCount]) const {
    for (int j = 0; j < BinCount; ++j)
        out[j] = frames ? powerSum[j] / double(frames) : 0.0;
}

} // namespace cli

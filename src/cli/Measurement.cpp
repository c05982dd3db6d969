// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Measurement.h"

#include "dsp/SpectrumLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// The highest bin above its lower neighbour and not below its upper one; 0 where there is none.
// Both neighbours exist for every bin looked at, so the interpolation never runs off an edge.
int HighestLocalMaximum(const double (&power)[BinCount]) {
    int k = 0;
    for (int j = FirstPeakBin; j < BinCount - 1; ++j)
        if (power[j] > power[j - 1] && power[j] >= power[j + 1] && (k == 0 || power[j] > power[k]))
            k = j;
    return k;
}

// The powers of bins k - 1, k and k + 1 less the noise under them, where that leaves the peak
// standing: the noise runs from bin k - 3 to bin k + 3 on a straight line in dB (as the slope
// of pink or brown noise does), beyond the reach of a tone's main lobe under a Hann window.
// Without noise the bins three away hold less than a ten-thousandth of the peak's power.
void TakeOffNoise(const double (&power)[BinCount], int k, double (&tone)[3]) {
    for (int i = 0; i < 3; ++i)
        tone[i] = power[k - 1 + i];
    if (k < 3 || k + 3 >= BinCount || !(power[k - 3] > 0.0) || !(power[k + 3] > 0.0))
        return;
    const double below = std::log(power[k - 3]), above = std::log(power[k + 3]);
    double less[3];
    for (int i = 0; i < 3; ++i)
        less[i] = std::max(0.0, tone[i] - std::exp(below + (above - below) * (i + 2) / 6.0));
    if (less[1] > 0.0)
        std::copy(std::begin(less), std::end(less), std::begin(tone));
}

} // namespace

std::optional<SpectralPeak> FindPeak(const double (&power)[BinCount]) {
    const int k = HighestLocalMaximum(power);
    if (k == 0)
        return std::nullopt;
    double tone[3];
    TakeOffNoise(power, k, tone);
    const double peak = std::sqrt(tone[1]);
    const double left = std::sqrt(tone[0]);
    const double right = std::sqrt(tone[2]);
    // Between a bin and its neighbour a Hann window's responses stand in the ratio
    // alpha = (1 + delta) / (2 - delta), so delta = (2 alpha - 1) / (1 + alpha).
    const bool rightSide = right >= left;
    const double alpha = (rightSide ? right : left) / peak;
    double delta = std::clamp((2.0 * alpha - 1.0) / (1.0 + alpha), 0.0, 0.5);
    if (!rightSide)
        delta = -delta;
    // The window's sum is 4096 * 32767 / 32768 against the 4096 of a plain frame, and its
    // response to a sine of amplitude A on a bin is A / 2 of that; 0 dBFS is a Magnitude of 16384.
    const double levelOnBin = PowerDbfs(tone[1]) + 20.0 * std::log10(32768.0 / 32767.0);
    return SpectralPeak{(k + delta) * BinHertz,
                        levelOnBin - 20.0 * std::log10(HannResponse(delta))};
}

Measurement::Measurement(std::int32_t VScale) {
    mapping.Prepare(VScale);
    FillWindow(Window);
}

void Measurement::AddBlock(const std::int16_t* block) {
    const int older = newest;
    newest = havePrevious ? 1 - newest : 0;
    std::memcpy(blocks[newest], block, sizeof blocks[newest]);
    if (havePrevious) {
        BuildFrame(blocks[older], blocks[newest], Window, work, frameResult);
        Fft.Transform(work.Frame, work.Spectrum);
        for (int j = 0; j < BinCount; ++j) {
            const double p = BinPower(work.Spectrum[j]);
            powerSum[j] += p;
            maxPower[j] = std::max(maxPower[j], p);
        }
        ++frames;
        clippedFrames += frameResult.Clipping ? 1 : 0;
    }
    havePrevious = true;
    samples += BlockSamples;
}

const AnalysisResult& Measurement::Last() const {
    if (frames > 0 && lastResultFrames != frames) {
        AnalyseBlock(blocks[1 - newest], blocks[newest], Window, Fft, mapping, work, lastResult);
        lastResultFrames = frames;
    }
    return lastResult;
}

void Measurement::MeanPower(double (&out)[BinCount]) const {
    for (int j = 0; j < BinCount; ++j)
        out[j] = frames ? powerSum[j] / double(frames) : 0.0;
}

} // namespace cli

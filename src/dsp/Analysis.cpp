// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Analysis.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

namespace {

// These are the 16-bit sample limits. A sample equal to either one counts as clipping.
constexpr std::int32_t SampleFullScale = 32767;
constexpr std::int32_t SampleFloor = -32768;
// Shifting by 15 divides the product by 32768, bringing a window of at most 65534 back to the
// sample's scale.
constexpr std::int32_t WindowShift = 15;

} // namespace

// This is a Hann window running from 0 to 65534. At i = 2048, cos is -1, so the entry is 2 × 32767
// = 65534.
void FillWindow(std::int32_t (&Window)[FrameSamples]) {
    for (int i = 0; i < FrameSamples; ++i)
        Window[i] = static_cast<std::int32_t>(
            (1.0 - std::cos(2.0 * std::numbers::pi * i / FrameSamples)) * 32767.0);
}

void BuildFrame(const std::int16_t* previous, const std::int16_t* current,
                const std::int32_t* Window, AnalysisWork& work, AnalysisResult& result) {
    // The extremes start at the opposite limits, so the first sample replaces both.
    std::int32_t sampleMax = SampleFloor;
    std::int32_t sampleMin = SampleFullScale;
    for (int i = 0; i < BlockSamples; ++i) {
        const std::int32_t p = previous[i];
        const std::int32_t c = current[i];
        // Window entries are at most 65534, so the 32-bit products cannot overflow.
        work.Frame[i] = {(p * Window[i]) >> WindowShift, 0};
        work.Frame[BlockSamples + i] = {(c * Window[BlockSamples + i]) >> WindowShift, 0};
        if (p > sampleMax)
            sampleMax = p;
        if (p < sampleMin)
            sampleMin = p;
        if (c > sampleMax)
            sampleMax = c;
        if (c < sampleMin)
            sampleMin = c;
    }
    result.SampleMax = sampleMax;
    result.SampleMin = sampleMin;
    result.Clipping = sampleMax == SampleFullScale || sampleMin == SampleFloor;
}

void TransformAndMap(const fft& Fft, const DisplayMapping& mapping, AnalysisWork& work,
                     AnalysisResult& result) {
    // Any other size would read or write past the work arrays.
    if (Fft.Size != FrameSamples)
        throw std::invalid_argument("the analysis needs a 4096-point fft");
    Fft.Transform(work.Frame, work.Spectrum);
    mapping.MapSpectrum(work.Spectrum, result.DisplayValues);
}

void AnalyseBlock(const std::int16_t* previous, const std::int16_t* current,
                  const std::int32_t* Window, const fft& Fft, const DisplayMapping& mapping,
                  AnalysisWork& work, AnalysisResult& result) {
    BuildFrame(previous, current, Window, work, result);
    TransformAndMap(Fft, mapping, work, result);
}

float HearingThreshold(float frequency) {
    // Here k is the frequency in kHz. At 1000 Hz, k = 1 and d = -2.3, giving 3.64 - 6.5 ×
    // e^(-3.174) + 0.001 ≈ 3.37 dB.
    const double k = static_cast<double>(frequency) * 0.001;
    const double d = k - 3.3;
    return static_cast<float>(3.64 * std::pow(k, -0.8) - 6.5 * std::exp(-0.6 * d * d) +
                              0.001 * std::pow(k, 4.0));
}

// SPDX-License-Identifier: GPL-3.0-or-later
// One recorded block and the one before it, turned into what the display draws: a Hann-windowed
// 4096-sample frame, its extremes, whether it clipped, and one display value per bin.
#pragma once

#include "dsp/DisplayMapping.h"
#include "dsp/fft.h"
#include "format/AudioFormat.h"

#include <cmath>
#include <cstdint>

// Entry i = (1 - cos(2 pi i / 4096)) * 32767, truncated.
void FillWindow(std::int32_t (&Window)[FrameSamples]);

// Working storage of one analysis; the caller keeps it (on the stack or in fixed storage).
// Aligned to cache lines, which the vector paths of the transform run best on.
struct AnalysisWork {
    alignas(64) FixedComplex Frame[FrameSamples];
    alignas(64) FixedComplex Spectrum[FrameSamples];
};

struct AnalysisResult {
    std::int32_t DisplayValues[BinCount];
    std::int32_t SampleMax;
    std::int32_t SampleMin;
    bool Clipping;
};

// The previous and current blocks, windowed into one frame; their extremes, and whether either
// touched full scale.
void BuildFrame(const std::int16_t* previous, const std::int16_t* current,
                const std::int32_t* Window, AnalysisWork& work, AnalysisResult& result);
// The frame's one transform, and every bin's display value under the scale the mapping is
// prepared for.
void TransformAndMap(const fft& Fft, const DisplayMapping& mapping, AnalysisWork& work,
                     AnalysisResult& result);
// Both, in order.
void AnalyseBlock(const std::int16_t* previous, const std::int16_t* current,
                  const std::int32_t* Window, const fft& Fft, const DisplayMapping& mapping,
                  AnalysisWork& work, AnalysisResult& result);

// Terhardt's threshold in quiet, in dB, for a frequency in hertz (> 0).
float HearingThreshold(float frequency);

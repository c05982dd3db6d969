// SPDX-License-Identifier: GPL-3.0-or-later
// A run of recorded blocks analysed as the window analyses them, with what a measure reports:
// each frame pairs a block with the one recorded before it and goes through BuildFrame and
// TransformAndMap with the window's table; the bin powers are kept as a mean and a maximum over
// the frames, and the samples' peak and sum of squares over every sample fed.
//
// The first frame is made of the first two blocks: the first block is only the older half of
// it, so no silence enters a measure (the window's first frame after Start pairs block 0 with
// whatever block 3 held).
#pragma once

#include "dsp/Analysis.h"
#include "dsp/fft.h"
#include "format/AudioFormat.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace cli {

// The strongest tone: its frequency between bins and its level corrected for the window, so a
// sine of amplitude A reads 20 log10(A / 32768) dBFS wherever it falls.
struct SpectralPeak {
    double FrequencyHz;
    double LevelDbfs;
};

// The peak of a power spectrum (mean powers per bin, as BinPower gives them), looked for from
// bin 2 (21.5 Hz) up so that an offset of the signal is never taken for it; none in silence.
// The frequency comes from the ratio of the peak bin to its larger neighbour, exact for a
// steady sine under a Hann window; the level adds back what the window loses between bins.
std::optional<SpectralPeak> FindPeak(const double (&power)[BinCount]);

class Measurement {
public:
    explicit Measurement(std::int32_t VScale = 2);
    Measurement(const Measurement&) = delete;
    Measurement& operator=(const Measurement&) = delete;

    // One block of BlockSamples samples.
    void AddBlock(const std::int16_t* block);
    // Samples that make no whole block (a file's tail): in the peak and RMS, in no frame.
    void AddTail(const std::int16_t* samples, std::size_t count);

    std::uint64_t Samples() const { return samples; }
    std::uint64_t Frames() const { return frames; }
    std::uint64_t ClippedFrames() const { return clippedFrames; }
    // Largest magnitude of a sample (32768 for -32768); 0 before any sample.
    std::int32_t SamplePeak() const { return samplePeak; }
    double SampleRms() const;
    // Per bin over the frames: mean and greatest power. Zero before the first frame.
    void MeanPower(double (&out)[BinCount]) const;
    const double (&MaxPower() const)[BinCount] { return maxPower; }
    // The last frame's analysis, as the window would have drawn it; valid once Frames() > 0.
    const AnalysisResult& Last() const { return result; }

private:
    DisplayMapping mapping;
    fft Fft{12};
    std::int32_t Window[FrameSamples];
    AnalysisWork work;
    AnalysisResult result{};
    std::int16_t previous[BlockSamples];
    bool havePrevious = false;
    double powerSum[BinCount] = {};
    double maxPower[BinCount] = {};
    std::uint64_t samples = 0;
    std::uint64_t frames = 0;
    std::uint64_t clippedFrames = 0;
    std::int32_t samplePeak = 0;
    double sumOfSquares = 0;
};

// 20 log10(value / 32768): sample values against full scale; minus infinity for 0.
double SampleDbfs(double value);

} // namespace cli

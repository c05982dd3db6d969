// SPDX-License-Identifier: GPL-3.0-or-later
// A run of recorded blocks analysed as the window analyses them, with what a measure reports:
// each frame pairs a block with the one recorded before it and goes through BuildFrame and the
// transform with the window's table; the bin powers are kept as a mean and a maximum over the
// frames. No bin is mapped to a display value per frame: the powers do not depend on the
// vertical scale, so only the last frame is mapped, when its picture is asked for.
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

// The peak of a power spectrum (mean powers per bin, as BinPower gives them): the highest local
// maximum from bin 2 (21.5 Hz) up, a bin above the one below it and not below the one above, so
// that neither an offset of the signal nor the slope of noise falling from 0 Hz is taken for a
// tone. None where no bin stands out (silence, a spectrum that only falls or only rises).
// The frequency comes from the ratio of the peak bin to its larger neighbour, exact for a
// steady sine under a Hann window, once the noise under the three bins is taken off; the level
// adds back what the window loses between bins.
std::optional<SpectralPeak> FindPeak(const double (&power)[BinCount]);

class Measurement {
public:
    // VScale is the vertical scale of Last() alone.
    explicit Measurement(std::int32_t VScale = 2);
    Measurement(const Measurement&) = delete;
    Measurement& operator=(const Measurement&) = delete;

    // One block of BlockSamples samples.
    void AddBlock(const std::int16_t* block);
    // Samples that make no whole block (a file's tail): counted in Samples(), in no frame.
    void AddTail(std::size_t count) { samples += count; }

    std::uint64_t Samples() const { return samples; }
    std::uint64_t Frames() const { return frames; }
    std::uint64_t ClippedFrames() const { return clippedFrames; }
    // Per bin over the frames: mean and greatest power. Zero before the first frame.
    void MeanPower(double (&out)[BinCount]) const;
    const double (&MaxPower() const)[BinCount] { return maxPower; }
    // The transform's output for the last frame (its first BinCount points are the bins); valid
    // once Frames() > 0, until the next block.
    const FixedComplex* LastSpectrum() const { return work.Spectrum; }
    // The last frame's analysis under VScale, as the window would have drawn it; valid once
    // Frames() > 0. Worked out on the first call after a block.
    const AnalysisResult& Last() const;

private:
    DisplayMapping mapping;
    fft Fft{12};
    std::int32_t Window[FrameSamples];
    // Working storage of each frame, and of Last().
    mutable AnalysisWork work;
    AnalysisResult frameResult{};
    mutable AnalysisResult lastResult{};
    mutable std::uint64_t lastResultFrames = 0;
    // The last two blocks: newest is the index of the last one.
    std::int16_t blocks[2][BlockSamples];
    int newest = 0;
    bool havePrevious = false;
    double powerSum[BinCount] = {};
    double maxPower[BinCount] = {};
    std::uint64_t samples = 0;
    std::uint64_t frames = 0;
    std::uint64_t clippedFrames = 0;
};

} // namespace cli

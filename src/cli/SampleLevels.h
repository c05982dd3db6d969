// SPDX-License-Identifier: GPL-3.0-or-later
// The levels of a signal's own samples, at their own depth and rate, as sox's stats effect
// reports them: per channel the sample peak, the RMS level and the DC offset, and over all
// channels together (its "Overall" column) the peak and the RMS level. Full scale is 1.0, a
// 16-bit sample of 32768. Samples that hold no finite number (NaN, and infinities, which no
// recording can hold either) are counted apart as NaN samples and left out of every level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cli {

struct ChannelLevels {
    double SamplePeakDbfs; // minus infinity where every sample is 0
    double RmsDbfs;
    double DcOffset; // the mean, against full scale; NaN where there was no sample
};

class SampleLevels {
public:
    // Starts again with the given number of channels. Allocates: called before the samples,
    // never per block.
    void Reset(int channels);
    // frames * Channels() values, one frame after the other, full scale 1.0.
    void AddInterleaved(const float* values, std::size_t frames);
    // Samples of a one-channel 16-bit signal.
    void AddMono16(const std::int16_t* samples, std::size_t count);

    int Channels() const { return int(channels.size()); }
    ChannelLevels Channel(int c) const;
    // Over all channels: the largest peak, and the RMS level of all their samples together.
    double SamplePeakDbfs() const;
    double RmsDbfs() const;
    std::uint64_t NanSamples() const;

private:
    struct Sums {
        double Peak = 0;
        double Sum = 0;
        double SumOfSquares = 0;
        std::uint64_t Count = 0;
        std::uint64_t Nan = 0;
    };
    std::vector<Sums> channels;
};

// 20 log10(value), against full scale 1.0: minus infinity for 0.
double LevelDbfs(double value);

} // namespace cli

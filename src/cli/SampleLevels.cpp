// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SampleLevels.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace cli {
namespace {

// One channel of frames values, every stride-th from values: a loop without branches, which
// the compiler turns into vector code for the usual one or two channels.
void AddChannel(const float* values, std::size_t frames, int stride, double& peak, double& sum,
                double& sumOfSquares, std::uint64_t& nanSamples) {
    // largest starts at 0, so a block of silence or of only non-finite samples leaves the peak as
    // it was.
    float largest = 0;
    double s = 0, squares = 0;
    std::uint64_t bad = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        const float v = values[f * std::size_t(stride)];
        // NaN fails every comparison, so NaN as well as both infinities are not finite here; they
        // are kept as 0 and add nothing to the peak, the sum or the squares.
        const bool finite = std::fabs(v) <= FLT_MAX;
        const float kept = finite ? v : 0.0f;
        largest = std::max(largest, std::fabs(kept));
        s += double(kept);
        squares += double(kept) * double(kept);
        bad += finite ? 0 : 1;
    }
    // The block's own totals are merged once, after the loop, so the loop itself has no dependence
    // on the running totals.
    peak = std::max(peak, double(largest));
    sum += s;
    sumOfSquares += squares;
    nanSamples += bad;
}

} // namespace

double LevelDbfs(double value) {
    // Written as !(value > 0.0), so NaN, 0 and negatives all give minus infinity instead of what
    // log10 would give; 0.5, for example, gives about -6.02.
    if (!(value > 0.0))
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(value);
}

void SampleLevels::Reset(int count) {
    // A negative count gives no channels, and every channel's sums start again at zero.
    channels.assign(std::size_t(std::max(count, 0)), Sums{});
}

void SampleLevels::AddInterleaved(const float* values, std::size_t frames) {
    // stride is the number of channels, and values + c is channel c's sample in the first frame.
    const int stride = Channels();
    for (int c = 0; c < stride; ++c) {
        Sums& s = channels[std::size_t(c)];
        std::uint64_t nanSamples = 0;
        AddChannel(values + c, frames, stride, s.Peak, s.Sum, s.SumOfSquares, nanSamples);
        s.Nan += nanSamples;
        // Only finite samples are counted, so the mean and the RMS level are divided by the
        // samples that were added.
        s.Count += frames - nanSamples;
    }
}

// Sums are kept in integers for the whole call and scaled once; channels.front() needs Reset with
// at least one channel beforehand.
void SampleLevels::AddMono16(const std::int16_t* samples, std::size_t count) {
    std::int64_t sum = 0, squares = 0;
    std::int32_t largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t v = samples[i];
        sum += v;
        squares += std::int64_t(v) * v;
        // v is widened to 32 bits first, so -32768 becomes 32768, a peak of exactly 1.0 (0 dBFS).
        largest = std::max(largest, v < 0 ? -v : v);
    }
    Sums& s = channels.front();
    constexpr double FullScale = 32768.0;
    s.Peak = std::max(s.Peak, largest / FullScale);
    s.Sum += double(sum) / FullScale;
    s.SumOfSquares += double(squares) / (FullScale * FullScale);
    s.Count += count;
}

ChannelLevels SampleLevels::Channel(int c) const {
    const Sums& s = channels[std::size_t(c)];
    const double n = double(s.Count);
    // With no counted sample the RMS is taken as 0, which is minus infinity, and the DC offset is
    // NaN; samples all at 0.5 give an RMS of 0.5, about -6.02 dBFS.
    return {LevelDbfs(s.Peak), LevelDbfs(s.Count ? std::sqrt(s.SumOfSquares / n) : 0.0),
            s.Count ? s.Sum / n : std::nan("")};
}

double SampleLevels::SamplePeakDbfs() const {
    double peak = 0;
    for (const Sums& s : channels)
        peak = std::max(peak, s.Peak);
    return LevelDbfs(peak);
}

double SampleLevels::RmsDbfs() const {
    double squares = 0, count = 0;
    for (const Sums& s : channels) {
        squares += s.SumOfSquares;
        count += double(s.Count);
    }
    // The squares and counts of all channels are pooled, not their RMS levels averaged, so a
    // channel with more counted samples weighs more.
    return LevelDbfs(count > 0 ? std::sqrt(squares / count) : 0.0);
}

std::uint64_t SampleLevels::NanSamples() const {
    std::uint64_t n = 0;
    for (const Sums& s : channels)
        n += s.Nan;
    return n;
}

} // namespace cli

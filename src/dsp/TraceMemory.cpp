// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/TraceMemory.h"

#include "dsp/SpectrumLevels.h"

#include <algorithm>
#include <iterator>

TraceMemory::TraceMemory()
    : ring(std::make_unique<std::uint64_t[]>(std::size_t(LongestAverage) * BinCount)) {}

void TraceMemory::AddBlock(const FixedComplex* spectrum, const std::int32_t* displayValues,
                           std::int32_t VScale) {
    // With both lines off no state changes, so HoldCount and AverageCount stay as they were.
    if (!holdOn && averageLength == 0)
        return;
    // A held value changes only where the block rises above it, and its display value is then
    // the block's own; under another scale than the one mapped, the line is mapped anew.
    const bool holdFirst = holdOn && holdCount == 0;
    const bool holdFollows =
        holdOn && (holdFirst || (!holdMapped.Stale && holdMapped.VScale == VScale));
    // Once the average is full this row holds its oldest block, which this block replaces.
    std::uint64_t* row = ring.get() + std::size_t(averageNext) * BinCount;
    const bool averageFull = averageCount == averageLength;
    for (int j = 0; j < BinCount; ++j) {
        // Clamped so that 64 powers of at most 2^57 sum to at most 2^63, within an unsigned 64-bit
        // sum.
        const std::uint64_t power = std::min(BinSquares(spectrum[j]), PowerCeiling);
        if (holdOn && (holdFirst || power > hold[j])) {
            hold[j] = power;
            if (holdFollows)
                holdMapped.Values[j] = displayValues[j];
        }
        if (averageLength) {
            // The old row is taken out of the sum before it is overwritten below; reversing the
            // two steps would subtract the new power instead.
            if (averageFull)
                sums[j] -= row[j];
            sums[j] += power;
            row[j] = power;
        }
    }
    if (holdOn) {
        ++holdCount;
        if (holdFirst) {
            holdMapped.VScale = VScale;
            holdMapped.Bins = BinCount;
            holdMapped.Stale = false;
        } else if (!holdFollows) {
            holdMapped.Stale = true;
        }
    }
    if (averageLength) {
        // With a length of 4 the row cycles 0, 1, 2, 3, 0 and the count stops at 4.
        averageNext = (averageNext + 1) % averageLength;
        averageCount = std::min(averageCount + 1, averageLength);
        averageMapped.Stale = true;
    }
}

void TraceMemory::Restart() {
    // Neither hold nor the ring rows need clearing: the first block overwrites every held bin, and
    // rows are each written before averageFull lets one be subtracted.
    holdCount = 0;
    holdMapped.Stale = true;
    averageCount = 0;
    averageNext = 0;
    std::fill(std::begin(sums), std::end(sums), 0);
    averageMapped.Stale = true;
}

void TraceMemory::SetHold(bool on) {
    holdOn = on;
    holdCount = 0;
    holdMapped.Stale = true;
}

bool TraceMemory::SetAverage(int blocks) {
    // A refused length leaves the running average and its state untouched.
    if (std::find(std::begin(AverageSteps), std::end(AverageSteps), blocks) ==
        std::end(AverageSteps))
        return false;
    averageLength = blocks;
    averageCount = 0;
    averageNext = 0;
    std::fill(std::begin(sums), std::end(sums), 0);
    averageMapped.Stale = true;
    return true;
}

int TraceMemory::NextAverage(int blocks) {
    const auto* at = std::find(std::begin(AverageSteps), std::end(AverageSteps), blocks);
    // An unknown length, or the last step 64, wraps round to AverageSteps[0], 0 (off).
    if (at == std::end(AverageSteps) || ++at == std::end(AverageSteps))
        return AverageSteps[0];
    return *at;
}

void TraceMemory::SetReference(const double (&power)[BinCount]) {
    std::copy(std::begin(power), std::end(power), std::begin(reference));
    hasReference = true;
    referenceMapped.Stale = true;
}

void TraceMemory::ClearReference() {
    // referenceMapped keeps its values, but Lines and ReferencePowers no longer hand them out;
    // SetReference marks them stale again.
    hasReference = false;
}

bool TraceMemory::HoldPowers(double (&out)[BinCount]) const {
    if (!holdOn || holdCount == 0)
        return false;
    for (int j = 0; j < BinCount; ++j)
        out[j] = double(hold[j]);
    return true;
}

bool TraceMemory::AveragePowers(double (&out)[BinCount]) const {
    if (averageCount == 0)
        return false;
    for (int j = 0; j < BinCount; ++j)
        out[j] = double(sums[j]) / averageCount;
    return true;
}

bool TraceMemory::ReferencePowers(double (&out)[BinCount]) const {
    if (!hasReference)
        return false;
    std::copy(std::begin(reference), std::end(reference), std::begin(out));
    return true;
}

TraceMemory::DisplayLines TraceMemory::Lines(const DisplayMapping& mapping, int bins) {
    bins = std::clamp(bins, 0, BinCount);
    // Maps the bins asked for again where a line's values are stale or fewer, with power(j)
    // giving bin j's.
    const std::int32_t VScale = mapping.VScale();
    auto refresh = [&mapping, VScale, bins](Mapped& line, auto power) {
        // Values mapped for more bins under the same scale serve a request for fewer.
        if (!line.Stale && line.VScale == VScale && line.Bins >= bins)
            return;
        for (int j = 0; j < bins; ++j)
            line.Values[j] = mapping.Value(j, power(j));
        line.VScale = VScale;
        line.Bins = bins;
        line.Stale = false;
    };
    DisplayLines lines{nullptr, nullptr, nullptr};
    if (holdOn && holdCount > 0) {
        refresh(holdMapped, [this](int j) { return double(hold[j]); });
        lines.Hold = holdMapped.Values;
    }
    if (averageCount > 0) {
        const double count = averageCount;
        refresh(averageMapped, [this, count](int j) { return double(sums[j]) / count; });
        lines.Average = averageMapped.Values;
    }
    if (hasReference) {
        refresh(referenceMapped, [this](int j) { return reference[j]; });
        lines.Reference = referenceMapped.Values;
    }
    // The pointers lead into this object's own arrays, so a later AddBlock or Lines can change
    // what they show.
    return lines;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The trace's memory, per bin: the greatest power since peak hold was switched on, the mean
// power of the last 4, 16 or 64 blocks, and a reference spectrum; with each line's display
// values under a vertical scale for the painter. Kept as powers, so a change of scale keeps it.
// Fed each block's transform beside the analysis; its storage is fixed when it is made, and
// nothing it does for a block allocates.
#pragma once

#include "dsp/DisplayMapping.h"
#include "dsp/fft.h"
#include "format/AudioFormat.h"

#include <cstdint>
#include <memory>

class TraceMemory {
public:
    // The lengths of the average, in the order a key steps through them; 0 is off.
    static constexpr int AverageSteps[] = {0, 4, 16, 64};
    static constexpr int LongestAverage = 64;

    TraceMemory();
    TraceMemory(const TraceMemory&) = delete;
    TraceMemory& operator=(const TraceMemory&) = delete;

    // One block: its transform (the lower BinCount points are read) and the display values
    // that TransformAndMap gave those points under VScale. Nothing to do while hold and average
    // are off.
    void AddBlock(const FixedComplex* spectrum, const std::int32_t* displayValues,
                  std::int32_t VScale);
    // Hold and average start afresh, as for another source; they stay on.
    void Restart();

    // Peak hold; switching it off clears it.
    void SetHold(bool on);
    bool HoldOn() const { return holdOn; }
    // Blocks held since it was switched on (or restarted).
    std::uint64_t HoldCount() const { return holdCount; }

    // The average's length: one of AverageSteps (0: off). Any change starts it afresh; another
    // length is refused (false).
    bool SetAverage(int blocks);
    int AverageLength() const { return averageLength; }
    // Blocks in the average now: it fills up to its length, then takes the newest in place of
    // the oldest.
    int AverageCount() const { return averageCount; }
    // The length after this one, as a key steps through them.
    static int NextAverage(int blocks);

    void SetReference(const double (&power)[BinCount]);
    void ClearReference();
    bool HasReference() const { return hasReference; }

    // Powers per bin (re^2 + im^2, as BinPower gives them); false, and nothing written, while
    // the line has no blocks or is off.
    bool HoldPowers(double (&out)[BinCount]) const;
    bool AveragePowers(double (&out)[BinCount]) const;
    bool ReferencePowers(double (&out)[BinCount]) const;

    // Each line's display values under the mapping's scale, as it maps each bin's power, of bins
    // 0 .. bins - 1 (those the painter reads; the rest are left as they were); null where the line
    // is off or has nothing yet. Only what changed since the last call is mapped again: the whole
    // line after a change of scale, else the average once a block.
    struct DisplayLines {
        const std::int32_t* Hold;
        const std::int32_t* Average;
        const std::int32_t* Reference;
    };
    DisplayLines Lines(const DisplayMapping& mapping, int bins = BinCount);

    // The greatest power kept for a bin. The transform of any frame lies far below it (each
    // point is at most 4096 windowed samples of at most 65534 in size, under 2^28); with it
    // the longest average's sum stays within 64 bits.
    static constexpr std::uint64_t PowerCeiling = std::uint64_t(1) << 57;

private:
    // A line's display values, the scale they were mapped under and how many bins from bin 0
    // are; stale when its powers or the scale changed since.
    struct Mapped {
        std::int32_t Values[BinCount];
        std::int32_t VScale = 0;
        int Bins = 0;
        bool Stale = true;
    };

    bool holdOn = false;
    std::uint64_t holdCount = 0;
    std::uint64_t hold[BinCount] = {};
    Mapped holdMapped;

    int averageLength = 0;
    int averageCount = 0;
    int averageNext = 0; // the row the next block takes
    // The last blocks' powers, row by row, and their sums: exact, so that taking the oldest
    // out leaves no drift however long it runs.
    std::unique_ptr<std::uint64_t[]> ring;
    std::uint64_t sums[BinCount] = {};
    Mapped averageMapped;

    bool hasReference = false;
    double reference[BinCount] = {};
    Mapped referenceMapped;
};

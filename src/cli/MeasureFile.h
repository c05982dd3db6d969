// SPDX-License-Identifier: GPL-3.0-or-later
// What one measure reports, and one sound file's measure: the file read within --start and
// --seconds, analysed block by block as the window does, and its summary, status and messages.
// Each call keeps to its own objects, so several run at once on worker threads.
#pragma once

#include "cli/Measurement.h"
#include "cli/Options.h"
#include "cli/Summary.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace cli {

struct MeasureReport {
    Summary summary;
    int status = 0;
    std::string errors; // for standard error, each line "quorvane: ..."
};

// The spectrum of what m analysed into the summary: seconds, blocks, peak and clipped blocks.
void SetAnalysis(Summary& summary, const Measurement& m);

// Ends a report: complete where `why` is empty, with the status that follows; otherwise not
// complete, `why` its message, and status 1, or 128 + the signal where the stop signal ended it.
void Conclude(MeasureReport& report, const Options& o, const std::string& why, bool interrupted);

// What a command built on measure takes of a file as it is analysed.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // The file is open: what is to be read of it makes about `samples` samples at 44,100 Hz
    // (from its header, so a file that shrinks or stops gives fewer, and a rate converter may
    // give one or two more or fewer).
    virtual void Opened(std::uint64_t samples) = 0;
    // Each frame in turn, as soon as it is analysed: the transform's output, whose first
    // BinCount points are the bins.
    virtual void Frame(const FixedComplex* spectrum) = 0;
};

// Measures the file at path with o's range into m (made with o's vertical scale), handing
// each frame to sink where there is one. Between blocks it looks at stop, and once stop is set
// it reports what it has.
MeasureReport MeasureFile(const Options& o, const std::string& path, Measurement& m,
                          const std::atomic<bool>& stop, FrameSink* sink = nullptr);

} // namespace cli

// SPDX-License-Identifier: GPL-3.0-or-later
// What one measure reports, and one sound file's measure: the file read within --start and
// --seconds, analysed block by block as the window does, and its summary, status and messages.
// Each call keeps to its own objects, so several run at once on worker threads.
#pragma once

#include "cli/CommandLine.h"
#include "cli/Measurement.h"
#include "cli/Summary.h"

#include <atomic>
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

// Measures the file at path with o's range into m (made with o's vertical scale). Between
// blocks it looks at stop, and once stop is set it reports what it has.
MeasureReport MeasureFile(const Options& o, const std::string& path, Measurement& m,
                          const std::atomic<bool>& stop);

} // namespace cli

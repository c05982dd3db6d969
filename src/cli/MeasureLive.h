// SPDX-License-Identifier: GPL-3.0-or-later
// One live input's measure: the source chosen by --source, recorded through the window's
// recorder for --seconds, each block analysed as the window does, and its summary, status and
// messages.
#pragma once

#include "cli/CommandLine.h"
#include "cli/MeasureFile.h"
#include "cli/Measurement.h"

#include <atomic>

namespace cli {

// Records from the input o names into m (made with o's vertical scale). While it waits for a
// block it looks at stop, and once stop is set it reports what it has.
MeasureReport MeasureLive(const Options& o, Measurement& m, const std::atomic<bool>& stop);

} // namespace cli

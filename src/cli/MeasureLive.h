// SPDX-License-Identifier: GPL-3.0-or-later
// One live input's measure: the source chosen by --source, recorded through the window's
// recorder for --seconds, each block analysed as the window does, and its summary, status and
// messages. A sound server may pause (PulseAudio does for a couple of seconds after a stream
// drains): the measure waits for the next block for up to --timeout, and says how long it
// waited for nothing.
#pragma once

#include "cli/MeasureFile.h"
#include "cli/Measurement.h"
#include "cli/Options.h"

#include <atomic>

namespace cli {

// Records from the input o names into m (made with o's vertical scale). While it waits for a
// block it looks at stop, and once stop is set it reports what it has.
MeasureReport MeasureLive(const Options& o, Measurement& m, const std::atomic<bool>& stop);

} // namespace cli

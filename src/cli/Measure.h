// SPDX-License-Identifier: GPL-3.0-or-later
// The measure command: records from an input or reads sound files (several at once, on all
// cores), analyses each block by block as the window does, and reports the summaries, the table
// of levels and the picture of the trace.
#pragma once

#include "cli/Options.h"

#include <iosfwd>

namespace cli {

// Runs measure with o; returns the exit status, the worst of the inputs'. Ctrl+C (SIGINT) or
// SIGTERM during it stops it: what was analysed is reported and written, not complete, and the
// status is 128 + the signal's number. A second one ends the process at once.
int Measure(const Options& o, std::ostream& out, std::ostream& err);

} // namespace cli

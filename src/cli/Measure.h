// SPDX-License-Identifier: GPL-3.0-or-later
// The measure command: records from an input or reads a file, analyses it block by block as the
// window does, and reports the summary, the table of levels and the picture of the trace.
#pragma once

#include "cli/CommandLine.h"

#include <iosfwd>

namespace cli {

// Runs measure with o; returns the exit status. Ctrl+C (SIGINT) or SIGTERM during it stops it
// with 128 + the signal's number, and nothing is written.
int Measure(const Options& o, std::ostream& out, std::ostream& err);

} // namespace cli

// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrogram command: a picture of each sound file over time, and the numbers behind it,
// from the analysis measure does (every block), several files at once on all cores.
#pragma once

#include "cli/Options.h"

#include <iosfwd>

namespace cli {

// Runs spectrogram with o; returns the exit status, the worst of the inputs'. Ctrl+C (SIGINT)
// or SIGTERM during it stops it: the picture and the matrix of what was analysed are written,
// not complete, and the status is 128 + the signal's number. A second one ends the process at
// once.
int Spectrogram(const Options& o, std::ostream& out, std::ostream& err);

} // namespace cli

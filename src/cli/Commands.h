// SPDX-License-Identifier: GPL-3.0-or-later
// The program's commands: --help, --version, --list-sources, measure and spectrogram, run from
// the arguments as cli/Options parses them, with their exit statuses. main()
// asks first whether the arguments are for it; if not (none, or only the toolkit's own options),
// the window starts as it always has. Nothing here needs a display or, for --help and --version, a
// sound server.
#pragma once

#include <iosfwd>

namespace cli {

// Exit statuses of the command line.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;   // a source or file that cannot be opened or read, or went away
constexpr int ExitUsage = 2;    // a command line that makes no sense
constexpr int ExitClipped = 3;  // --fail-on-clip, and a block clipped
constexpr int ExitDeviates = 4; // --max-deviation, and the spectrum lies further from --reference

// True when the arguments name a command or an option of the program's own, or one that is
// neither its nor the toolkit's (which the command line then reports).
bool WantsCommandLine(int argc, const char* const* argv);

// Runs the command line; returns the exit status.
int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

} // namespace cli

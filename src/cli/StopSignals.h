// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+C (SIGINT) and SIGTERM while a command works: the first asks it to stop, so that it can
// still report and write what it has; a second ends the process at once, as the signal would
// have without the program's handler. The previous handlers come back afterwards.
#pragma once

#include <atomic>
#include <csignal>

namespace cli {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Set by the first signal.
    static const std::atomic<bool>& Requested();
    // Its number; 0 before.
    static int Signal();

private:
    struct sigaction previousInt = {};
    struct sigaction previousTerm = {};
};

} // namespace cli

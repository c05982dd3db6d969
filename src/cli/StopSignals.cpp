// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StopSignals.h"

#include "cli/TemporaryFiles.h"

namespace cli {
namespace {

// Shared by the handler and the worker threads; the static_assert requires lock-free atomics, the
// kind a signal handler may use.
std::atomic<int> stopSignal{0};
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
    // Set only by an earlier signal, so this branch is the second one.
    if (stopRequested.load(std::memory_order_relaxed)) {
        // The second: the default action, once this handler has returned and unblocked it,
        // without the outputs' hidden files.
        RemoveTemporaries();
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
        raise(signal);
        return;
    }
    stopSignal.store(signal, std::memory_order_relaxed);
    // The number is stored before the flag is released, so a thread that sees the flag with
    // acquire ordering also sees Signal's number.
    stopRequested.store(true, std::memory_order_release);
}

} // namespace

StopSignals::StopSignals() {
    // Cleared so that each use of StopSignals starts as if no signal had come.
    stopSignal = 0;
    stopRequested = false;
    struct sigaction action = {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The old handlers are kept for the destructor to put back.
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

const std::atomic<bool>& StopSignals::Requested() {
    return stopRequested;
}

int StopSignals::Signal() {
    return stopSignal.load(std::memory_order_relaxed);
}

} // namespace cli

// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TemporaryFiles.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace cli {
namespace {

// A few outputs per measure, and a few measures at once.
constexpr int Slots = 32;

struct Slot {
    std::atomic<bool> listed{false};
    char path[PATH_MAX] = {};
};
Slot slots[Slots];
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int EndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,
                                 SIGTERM, SIGUSR1, SIGUSR2, SIGXCPU};
std::mutex listLock; // around listing and unlisting; never taken in a handler
bool handling = false;

extern "C" void RemoveAndEnd(int signal) {
    RemoveTemporaries();
    // The handler was installed to run once: the signal's own action now ends the program.
    raise(signal);
}

// With the lock held, at the first listed file: handles the signals that would end the program,
// for the rest of its life. With nothing listed the handler ends it as the default action
// would, so a later measure needs no new handler, and one that saved and gives back this
// handler around its own work (Ctrl+C while recording) finds it as it left it.
void HandleEndingSignals() {
    for (const int signal : EndingSignals) {
        struct sigaction previous = {};
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL ||
            (previous.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction action = {};
        action.sa_handler = &RemoveAndEnd;
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    handling = true;
}

} // namespace

bool ListTemporary(const char* path) {
    if (std::strlen(path) >= PATH_MAX)
        return false;
    const std::lock_guard lock(listLock);
    for (Slot& slot : slots) {
        if (slot.listed.load(std::memory_order_relaxed))
            continue;
        std::strcpy(slot.path, path);
        slot.listed.store(true, std::memory_order_release);
        if (!handling)
            HandleEndingSignals();
        return true;
    }
    return false;
}

void UnlistTemporary(const char* path) {
    const std::lock_guard lock(listLock);
    for (Slot& slot : slots) {
        if (!slot.listed.load(std::memory_order_relaxed) || std::strcmp(slot.path, path) != 0)
            continue;
        slot.listed.store(false, std::memory_order_release);
        return;
    }
}

void RemoveTemporaries() noexcept {
    for (Slot& slot : slots)
        if (slot.listed.load(std::memory_order_acquire))
            unlink(slot.path);
}

} // namespace cli

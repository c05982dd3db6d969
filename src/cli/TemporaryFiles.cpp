// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TemporaryFiles.h"

#include "cli/Options.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace cli {
namespace {

// Two outputs for each of the most files at once, and a few more. The flags lie apart from the
// names, so that a handler looks through one page for the files listed.
constexpr int Slots = 2 * int(MaxJobs) + 8;
std::atomic<bool> listed[Slots];
char paths[Slots][PATH_MAX];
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
    for (int slot = 0; slot < Slots; ++slot) {
        if (listed[slot].load(std::memory_order_relaxed))
            continue;
        std::strcpy(paths[slot], path);
        listed[slot].store(true, std::memory_order_release);
        if (!handling)
            HandleEndingSignals();
        return true;
    }
    return false;
}

void UnlistTemporary(const char* path) {
    const std::lock_guard lock(listLock);
    for (int slot = 0; slot < Slots; ++slot) {
        if (!listed[slot].load(std::memory_order_relaxed) || std::strcmp(paths[slot], path) != 0)
            continue;
        listed[slot].store(false, std::memory_order_release);
        return;
    }
}

void RemoveTemporaries() noexcept {
    for (int slot = 0; slot < Slots; ++slot)
        if (listed[slot].load(std::memory_order_acquire))
            unlink(paths[slot]);
}

} // namespace cli

// SPDX-License-Identifier: GPL-3.0-or-later
// The least a recording can cost on this machine: two threads and no work. One wakes at the
// block rate, as the capture thread does when the sound server hands over a block, and wakes
// the other, as the capture thread wakes the window's thread with the block. Nothing is read,
// analysed or drawn. On a virtual machine each wake-up can cost a hundred microseconds or more
// of the process's CPU time, so scripts/bench-cpu measures this beside the analyser: what the
// analyser costs above it is what its own work costs.
//
//   quorvane_wake_floor [BLOCKS_PER_SECOND]     (default 44100 / 2048)
#include <sys/eventfd.h>

#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

int main(int argc, char** argv) {
    const double rate = argc > 1 ? std::atof(argv[1]) : 44100.0 / 2048;
    if (!(rate > 0 && rate <= 1000)) {
        std::fprintf(stderr, "usage: quorvane_wake_floor [BLOCKS_PER_SECOND]\n");
        return 2;
    }
    const int wake = eventfd(0, 0);
    if (wake < 0) {
        std::perror("quorvane_wake_floor: eventfd");
        return 1;
    }
    std::thread window([wake] {
        for (;;) {
            pollfd p{wake, POLLIN, 0};
            std::uint64_t n;
            if (poll(&p, 1, -1) == 1 && read(wake, &n, sizeof n) < 0)
                return;
        }
    });
    window.detach();
    // Absolute times, so that the rate does not drift with the time each wake-up takes.
    const auto period = std::int64_t(1e9 / rate);
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        next.tv_nsec += period;
        while (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        const std::uint64_t one = 1;
        if (write(wake, &one, sizeof one) < 0)
            return 1;
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
// What the tools that watch a window from outside share: a monotonic clock in seconds, and the
// wait on the X connection until it has events or a time has passed.
#pragma once

#include <X11/Xlib.h>

#include <sys/select.h>

#include <cmath>
#include <ctime>

inline double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Waits for the connection to have something to read, until the given time; false once it has
// passed.
inline bool WaitForEvents(Display* display, double until) {
    while (!XPending(display)) {
        const double left = until - Now();
        if (left <= 0)
            return false;
        const int fd = ConnectionNumber(display);
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        timeval tv{long(left), long((left - std::floor(left)) * 1e6)};
        select(fd + 1, &fds, nullptr, nullptr, &tv);
    }
    return true;
}

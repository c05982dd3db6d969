// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmark scripts need to know of the analyser's window, learnt from outside the
// program by waiting on the X server's events (no window manager: the benchmarks run a bare
// Xvfb, where top-level windows are children of the root).
//
//   quorvane_window_watch window-of PID [TIMEOUT]
//       Prints the first top-level window of process PID (its _NET_WM_PID) once it is mapped.
//   quorvane_window_watch frames WINDOW SECONDS
//       Counts the frames the window shows over that time and prints them per second: the
//       rectangles the server draws into it (DAMAGE extension) come a few at a time for each
//       frame, so reports less than 10 ms apart are one frame.
//   quorvane_window_watch wait-frames WINDOW N TIMEOUT
//       Ends (status 0) once the window has shown N frames, or with status 1 at the timeout.
//
// WINDOW is decimal or 0x hex; times are in seconds. Status 1 means the wait timed out.
#include "XEvents.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <sys/select.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "quorvane_window_watch: %s\n", what);
    std::exit(2);
}

bool IsWindowOf(Display* display, Window window, long pid) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable ||
        a.override_redirect)
        return false;
    const Atom property = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && format == 32 && items == 1)
        found = *reinterpret_cast<long*>(data) == pid;
    if (data)
        XFree(data);
    return found;
}

int WindowOf(Display* display, long pid, double timeout) {
    const double until = Now() + timeout;
    const Window root = DefaultRootWindow(display);
    // Watch first, then look at what is already there: a window mapped in between is seen
    // either way.
    XSelectInput(display, root, SubstructureNotifyMask);
    Window parent = 0, ignored = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &ignored, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            if (IsWindowOf(display, children[i], pid)) {
                std::printf("%lu\n", children[i]);
                XFree(children);
                return 0;
            }
        }
        if (children)
            XFree(children);
    }
    while (WaitForEvents(display, until)) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == MapNotify && IsWindowOf(display, e.xmap.window, pid)) {
            std::printf("%lu\n", e.xmap.window);
            return 0;
        }
    }
    return 1;
}

// Counts frames until `limit` of them or the given time, whichever comes first.
int CountFrames(Display* display, Window window, int limit, double until) {
    int base = 0, error = 0;
    if (!XDamageQueryExtension(display, &base, &error))
        Fail("the X server has no DAMAGE extension");
    const Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    int frames = 0;
    double last = 0;
    while (frames < limit && WaitForEvents(display, until)) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type != base + XDamageNotify)
            continue;
        const double t = Now();
        if (t - last > 0.010)
            ++frames;
        last = t;
    }
    XDamageDestroy(display, damage);
    return frames;
}

[[noreturn]] void Usage() {
    std::fprintf(stderr, "usage: quorvane_window_watch window-of PID [TIMEOUT]\n"
                         "       quorvane_window_watch frames WINDOW SECONDS\n"
                         "       quorvane_window_watch wait-frames WINDOW N TIMEOUT\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        Usage();
    const std::string command = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        Fail("cannot open the display");
    const auto number = [](const char* s) { return std::strtoul(s, nullptr, 0); };
    if (command == "window-of")
        return WindowOf(display, long(number(argv[2])), argc > 3 ? std::atof(argv[3]) : 60);
    if (argc < 4)
        Usage();
    const Window window = Window(number(argv[2]));
    if (command == "frames") {
        const double seconds = std::atof(argv[3]);
        if (!(seconds > 0))
            Usage();
        const int frames = CountFrames(display, window, INT32_MAX, Now() + seconds);
        std::printf("%.2f\n", frames / seconds);
        return 0;
    }
    if (command == "wait-frames" && argc > 4) {
        const int n = std::atoi(argv[3]);
        return CountFrames(display, window, n, Now() + std::atof(argv[4])) >= n ? 0 : 1;
    }
    Usage();
}

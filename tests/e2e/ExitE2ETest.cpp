// SPDX-License-Identifier: GPL-3.0-or-later
// The real program ends when asked, again and again: as a native Wayland client of weston, where
// one exit in a few dozen has been seen to hang in the toolkit's teardown, and on X11.
#include "Desktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int CloseSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Each run waits until the window is mapped (its first configure answered), asks it to end with
// one of the signals in turn, and gives it two seconds.
TEST(ExitE2E, UnderWestonEveryExitEndsWithZeroWithinTwoSeconds) {
    Xvfb x;
    Weston weston(x.Display());
    if (!weston.Started())
        GTEST_SKIP() << "weston could not start here:\n" << weston.Log();
    const std::string log = ArtefactDir() + "/exit-wayland-client.log";
    std::vector<std::string> env = weston.ClientEnvironment();
    env.insert(env.end(), {"QT_QPA_PLATFORM=wayland", "DISPLAY=", "WAYLAND_DEBUG=1",
                           "PULSE_SERVER=unix:/nonexistent"});
    constexpr int Runs = 30;
    Clock::duration slowest{};
    for (int run = 0; run < Runs; ++run) {
        const int signal = CloseSignals[run % 3];
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(logFd, 0);
        Process program({BinaryDir() + "/bin/quorvane"}, env, -1, logFd);
        close(logFd);
        const auto end = Clock::now() + 15s;
        while (ReadFile(log).find("ack_configure(") == std::string::npos && program.Running() &&
               Clock::now() < end)
            std::this_thread::sleep_for(20ms);
        ASSERT_NE(ReadFile(log).find("ack_configure("), std::string::npos)
            << "run " << run << ": no Wayland window; see " << log;
        // A moment in the loop, as a user's window would be.
        std::this_thread::sleep_for(100ms);
        const auto askedAt = Clock::now();
        program.Kill(signal);
        EXPECT_EQ(program.WaitExit(2s), std::optional<int>(0))
            << "run " << run << ", signal " << signal << "; see " << log;
        slowest = std::max(slowest, Clock::now() - askedAt);
    }
    std::printf("slowest of %d exits: %lld ms\n", Runs,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
}

// A terminal closing (SIGHUP) ends the program as its close button does, on X11 too.
TEST(ExitE2E, OnX11EachCloseSignalEndsWithZero) {
    Xvfb x;
    for (int signal : CloseSignals) {
        Process program(
            {BinaryDir() + "/bin/quorvane"},
            {"DISPLAY=" + x.Display(), "PULSE_SERVER=unix:/nonexistent", "QT_QPA_PLATFORM=xcb"});
        Screen screen(x.Display());
        ASSERT_NE(screen.FindWindow("Quorvane v2.9beta", 15s), 0u) << signal;
        program.Kill(signal);
        EXPECT_EQ(program.WaitExit(2s), std::optional<int>(0)) << signal;
    }
}

} // namespace
} // namespace e2e

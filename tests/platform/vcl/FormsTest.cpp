// SPDX-License-Identifier: GPL-3.0-or-later
// The end of the program: a teardown that hangs after the loop has ended cannot keep the
// process alive. Each case runs in a child process of its own, which makes its own application.
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Stands in for a library whose teardown never returns (the Wayland display waiting for its
// event thread): destroyed with the toolkit's application, it waits for good.
class HangingTeardown : public QObject {
public:
    using QObject::QObject;
    ~HangingTeardown() override {
        for (;;)
            pause();
    }
};

struct Ending {
    std::optional<int> status;    // the exit status, if the child ended within the wait
    Clock::duration afterClose{}; // from the window's closing to the end
};

// Runs a program whose main form closes as soon as the loop runs, with a teardown that hangs,
// bounded or not; waits up to wait for it to end after the close.
Ending RunClosingProgram(bool bounded, Clock::duration wait) {
    int closed[2];
    if (pipe(closed) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(closed[0]);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        char name[] = "quorvane";
        char* argv[] = {name, nullptr};
        int argc = 1;
        {
            TApplication application(argc, argv);
            application.Initialize();
            TForm* form = nullptr;
            application.CreateForm(form);
            new HangingTeardown(qApp);
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
                const char mark = 1;
                [[maybe_unused]] auto written = write(closed[1], &mark, 1);
            });
            QTimer::singleShot(0, form, [form] { form->close(); });
            application.Run();
            if (bounded)
                application.BoundTeardown(500ms);
        }
        _exit(3); // the teardown returned, which the stand-in never does
    }
    close(closed[1]);
    Ending ending;
    pollfd marked{closed[0], POLLIN, 0};
    char mark = 0;
    if (poll(&marked, 1, 10000) != 1 || read(closed[0], &mark, 1) != 1) {
        close(closed[0]);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return ending;
    }
    close(closed[0]);
    const auto closedAt = Clock::now();
    int status = 0;
    while (Clock::now() - closedAt < wait) {
        if (waitpid(child, &status, WNOHANG) == child) {
            ending.afterClose = Clock::now() - closedAt;
            ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return ending;
        }
        std::this_thread::sleep_for(5ms);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return ending;
}

TEST(Forms, BoundedTeardownEndsTheProcessWithZeroWithinTwoSecondsOfTheClose) {
    const Ending ending = RunClosingProgram(true, 3s);
    ASSERT_EQ(ending.status, std::optional<int>(0));
    EXPECT_LT(ending.afterClose, 2s);
    // Not before the bound: the teardown had its time.
    EXPECT_GE(ending.afterClose, 500ms);
}

// The stand-in really hangs: without the bound the process is still there well after.
TEST(Forms, UnboundedHangingTeardownKeepsTheProcess) {
    EXPECT_EQ(RunClosingProgram(false, 1500ms).status, std::nullopt);
}

} // namespace

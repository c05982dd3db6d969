// SPDX-License-Identifier: GPL-3.0-or-later
// The real program as a native Wayland client of weston, recording what a real sound server
// plays. Weston runs in an X window so that its seat has a real keyboard and its output can be
// photographed; the program itself never sees X.
#include "Desktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

// True once the text holds all the pieces, in that order.
bool HasInOrder(const std::string& text, const std::vector<std::string>& pieces) {
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        at = text.find(piece, at);
        if (at == std::string::npos)
            return false;
        at += piece.size();
    }
    return true;
}

std::string SourceOutputs(const PulseServer& pulse) {
    return Capture({"pactl", "list", "source-outputs"}, {"PULSE_SERVER=" + pulse.Address()});
}

TEST(WaylandE2E, NativeClientShowsTheTraceRecordsAndClosesWithZero) {
    Xvfb x;
    Weston weston(x.Display());
    if (!weston.Started())
        GTEST_SKIP() << "weston could not start here:\n" << weston.Log();
    Screen screen(x.Display());
    const unsigned long output = screen.FindWindow("Weston Compositor - screen0", 10s);
    ASSERT_NE(output, 0u) << "weston's output window did not appear";

    PulseServer pulse("/tmp/quorvane-wayland-e2e");
    Tone tone(pulse, 1000, 12000, 60);
    const std::string log = ArtefactDir() + "/wayland-client.log";
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(logFd, 0);
    std::vector<std::string> env = weston.ClientEnvironment();
    // No X display to fall back to: the window is a Wayland surface or nothing.
    env.insert(env.end(), {"QT_QPA_PLATFORM=wayland", "DISPLAY=", "WAYLAND_DEBUG=1",
                           "PULSE_SERVER=" + pulse.Address()});
    Process program({BinaryDir() + "/bin/quorvane"}, env, -1, logFd);
    close(logFd);

    // The protocol log shows the main window made an xdg toplevel with the program's title and
    // id, and its first configure answered.
    const std::vector<std::string> mapped = {"xdg_toplevel@", ".set_title(\"Quorvane v2.9beta\")",
                                             ".set_app_id(\"quorvane\")", "ack_configure("};
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (!HasInOrder(ReadFile(log), mapped) && program.Running() &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(HasInOrder(ReadFile(log), mapped)) << "no Wayland toplevel; see " << log;

    // Drawn on the output, so mapped, and so given the keyboard by the kiosk shell.
    const auto drawnBy = std::chrono::steady_clock::now() + 10s;
    while (TracePanelTop(screen.Grab(output)) < 0 && std::chrono::steady_clock::now() < drawnBy)
        std::this_thread::sleep_for(50ms);
    ASSERT_GE(TracePanelTop(screen.Grab(output)), 0) << "the window never showed on the output";

    // Clicks on weston's window reach the client under the pointer through weston's own seat.
    // The pointer, unlike the keyboard, needs no focus from the shell, which the kiosk shell
    // sometimes takes away again after the first frame. Click until the recording shows in the
    // server (Start while recording does nothing).
    const auto startedBy = std::chrono::steady_clock::now() + 10s;
    do {
        screen.Click(output, StartButtonMiddleX, Weston::Height - StartButtonMiddleFromBottom);
        for (int i = 0; i < 10 && SourceOutputs(pulse).find("Quorvane") == std::string::npos; ++i)
            std::this_thread::sleep_for(100ms);
    } while (SourceOutputs(pulse).find("Quorvane") == std::string::npos &&
             std::chrono::steady_clock::now() < startedBy);
    const QImage shot = WaitForPeak([&] { return screen.Grab(output); }, 93);
    shot.save(QString::fromStdString(ArtefactDir() + "/wayland.png"));
    EXPECT_EQ(PeakColumn(shot), 93);
    EXPECT_TRUE(HasLevelBar(shot));
    const std::string recording = SourceOutputs(pulse);
    EXPECT_NE(recording.find("application.name = \"Quorvane\""), std::string::npos) << recording;

    // The session ending: the window closes as by its close button, recording and all.
    program.Kill(SIGTERM);
    EXPECT_EQ(program.WaitExit(3s), std::optional<int>(0));
    EXPECT_EQ(SourceOutputs(pulse).find("Quorvane"), std::string::npos);
}

} // namespace
} // namespace e2e

// SPDX-License-Identifier: GPL-3.0-or-later
// The Mixer command of the real program opens the volume control on the page that lists the
// selected input: a stand-in pavucontrol first on PATH records the arguments it is given.
#include "Desktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

// The recorded line once one more has been written, or "" when none comes within the bound.
std::string NextLine(const std::string& path, std::size_t seen) {
    for (int i = 0; i < 100; ++i) {
        std::istringstream lines(ReadFile(path));
        std::vector<std::string> all;
        for (std::string line; std::getline(lines, line);)
            all.push_back(line);
        if (all.size() > seen)
            return all[seen];
        std::this_thread::sleep_for(50ms);
    }
    return "";
}

TEST(MixerE2E, OpensTheOutputDevicesPageForAMonitorAndTheInputDevicesPageOtherwise) {
    Xvfb x;
    const std::string dir = "/tmp/quorvane-mixer-e2e-" + std::to_string(::getpid());
    struct RemoveAtEnd {
        std::string dir;
        ~RemoveAtEnd() { std::filesystem::remove_all(dir); }
    } removeAtEnd{dir};
    PulseServer pulse(dir);
    // An input that is no monitor, after the test sink's monitor in the server's order.
    Capture({"pactl", "load-module", "module-null-source", "source_name=quorvane_microphone"},
            {"PULSE_SERVER=" + pulse.Address()});
    const std::string bin = dir + "/stand-in-bin";
    const std::string record = dir + "/mixer-started";
    std::filesystem::create_directories(bin);
    std::filesystem::remove(record);
    {
        std::ofstream script(bin + "/pavucontrol");
        script << "#!/bin/sh\necho \"$@\" >> " << record << "\n";
    }
    chmod((bin + "/pavucontrol").c_str(), 0755);
    const char* path = std::getenv("PATH");
    Process program({BinaryDir() + "/bin/quorvane"},
                    {"DISPLAY=" + x.Display(), "PULSE_SERVER=" + pulse.Address(),
                     "QT_QPA_PLATFORM=xcb", "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")});
    Screen screen(x.Display());
    const unsigned long window = screen.FindWindow("Quorvane v2.9beta", 15s);
    ASSERT_NE(window, 0u) << "the main window did not appear";
    screen.Focus(window);

    // At start the first input is selected: the test sink's monitor.
    screen.Keys({"alt+m"});
    EXPECT_EQ(NextLine(record, 0), "--tab=3");

    // A click opens the list (its middle, 22 rows above the window's bottom); Down and Return
    // choose the next input, the microphone.
    const int height = screen.Grab(window).height();
    screen.Click(window, 432 + 112, height - 22);
    std::this_thread::sleep_for(300ms);
    screen.Keys({"Down", "Return"});
    screen.Keys({"alt+m"});
    EXPECT_EQ(NextLine(record, 1), "--tab=4");

    program.Kill(SIGTERM);
    EXPECT_EQ(program.WaitExit(2s), std::optional<int>(0));
}

} // namespace
} // namespace e2e

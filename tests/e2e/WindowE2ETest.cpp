// SPDX-License-Identifier: GPL-3.0-or-later
// The real program in a real X window, recording what a real sound server plays: a PulseAudio
// daemon, and PipeWire with pipewire-pulse.
#include "Desktop.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace e2e {
namespace {

// Against each server: the start script's name.
class ServerWindowE2E : public ::testing::TestWithParam<const char*> {};

TEST_P(ServerWindowE2E, TracePeakLevelBarStopAndClose) {
    Xvfb x;
    PulseServer pulse("/tmp/quorvane-window-e2e", GetParam());
    Tone tone(pulse, 1000, 12000, 60);
    Process program({BinaryDir() + "/bin/quorvane"},
                    {"DISPLAY=" + x.Display(), "PULSE_SERVER=" + pulse.Address(),
                     "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=/tmp/quorvane-window-e2e"});
    Screen screen(x.Display());
    const unsigned long window = screen.FindWindow("Quorvane v2.9beta", 15s);
    ASSERT_NE(window, 0u) << "the main window did not appear";

    // The sink's monitor is the server's only source, so it is the selected entry.
    screen.Focus(window);
    screen.Keys({"alt+s"});
    QImage normal = WaitForPeak([&] { return screen.Grab(window); }, 93);
    normal.save(QString::fromStdString(ArtefactDir() + "/window-normal.png"));
    // 1 kHz is bin 93 (1000 / 10.7666), drawn in column 93 on the normal scale.
    EXPECT_EQ(PeakColumn(normal), 93);
    EXPECT_TRUE(HasLevelBar(normal));

    // Horizontal scale, fourth item: Logarithmic. Column 128 ln(93 * 10.7666 / 20) = 500.
    screen.Keys({"alt+h", "Down", "Down", "Down", "Return"});
    QImage logarithmic = WaitForPeak([&] { return screen.Grab(window); }, 500);
    logarithmic.save(QString::fromStdString(ArtefactDir() + "/window-logarithmic.png"));
    EXPECT_EQ(PeakColumn(logarithmic), 500);

    screen.Keys({"alt+p"});
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(program.Running());
    const auto closedAt = std::chrono::steady_clock::now();
    screen.RequestClose(window);
    EXPECT_EQ(program.WaitExit(1s), std::optional<int>(0));
    EXPECT_LT(std::chrono::steady_clock::now() - closedAt, 1s);
}

// The desktop entry's value of a key, or nothing.
std::string DesktopEntryValue(const std::string& key) {
    std::ifstream entry(SourceDir() + "/data/quorvane.desktop");
    for (std::string line; std::getline(entry, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

// Task bars and switchers show the program's own icon, and match the window to the installed
// entry by its class.
TEST(WindowE2E, WindowCarriesTheIconAndTheEntrysClass) {
    Xvfb x;
    Process program({BinaryDir() + "/bin/quorvane"},
                    {"DISPLAY=" + x.Display(), "PULSE_SERVER=unix:/nonexistent",
                     "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=/tmp/quorvane-window-e2e"});
    Screen screen(x.Display());
    const unsigned long window = screen.FindWindow("Quorvane v2.9beta", 15s);
    ASSERT_NE(window, 0u) << "the main window did not appear";

    std::vector<QImage> icons;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while ((icons = screen.Icons(window)).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    std::vector<int> sizes;
    for (const QImage& icon : icons) {
        sizes.push_back(icon.width());
        EXPECT_EQ(icon.width(), icon.height());
        // The icon's white face with its dark frame, not a placeholder.
        const int s = icon.width();
        EXPECT_EQ(icon.pixel(s / 2, s / 4), 0xFFFFFFFFu) << s;
        const QColor frame = QColor::fromRgba(icon.pixel(s / 2, s * 2 / 64));
        EXPECT_GT(frame.alpha(), 128) << s;
        EXPECT_LT(frame.lightness(), 128) << s;
    }
    for (int size : {16, 32, 48})
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), size), sizes.end()) << size;

    EXPECT_EQ(DesktopEntryValue("Icon"), "quorvane");
    EXPECT_EQ(screen.WindowClass(window), DesktopEntryValue("StartupWMClass"));
    EXPECT_FALSE(DesktopEntryValue("StartupWMClass").empty());
    screen.RequestClose(window);
    EXPECT_EQ(program.WaitExit(2s), std::optional<int>(0));
}

// "&Horizontal scale" and "&Help" share H: pressed again, it moves on to Help, whose first item
// opens the capabilities report. Both ways of pressing it again, with and without Alt.
TEST(WindowE2E, SharedAcceleratorPressedAgainOpensHelp) {
    Xvfb x;
    for (const char* again : {"h", "alt+h"}) {
        Process program(
            {BinaryDir() + "/bin/quorvane"},
            {"DISPLAY=" + x.Display(), "PULSE_SERVER=unix:/nonexistent", "QT_QPA_PLATFORM=xcb"});
        Screen screen(x.Display());
        const unsigned long window = screen.FindWindow("Quorvane v2.9beta", 15s);
        ASSERT_NE(window, 0u) << "the main window did not appear";
        screen.Focus(window);
        screen.Keys({"alt+h", again, "Return"});
        EXPECT_NE(screen.FindWindow("Audio device capabilities", 5s), 0u) << again;
        program.Kill(SIGTERM);
        EXPECT_EQ(program.WaitExit(2s), std::optional<int>(0)) << again;
    }
}

// QT_SCALE_FACTOR=2, as on a 192-dpi screen: the trace is drawn with the screen's own pixels,
// not at half resolution and doubled, and peaks in the same logical column.
TEST(WindowE2E, AtRatioTwoTheTraceIsDrawnWithDevicePixels) {
    Xvfb x(2560, 1600);
    PulseServer pulse("/tmp/quorvane-window-e2e-2x", "pulse-test-server");
    Tone tone(pulse, 1000, 12000, 60);
    Process program({BinaryDir() + "/bin/quorvane"},
                    {"DISPLAY=" + x.Display(), "PULSE_SERVER=" + pulse.Address(),
                     "QT_QPA_PLATFORM=xcb", "QT_SCALE_FACTOR=2",
                     "XDG_RUNTIME_DIR=/tmp/quorvane-window-e2e-2x"});
    Screen screen(x.Display());
    const unsigned long window = screen.FindWindow("Quorvane v2.9beta", 15s);
    ASSERT_NE(window, 0u) << "the main window did not appear";
    screen.Focus(window);
    screen.Keys({"alt+s"});
    const QImage shot = WaitForPeak([&] { return screen.Grab(window); }, 93, 2);
    shot.save(QString::fromStdString(ArtefactDir() + "/window-normal@2x.png"));
    EXPECT_EQ(PeakColumn(shot, 2), 93);

    // 2x2 blocks of the trace panel that hold ink: most are not uniform.
    const int top = TracePanelTop(shot, 2);
    ASSERT_GE(top, 0);
    int inked = 0, mixed = 0;
    for (int y = top; y + 1 < shot.height() - TracePanelBottomMargin * 2; y += 2)
        for (int x = TracePanelLeft * 2; x < (TracePanelLeft + TracePanelWidth) * 2; x += 2) {
            const int n = Ink(shot.pixel(x, y)) + Ink(shot.pixel(x + 1, y)) +
                          Ink(shot.pixel(x, y + 1)) + Ink(shot.pixel(x + 1, y + 1));
            inked += n > 0;
            mixed += n > 0 && n < 4;
        }
    std::printf("%d of %d inked 2x2 blocks of the trace not uniform\n", mixed, inked);
    EXPECT_GT(2 * mixed, inked);

    screen.Keys({"alt+p"});
    screen.RequestClose(window);
    EXPECT_EQ(program.WaitExit(2s), std::optional<int>(0));
}

// The highest row in columns [from, to) of the trace panel holding a pixel that `is` takes, or
// the panel's bottom where none does.
int HighestRow(const QImage& shot, int from, int to, const std::function<bool(QRgb)>& is) {
    const int top = TracePanelTop(shot);
    const int bottom = shot.height() - TracePanelBottomMargin;
    int highest = bottom;
    for (int x = from; x < to; ++x)
        for (int y = std::max(top, 0); y < highest; ++y)
            if (is(shot.pixel(TracePanelLeft + x, y)))
                highest = y;
    return highest;
}

// Ctrl+H holds the peaks: a 1 kHz tone that gives way to 3 kHz still shows at 1 kHz, in the held
// line's colour, far above where the live trace now lies.
TEST(WindowE2E, HeldLineKeepsAToneAfterItGivesWay) {
    Xvfb x;
    PulseServer pulse("/tmp/quorvane-window-e2e-hold", "pulse-test-server");
    auto tone = std::make_unique<Tone>(pulse, 1000, 12000, 60);
    Process program({BinaryDir() + "/bin/quorvane"},
                    {"DISPLAY=" + x.Display(), "PULSE_SERVER=" + pulse.Address(),
                     "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=/tmp/quorvane-window-e2e-hold"});
    Screen screen(x.Display());
    const unsigned long window = screen.FindWindow("Quorvane v2.9beta", 15s);
    ASSERT_NE(window, 0u) << "the main window did not appear";
    screen.Focus(window);
    screen.Keys({"alt+s"});
    ASSERT_EQ(PeakColumn(WaitForPeak([&] { return screen.Grab(window); }, 93)), 93);
    screen.Keys({"ctrl+h"});
    std::this_thread::sleep_for(500ms);
    tone = std::make_unique<Tone>(pulse, 3000, 12000, 60);

    // The live trace's ink, left of the legend that now names the held line in the corner: 3 kHz
    // is bin 279 (3000 / 10.7666 = 278.6), and 1 kHz has fallen to the floor.
    const auto ink = [](QRgb p) { return Ink(p); };
    const auto heldColour = [](QRgb p) { return (p & 0xFFFFFF) == 0x0072B2; }; // RGB(0, 114, 178)
    QImage shot;
    int live3k = 0, live1k = 0, held1k = 0;
    const auto end = std::chrono::steady_clock::now() + 10s;
    do {
        std::this_thread::sleep_for(100ms);
        shot = screen.Grab(window);
        live3k = HighestRow(shot, 270, 290, ink);
        live1k = HighestRow(shot, 88, 99, ink);
        held1k = HighestRow(shot, 88, 99, heldColour);
    } while (live3k >= live1k - 200 && std::chrono::steady_clock::now() < end);
    shot.save(QString::fromStdString(ArtefactDir() + "/window-peak-hold.png"));
    std::printf("rows from the top: 3 kHz live %d, 1 kHz live %d and held %d\n", live3k, live1k,
                held1k);
    EXPECT_LT(live3k, live1k - 200) << "the live trace peaks at 3 kHz";
    EXPECT_LT(held1k, live1k - 200) << "the held peak stands far above the live trace at 1 kHz";

    screen.Keys({"alt+p"});
    screen.RequestClose(window);
    EXPECT_EQ(program.WaitExit(2s), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerWindowE2E,
                         ::testing::Values("pulse-test-server", "pipewire-test-server"),
                         [](const auto& info) {
                             return std::string(info.param).rfind("pulse", 0) == 0 ? "PulseAudio"
                                                                                   : "PipeWire";
                         });

} // namespace
} // namespace e2e

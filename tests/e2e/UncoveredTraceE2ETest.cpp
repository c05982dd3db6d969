// SPDX-License-Identifier: GPL-3.0-or-later
// What covers the trace and goes away leaves no hole: the real program under a window manager,
// a steady tone, and tooltips, a menu and another program's window over the trace, with the X
// server's shared memory and without it.
#include "Desktop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

// The trace panel's pixels in a picture of the window; null when the panel cannot be found.
QImage TracePanel(const QImage& window) {
    const int top = TracePanelTop(window);
    if (top < 0)
        return {};
    return window.copy(TracePanelLeft, top, TracePanelWidth,
                       window.height() - TracePanelBottomMargin - top);
}

int DifferingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The panel once it has shown the same pixels in three pictures in a row, or nothing if it does
// not hold still within a few seconds.
std::optional<QImage> SteadyPanel(Screen& screen, unsigned long window) {
    QImage last;
    int same = 0;
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(150ms);
        const QImage now = TracePanel(screen.Grab(window));
        same = !now.isNull() && now == last ? same + 1 : 0;
        if (same == 2)
            return now;
        last = now;
    }
    return std::nullopt;
}

// The parameter: whether the X server offers MIT-SHM.
class UncoveredTraceE2E : public ::testing::TestWithParam<bool> {};

TEST_P(UncoveredTraceE2E, ShowsWhatItShowedBeforeTooltipsMenusAndWindowsCoveredIt) {
    const std::vector<std::string> extensions =
        GetParam() ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"};
    Xvfb x(1280, 1024, extensions);
    Openbox manager(x.Display(), Openbox::Placement::AsAsked);
    PulseServer pulse("/tmp/quorvane-uncovered-e2e");
    Tone tone(pulse, 1000, 12000, 60);
    Process program({BinaryDir() + "/bin/quorvane"},
                    {"DISPLAY=" + x.Display(), "PULSE_SERVER=" + pulse.Address(),
                     "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=/tmp/quorvane-uncovered-e2e"});
    Screen screen(x.Display());
    const unsigned long window = screen.FindWindow("Quorvane v2.9beta", 15s);
    ASSERT_NE(window, 0u) << "the main window did not appear";
    screen.PointerAway();
    screen.Focus(window);
    screen.Keys({"alt+s"});
    ASSERT_EQ(PeakColumn(WaitForPeak([&] { return screen.Grab(window); }, 93)), 93);
    const std::optional<QImage> before = SteadyPanel(screen, window);
    ASSERT_TRUE(before) << "the trace of a steady tone did not hold still";
    before->save(QString::fromStdString(ArtefactDir() + "/uncovered-before.png"));
    const int top = TracePanelTop(screen.Grab(window));
    const int height = before->height();

    // Each cover must hide some of the trace, or the test would prove nothing.
    const auto covering = [&](const char* what) {
        std::this_thread::sleep_for(400ms);
        const QImage covered = TracePanel(screen.Grab(window));
        EXPECT_GT(DifferingPixels(*before, covered), 0) << what << " covered nothing";
    };
    // The readout's tooltip, below the pointer: over the peak's top, its foot, the floor.
    const int points[][2] = {{70, 4}, {80, height - 60}, {300, height - 24}, {520, height - 30}};
    for (const auto& p : points) {
        screen.PointerTo(window, TracePanelLeft + p[0], top + p[1]);
        covering("a tooltip");
    }
    screen.PointerAway();
    // The vertical scale's menu drops over the left of the panel, the peak included.
    screen.Keys({"alt+v"});
    covering("the menu");
    screen.Keys({"Escape", "Escape"});
    const unsigned long other =
        screen.Cover(window, {TracePanelLeft + 40, top + 20, 300, height - 10});
    covering("another window");
    screen.Uncover(other);

    // Nothing redraws what was covered but the answer to its exposure: the tone's trace does
    // not change from one block to the next.
    std::optional<QImage> after;
    int differing = -1;
    for (int i = 0; i < 3 && differing != 0; ++i) {
        after = SteadyPanel(screen, window);
        ASSERT_TRUE(after) << "the trace did not hold still after the covers";
        differing = DifferingPixels(*before, *after);
    }
    after->save(QString::fromStdString(ArtefactDir() + "/uncovered-after.png"));
    EXPECT_EQ(differing, 0) << "pixels of the trace panel changed by covers that went away";

    screen.RequestClose(window);
    EXPECT_EQ(program.WaitExit(2s), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(SharedMemory, UncoveredTraceE2E, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "MitShm" : "NoMitShm"; });

} // namespace
} // namespace e2e

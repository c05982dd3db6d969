// SPDX-License-Identifier: GPL-3.0-or-later
// The real program opens wholly inside the screen's available area, frame included, on a laptop's
// and a desktop's screen at ratios 1, 1.5 and 2, under a window manager that honours the position
// a program asks for and under one that places windows itself. A panel along the bottom takes
// its height off the area, as a desktop's task bar does.
#include "Desktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace e2e {
namespace {

struct ScreenSize {
    int Width, Height;
};

constexpr int PanelHeight = 30;

class PlacementE2E : public ::testing::TestWithParam<Openbox::Placement> {};

TEST_P(PlacementE2E, WholeFrameInsideTheAvailableAreaAtEveryRatio) {
    const bool asAsked = GetParam() == Openbox::Placement::AsAsked;
    for (const ScreenSize size : {ScreenSize{1366, 768}, ScreenSize{1920, 1080}}) {
        Xvfb x(size.Width, size.Height);
        Openbox manager(x.Display(), GetParam());
        Screen screen(x.Display());
        screen.AddBottomPanel(PanelHeight);
        const Box area = screen.WorkArea();
        ASSERT_EQ(area.Height, size.Height - PanelHeight) << "the panel's strut is not kept";
        for (const char* ratio : {"1", "1.5", "2"}) {
            const std::string where =
                std::to_string(size.Width) + "x" + std::to_string(size.Height) + " at " + ratio;
            Process program({BinaryDir() + "/bin/quorvane"},
                            {"DISPLAY=" + x.Display(), "PULSE_SERVER=unix:/nonexistent",
                             "QT_QPA_PLATFORM=xcb", std::string("QT_SCALE_FACTOR=") + ratio});
            const unsigned long window = screen.FindWindow("Quorvane v2.9beta", 15s);
            ASSERT_NE(window, 0u) << where << ": the main window did not appear";
            const std::optional<Box> frame = screen.SettledFrameGeometry(window, 5s);
            ASSERT_TRUE(frame) << where << ": never framed";
            std::printf("%s: frame %dx%d+%d+%d in %dx%d+%d+%d\n", where.c_str(), frame->Width,
                        frame->Height, frame->Left, frame->Top, area.Width, area.Height, area.Left,
                        area.Top);
            EXPECT_TRUE(area.Contains(*frame)) << where;
            // Where the design's window fits, it opens where the design puts it.
            if (asAsked && std::string(ratio) == "1") {
                EXPECT_EQ(frame->Left, 208) << where;
                EXPECT_EQ(frame->Top, 119) << where;
            }
            program.Kill(SIGTERM);
            EXPECT_EQ(program.WaitExit(2s), std::optional<int>(0)) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PlacementE2E,
                         ::testing::Values(Openbox::Placement::AsAsked, Openbox::Placement::Itself),
                         [](const auto& info) {
                             return info.param == Openbox::Placement::AsAsked ? "HonoursPosition"
                                                                              : "PlacesItself";
                         });

} // namespace
} // namespace e2e

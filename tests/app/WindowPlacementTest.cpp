// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window opens on screens of every size, and the bottom row of a narrow window.
#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

#include <ostream>

namespace placement {

// Prints a Rect as width x height + left + top, so a failed EXPECT_EQ on placements shows readable
// values.
std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.Width << "x" << r.Height << "+" << r.Left << "+" << r.Top;
}

// Prints a Point as +left+top, the same form as a Rect's position.
std::ostream& operator<<(std::ostream& out, const Point& p) {
    return out << "+" << p.Left << "+" << p.Top;
}

namespace {

// With zero margins the placement itself must fit the area, as nothing is added around it.
constexpr Margins NoFrame{0, 0, 0, 0};
// A title bar and thin borders, as a window manager frames it.
constexpr Margins Framed{1, 20, 1, 5};

// Expected values follow from the framed size: at 960x540 the design's frame is 1+760+1 = 762
// wide, so 208+762 = 970 overshoots and left becomes 960-762 = 198; 540+20+5 = 565 overshoots too,
// so the height becomes 540-25 = 515 at top 0.
TEST(WindowPlacement, FitToArea) {
    // The design's window: 760 x 519 below a 21-pixel menu bar.
    constexpr Placement design{208, 119, 760, 540};
    // Each case gives the wanted placement, the frame around it, the work area and the placement
    // expected back.
    const struct {
        const char* name;
        Placement wanted;
        Margins frame;
        Rect area;
        Placement placed;
    } cases[] = {
        {"fits: the design position kept", design, Framed, {0, 0, 1920, 1080}, design},
        {"fits on a small screen too", design, Framed, {0, 0, 1366, 768}, design},
        {"no frame, ratio 2 on 1920x1080: moved up and left",
         design,
         NoFrame,
         {0, 0, 960, 540},
         {200, 0, 760, 540}},
        {"framed, ratio 2 on 1920x1080: moved in and made shorter",
         design,
         Framed,
         {0, 0, 960, 540},
         {198, 0, 760, 515}},
        {"ratio 1.5 on 1366x768: moved up, made shorter",
         design,
         Framed,
         {0, 0, 910, 512},
         {148, 0, 760, 487}},
        {"ratio 2 on 1366x768: narrower and shorter, at the corner",
         design,
         Framed,
         {0, 0, 683, 384},
         {0, 0, 681, 359}},
        {"a panel above: the area's top, not the screen's",
         design,
         Framed,
         {0, 30, 960, 510},
         {198, 30, 760, 485}},
        {"off the left and top edges: moved in, size kept",
         {-50, -10, 760, 540},
         Framed,
         {0, 0, 1920, 1080},
         {0, 0, 760, 540}},
        {"an area on a second screen",
         {1900, 119, 760, 540},
         Framed,
         {1920, 0, 1920, 1080},
         {1920, 119, 760, 540}},
        {"smaller than the minimum: the minimum, at the area's corner",
         design,
         Framed,
         {0, 0, 500, 100},
         {0, 0, 655, 150}},
    };
    // The minimum client size is 655 x 150; the last case shows it wins over the area, so the
    // result can exceed a tiny area.
    for (const auto& c : cases)
        EXPECT_EQ(FitToArea(c.wanted, c.frame, c.area, 655, 150), c.placed) << c.name;
}

// Sweeps positions and widths over one area and checks that the framed window stays inside on all
// four sides.
TEST(WindowPlacement, WhatFitsIsKeptAndWhatIsPlacedLiesInsideTheArea) {
    // Every placement whose frame fits stays inside: left, top, right and bottom.
    const Rect area{10, 20, 900, 500};
    // Steps of 37 from -100 to 1100 cross both the area's left edge at 10 and its right edge at
    // 910.
    for (int left = -100; left <= 1100; left += 37)
        for (int width : {300, 655, 760, 898, 899, 2000}) {
            const Placement placed = FitToArea({left, 119, width, 540}, Framed, area, 655, 150);
            // Left is the frame's outer edge, so the right edge adds both borders to the client
            // width.
            const int right = placed.Left + Framed.Left + placed.Width + Framed.Right;
            const int bottom = placed.Top + Framed.Top + placed.Height + Framed.Bottom;
            EXPECT_GE(placed.Left, area.Left) << left << " " << width;
            EXPECT_LE(right, area.Left + area.Width) << left << " " << width;
            EXPECT_GE(placed.Top, area.Top);
            EXPECT_LE(bottom, area.Top + area.Height);
            // The kept-position check applies only when the wanted frame, borders included, lies
            // wholly inside the area.
            if (left >= area.Left && left + width + 2 <= area.Left + area.Width) {
                EXPECT_EQ(placed.Left, left) << "a position that fits is kept";
            }
        }
}

// From 760 upwards the design row is used; below it all three values drop one for one, e.g. 681 is
// 79 less and gives 601, 146, 161. Below 655 the values stay at 655's: 575, 120, 135.
TEST(WindowPlacement, BottomRowGivesWayOnlyBelowTheDesignWidth) {
    const struct {
        int width;
        BottomRow row;
    } cases[] = {
        {1920, {680, 225, 240}}, {760, {680, 225, 240}}, {759, {679, 224, 239}},
        {681, {601, 146, 161}},  {655, {575, 120, 135}}, {400, {575, 120, 135}},
    };
    for (const auto& c : cases) {
        const BottomRow row = BottomRowAt(c.width);
        EXPECT_EQ(row.ButtonsLeft, c.row.ButtonsLeft) << c.width;
        EXPECT_EQ(row.ListWidth, c.row.ListWidth) << c.width;
        EXPECT_EQ(row.NoteMaxWidth, c.row.NoteMaxWidth) << c.width;
    }
    // At the minimum width the buttons end where the design's do, 7 pixels short of the edge.
    EXPECT_EQ(BottomRowAt(MinimumClientWidth).ButtonsLeft + 73, MinimumClientWidth - 7);
}

// The spectrogram, 766 x 472 with a frame, beside the design's main window (768 x 565 framed).
TEST(WindowPlacement, SecondWindowBesideTheMain) {
    // The main window's framed rectangle; the second window is 766 x 472.
    constexpr Rect main{208, 119, 768, 565};
    const struct {
        const char* name;
        Rect main;
        Rect area;
        Point placed;
    } cases[] = {
        {"to the right on a wide screen", main, {0, 0, 1920, 1080}, {976, 119}},
        {"to the right, moved up to stay on the screen",
         {208, 800, 768, 565},
         {0, 0, 1920, 1200},
         {976, 728}},
        {"below on a tall narrow screen", main, {0, 0, 1080, 1920}, {208, 684}},
        {"left of a main window moved right", {1100, 50, 768, 565}, {0, 0, 1920, 1080}, {334, 50}},
        {"above a main window at the bottom", {100, 600, 768, 565}, {0, 0, 1000, 1200}, {100, 128}},
        {"nowhere beside it on a small screen: the top-right corner",
         main,
         {0, 0, 1366, 768},
         {600, 0}},
        {"a work area that starts below a panel", main, {0, 40, 1920, 1040}, {976, 119}},
        {"a second screen to the left",
         {-1800, 100, 768, 565},
         {-1920, 0, 1920, 1080},
         {-1032, 100}},
    };
    // Worked expectations: right is 208+768 = 976, below is 119+565 = 684, left is 1100-766 = 334,
    // above is 600-472 = 128. Moved up is 1200-472 = 728, and the small-screen corner is 1366-766
    // = 600.
    for (const auto& c : cases)
        EXPECT_EQ(Beside(c.main, 766, 472, c.area), c.placed) << c.name;
}

} // namespace
} // namespace placement

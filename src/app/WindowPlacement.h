// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main window opens, how small it may be made, where the bottom row stands in a
// window narrower than the design, and where a second window opens beside the main one: pure
// rules beside the layout rule, so tests call them without a window. All in logical pixels.
#pragma once

namespace placement {

constexpr int DesignClientWidth = 760;
constexpr int DesignClientHeight = 519;
constexpr int DesignLeft = 208; // the window's top-left corner, frame included
constexpr int DesignTop = 119;

// The bottom row's device list and the bandwidth note beside it, at the design size.
constexpr int DesignListLeft = 432;
constexpr int DesignListWidth = 225;
constexpr int DesignNoteWidth = 179;

// The smallest client area: below this height the layout rule leaves the trace panel no row
// (the frequency scale, hung from the panel's bottom, would climb over it); below this width
// the device list would be narrower than NarrowestList.
constexpr int NarrowestList = 120;
constexpr int MinimumClientWidth = DesignClientWidth - (DesignListWidth - NarrowestList);
constexpr int MinimumClientHeight = 129;

struct Rect {
    int Left, Top, Width, Height;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Margins {
    int Left, Top, Right, Bottom;
};

// The window as placed: its frame's top-left corner, and its size inside the frame.
using Placement = Rect;

// Keeps wanted where its frame lies wholly inside area; otherwise moves it in, and where it is
// larger than the area sizes it down to it, never below minimum (then it starts at the area's
// top-left corner). Each axis on its own.
Placement FitToArea(const Placement& wanted, const Margins& frame, const Rect& area,
                    int minimumWidth, int minimumHeight);

// Where a second window, `width` x `height` with its frame, opens beside the main window's frame
// `main` within area: its frame's top-left corner. To the right of the main window, else below
// it, else to its left, else above it, each side moved along the main window's edge as far as
// it must to stay in the area; where no side has room, at the area's top-right corner, over it.
struct Point {
    int Left, Top;
    friend bool operator==(const Point&, const Point&) = default;
};
Point Beside(const Rect& main, int width, int height, const Rect& area);

// The right half of the bottom row at client width W. From the design width up it stands where
// the design has it; narrower, the buttons keep their distance to the right edge and the device
// list and the bandwidth note give way, so every control stays whole and none overlaps another.
struct BottomRow {
    int ButtonsLeft;  // StartButton and StopButton
    int ListWidth;    // DeviceSelectCombo, left edge unchanged
    int NoteMaxWidth; // BandwidthLabel, left edge unchanged: its text is shortened past this
};
BottomRow BottomRowAt(int W);

} // namespace placement

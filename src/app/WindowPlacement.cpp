// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowPlacement.h"

#include <algorithm>

namespace placement {

namespace {

// One axis: start and length of the window inside the frame's before and after.
void Fit(int& start, int& length, int before, int after, int areaStart, int areaLength,
         int minimum) {
    const int room = areaLength - before - after;
    if (length > room)
        length = std::max(minimum, room);
    const int lastStart = areaStart + areaLength - (before + length + after);
    start = std::max(areaStart, std::min(start, lastStart));
}

constexpr int DesignButtonsLeft = 680;
// The note shares the Start button's rows; it ends this far short of the buttons.
constexpr int NoteGap = 8;

} // namespace

Placement FitToArea(const Placement& wanted, const Margins& frame, const Rect& area,
                    int minimumWidth, int minimumHeight) {
    Placement placed = wanted;
    Fit(placed.Left, placed.Width, frame.Left, frame.Right, area.Left, area.Width, minimumWidth);
    Fit(placed.Top, placed.Height, frame.Top, frame.Bottom, area.Top, area.Height, minimumHeight);
    return placed;
}

Point Beside(const Rect& main, int width, int height, const Rect& area) {
    const int areaRight = area.Left + area.Width, areaBottom = area.Top + area.Height;
    // Slides a start along one axis so that the window stays in the area where it can.
    auto along = [](int start, int length, int areaStart, int areaEnd) {
        return std::max(areaStart, std::min(start, areaEnd - length));
    };
    const Point sides[] = {
        {main.Left + main.Width, along(main.Top, height, area.Top, areaBottom)},
        {along(main.Left, width, area.Left, areaRight), main.Top + main.Height},
        {main.Left - width, along(main.Top, height, area.Top, areaBottom)},
        {along(main.Left, width, area.Left, areaRight), main.Top - height},
    };
    for (const Point& p : sides)
        if (p.Left >= area.Left && p.Top >= area.Top && p.Left + width <= areaRight &&
            p.Top + height <= areaBottom)
            return p;
    return {std::max(area.Left, areaRight - width), area.Top};
}

BottomRow BottomRowAt(int W) {
    const int narrower = std::clamp(DesignClientWidth - W, 0, DesignListWidth - NarrowestList);
    const int buttonsLeft = DesignButtonsLeft - narrower;
    return {buttonsLeft, DesignListWidth - narrower, buttonsLeft - NoteGap - DesignListLeft};
}

} // namespace placement

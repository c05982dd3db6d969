// SPDX-License-Identifier: GPL-3.0-or-later
// The trace with the lines of its memory: the reference, the average and the held peaks, drawn
// slice by slice with the trace in colours of their own, each slice's live poly-line last so
// that the live trace stays on top. With no line on, it paints exactly what DrawTrace paints.
#pragma once

#include "platform/vcl/ExtCtrls.h"
#include "platform/windef.h"

#include <cstdint>

// Display values per bin of each line, as the trace's own; null where a line is off.
struct TraceMemoryLines {
    const std::int32_t* Hold = nullptr;
    const std::int32_t* Average = nullptr;
    const std::int32_t* Reference = nullptr;
};

// Neither the trace's black nor its clipping red, apart from one another also for the common
// kinds of colour blindness, and each at least 3:1 against the white panel.
constexpr COLORREF HoldLineColour = RGB(0, 114, 178);      // blue
constexpr COLORREF AverageLineColour = RGB(0, 150, 110);   // bluish green
constexpr COLORREF ReferenceLineColour = RGB(200, 110, 0); // orange

// DrawTrace with the memory's lines beneath the live trace, from the bottom: reference, average,
// hold. Each line runs through its own bins' points as the trace does, from its first point.
void DrawTraceWithMemory(TPanel& panel, const std::int32_t* DisplayValues, bool Clipping,
                         std::int32_t HScale, std::int32_t PixelDivisor,
                         const TraceMemoryLines& lines);

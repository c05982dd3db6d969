// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum trace: one poly-line of 2048 points painted straight onto the trace panel, 64
// bins at a time, each slice erasing exactly the columns it is about to draw.
#pragma once

#include "format/AudioFormat.h"
#include "platform/gdi/gdi.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/windef.h"

#include <cstdint>

constexpr int TraceBins = BinCount; // one point per bin
constexpr int TraceSlicePoints = 64;
constexpr int TraceSlices = TraceBins / TraceSlicePoints;
// Display units per pixel row: the window's PixelDivisor, which never changes, and the command
// line's picture of the trace.
constexpr std::int32_t TracePixelDivisor = 32;

// Column of bin k: k / HScale for HScale 1, 2 or 3; for -1, 128 ln(f / 20 Hz), bins 0..2 at 0.
// HScale is one of those four codes.
std::int32_t TraceColumn(std::int32_t k, std::int32_t HScale);

// The bins that column x of the trace stands for under HScale: every bin drawn in it (one, or
// two or three when compressed, up to three and more in the logarithmic scale's low columns);
// in a column that no bin falls in (the logarithmic scale's gaps), the two bins whose segment
// crosses it. False left of column 0 and right of the last bin's column.
struct BinRange {
    std::int32_t First;
    std::int32_t Last;
};
bool TraceColumnBins(std::int32_t x, std::int32_t HScale, BinRange& bins);

// Row of display value v on a panel H pixels high: (H - 1) - v / PixelDivisor, unclamped.
inline std::int32_t TraceRow(std::int32_t v, std::int32_t H, std::int32_t PixelDivisor) {
    return (H - 1) - v / PixelDivisor;
}

// One slice: the 64 points of bins s .. s + 63 and the rectangle erased before drawing them.
struct TraceSlice {
    POINT Points[TraceSlicePoints];
    RECT Erase;
};

// Slice number `slice` (0 .. 31) of a block.
void TraceSliceGeometry(const std::int32_t* DisplayValues, int slice, std::int32_t HScale,
                        std::int32_t PixelDivisor, std::int32_t H, TraceSlice& out);

// How many bins, from bin 0, DrawTrace reads on a panel `width` columns wide: whole slices, up to
// the first that starts at or right of its edge. Values beyond them need not be worked out.
int TraceBinsDrawn(std::int32_t HScale, std::int32_t width);

// While a block clips its trace is red: the red pen, selected into dc (the pen it replaced in
// kept); null, and nothing selected, while it does not.
HPEN SelectClippingPen(HDC dc, bool Clipping, HGDIOBJ& kept);
// Paints the block on the panel: black, or red while the block clips.
void DrawTrace(TPanel& panel, const std::int32_t* DisplayValues, bool Clipping, std::int32_t HScale,
               std::int32_t PixelDivisor);

// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/TraceMemoryLines.h"

#include "display/Trace.h"
#include "platform/gdi/gdi.h"

namespace {

// A memory line being drawn: its values, its pen and where its last slice ended.
struct LineState {
    const std::int32_t* Values;
    COLORREF Colour;
    HPEN Pen = nullptr;
    POINT Last{0, 0};
};

// Slice n of a memory line, in the live slice's columns at the line's own rows; returns the pen
// it replaced.
HGDIOBJ DrawLineSlice(HDC dc, LineState& line, const TraceSlice& slice, int n, std::int32_t H,
                      std::int32_t PixelDivisor) {
    POINT points[TraceSlicePoints];
    for (int i = 0; i < TraceSlicePoints; ++i)
        points[i] = POINT{slice.Points[i].x,
                          TraceRow(line.Values[n * TraceSlicePoints + i], H, PixelDivisor)};
    const HGDIOBJ before = SelectObject(dc, line.Pen);
    const POINT from = n == 0 ? points[0] : line.Last;
    MoveToEx(dc, from.x, from.y, nullptr);
    PolylineTo(dc, points, TraceSlicePoints);
    line.Last = points[TraceSlicePoints - 1];
    return before;
}

} // namespace

void DrawTraceWithMemory(TPanel& panel, const std::int32_t* DisplayValues, bool Clipping,
                         std::int32_t HScale, std::int32_t PixelDivisor,
                         const TraceMemoryLines& lines) {
    LineState memory[] = {{lines.Reference, ReferenceLineColour},
                          {lines.Average, AverageLineColour},
                          {lines.Hold, HoldLineColour}};
    HDC dc = GetDC(panel.Handle());
    const std::int32_t H = panel.height();
    MoveToEx(dc, 0, H - 1, nullptr);
    // The live trace's pen, black or red while the block clips, as DrawTrace has it.
    HGDIOBJ keptPen = nullptr;
    HPEN redPen = SelectClippingPen(dc, Clipping, keptPen);
    bool anyLine = false;
    for (LineState& line : memory) {
        if (line.Values) {
            line.Pen = CreatePen(PS_SOLID, 0, line.Colour);
            anyLine = true;
        }
    }
    HGDIOBJ livePen = redPen ? redPen : GetStockObject(BLACK_PEN);
    auto* white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    POINT live{0, H - 1};
    TraceSlice slice;
    const std::int32_t W = panel.width();
    for (int n = 0; n < TraceSlices; ++n) {
        TraceSliceGeometry(DisplayValues, n, HScale, PixelDivisor, H, slice);
        FillRect(dc, &slice.Erase, white);
        for (LineState& line : memory) {
            if (!line.Values)
                continue;
            const HGDIOBJ before = DrawLineSlice(dc, line, slice, n, H, PixelDivisor);
            if (!keptPen)
                keptPen = before;
        }
        if (anyLine) {
            SelectObject(dc, livePen);
            MoveToEx(dc, live.x, live.y, nullptr);
        }
        PolylineTo(dc, slice.Points, TraceSlicePoints);
        live = slice.Points[TraceSlicePoints - 1];
        // As in DrawTrace: nothing more can show once a slice starts right of the panel.
        if (slice.Points[0].x >= W)
            break;
    }
    if (keptPen)
        SelectObject(dc, keptPen);
    for (const LineState& line : memory)
        if (line.Pen)
            DeleteObject(line.Pen);
    if (redPen)
        DeleteObject(redPen);
    ReleaseDC(panel.Handle(), dc);
}

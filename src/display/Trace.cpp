// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/Trace.h"

#include "dsp/ScaleCodes.h"
#include "platform/gdi/gdi.h"

#include <array>
#include <cmath>

namespace {

std::int32_t LogColumn(std::int32_t k) {
    if (k < 3)
        return 0;
    // 0.05 = 1 / 20 Hz.
    return std::int32_t(128.0 * std::log(double(k) * BinHertz * 0.05));
}

// The logarithmic columns of every bin, worked out once: a logarithm per bin per block is the
// dearest part of the trace's geometry.
const std::array<std::int32_t, TraceBins>& LogColumns() {
    static const auto columns = [] {
        std::array<std::int32_t, TraceBins> c{};
        for (std::int32_t k = 0; k < TraceBins; ++k)
            c[std::size_t(k)] = LogColumn(k);
        return c;
    }();
    return columns;
}

} // namespace

std::int32_t TraceColumn(std::int32_t k, std::int32_t HScale) {
    if (IsLogarithmicFrequency(HScale))
        return k >= 0 && k < TraceBins ? LogColumns()[std::size_t(k)] : LogColumn(k);
    return k / HScale;
}

bool TraceColumnBins(std::int32_t x, std::int32_t HScale, BinRange& bins) {
    // Columns never fall as the bin rises, under every scale.
    if (x < 0 || x > TraceColumn(TraceBins - 1, HScale))
        return false;
    std::int32_t low = 0, high = TraceBins - 1; // the first bin at or right of x
    while (low < high) {
        const std::int32_t mid = (low + high) / 2;
        if (TraceColumn(mid, HScale) < x)
            low = mid + 1;
        else
            high = mid;
    }
    if (TraceColumn(low, HScale) > x) {
        bins = {low - 1, low};
        return true;
    }
    std::int32_t last = low;
    while (last + 1 < TraceBins && TraceColumn(last + 1, HScale) == x)
        ++last;
    bins = {low, last};
    return true;
}

void TraceSliceGeometry(const std::int32_t* DisplayValues, int slice, std::int32_t HScale,
                        std::int32_t PixelDivisor, std::int32_t H, TraceSlice& out) {
    const int s = slice * TraceSlicePoints;
    if (IsLogarithmicFrequency(HScale)) {
        const auto& columns = LogColumns();
        for (int i = 0; i < TraceSlicePoints; ++i)
            out.Points[i] =
                POINT{columns[std::size_t(s + i)], TraceRow(DisplayValues[s + i], H, PixelDivisor)};
    } else {
        for (int i = 0; i < TraceSlicePoints; ++i)
            out.Points[i] =
                POINT{(s + i) / HScale, TraceRow(DisplayValues[s + i], H, PixelDivisor)};
    }
    // Right edge one past the last point's column plus one, so that column is cleared too.
    out.Erase = RECT{out.Points[0].x, 0, out.Points[TraceSlicePoints - 1].x + 2, H};
}

int TraceBinsDrawn(std::int32_t HScale, std::int32_t width) {
    for (int n = 0; n < TraceSlices; ++n)
        if (TraceColumn(n * TraceSlicePoints, HScale) >= width)
            return (n + 1) * TraceSlicePoints;
    return TraceBins;
}

HPEN SelectClippingPen(HDC dc, bool Clipping, HGDIOBJ& kept) {
    if (!Clipping)
        return nullptr;
    HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
    kept = SelectObject(dc, red);
    return red;
}

void DrawTrace(TPanel& panel, const std::int32_t* DisplayValues, bool Clipping, std::int32_t HScale,
               std::int32_t PixelDivisor) {
    HDC dc = GetDC(panel.Handle());
    const std::int32_t H = panel.height();
    MoveToEx(dc, 0, H - 1, nullptr);
    HGDIOBJ keptPen = nullptr;
    HPEN redPen = SelectClippingPen(dc, Clipping, keptPen);
    auto* white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    TraceSlice slice;
    const std::int32_t W = panel.width();
    for (int n = 0; n < TraceSlices; ++n) {
        TraceSliceGeometry(DisplayValues, n, HScale, PixelDivisor, H, slice);
        FillRect(dc, &slice.Erase, white);
        PolylineTo(dc, slice.Points, TraceSlicePoints);
        // Columns only grow with the bin: once a slice starts right of the panel, every later
        // line starts and ends there, and nothing more of the trace can show.
        if (slice.Points[0].x >= W)
            break;
    }
    if (redPen) {
        SelectObject(dc, keptPen);
        DeleteObject(redPen);
    }
    ReleaseDC(panel.Handle(), dc);
}

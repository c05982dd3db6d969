// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/ScaleMarks.h"

#include "platform/gdi/gdi.h"

#include <cstdio>

std::string FormatLabel(const char* format, int value) {
    char text[16];
    // snprintf cuts a longer result to 15 characters and always ends it with a terminator, so the
    // copy into the string never reads past the buffer.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void PaintScale(TBitmap& bitmap, int width, int height, UINT textAlign,
                const std::vector<ScaleMark>& marks) {
    TCanvas& canvas = *bitmap.Canvas();
    canvas.FillRect(TRect{0, 0, width, height});
    bitmap.SetMonochrome(true);
    SetTextAlign(canvas.Handle(), textAlign);
    for (const ScaleMark& mark : marks) {
        if (mark.HasTick) {
            canvas.MoveTo(mark.From.x, mark.From.y);
            // The header describes the tick as running up to but not including To.
            canvas.LineTo(mark.To.x, mark.To.y);
        }
        if (!mark.Label.empty())
            canvas.TextOut(mark.At.x, mark.At.y, mark.Label);
    }
}

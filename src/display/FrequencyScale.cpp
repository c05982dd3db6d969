// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/FrequencyScale.h"

#include "dsp/ScaleCodes.h"
#include "format/AudioFormat.h"
#include "platform/gdi/gdi.h"

#include <cmath>

namespace {

constexpr double BinsPerHertz = double(FrameSamples) / SampleRate;

} // namespace

// On the logarithmic scale a column is 128 times the natural log of f / 20, which is exact because
// f is a multiple of 100. 1000 Hz gives 128 * ln 50, about 500, and anything up to 50 Hz goes to
// column 0. On a linear scale f becomes bins, divided by HScale.
std::int32_t FrequencyColumn(std::int32_t f, std::int32_t HScale) {
    if (IsLogarithmicFrequency(HScale))
        return f <= 50 ? 0 : std::int32_t(128.0 * std::log(double(f / 20)));
    return std::int32_t(f * BinsPerHertz / HScale);
}

FrequencyMark FrequencyMarkAt(std::int32_t f, std::int32_t HScale) {
    FrequencyMark mark;
    if (IsLogarithmicFrequency(HScale)) {
        // There is a tick every 100 Hz below 5 kHz, then only at whole kHz. Every tick on this
        // scale is long.
        mark.Tick = f < 5000 || f % 1000 == 0;
        mark.Long = mark.Tick;
        if (f == 100 || f == 200 || f == 500)
            mark.Label = FormatLabel("%iHz", f);
        else if (f == 1000 || f == 2000 || f == 3000 || f == 5000 || f == 7000 || f == 10000 ||
                 f == 15000 || f == 22000)
            mark.Label = FormatLabel("%ikHz", f / 1000);
    } else {
        mark.Tick = true;
        mark.Long = f % 1000 == 0;
        // Under HScale 3 only even kHz are labelled; odd kHz keep their long tick without text.
        if (mark.Long && !(HScale == 3 && f % 2000 == 1000))
            mark.Label = FormatLabel("%ikHz", f / 1000);
    }
    return mark;
}

std::vector<ScaleMark> FrequencyScaleMarks(std::int32_t HScale, std::int32_t x0) {
    std::vector<ScaleMark> marks;
    // Each 100 Hz step gives an entry, tick or not. A tick hangs from row 2 to row 8 when long, or
    // to row 5, and its label starts at row 10.
    for (std::int32_t f = 0; f <= LastMarkedFrequency; f += MarkedFrequencyStep) {
        const LONG X = x0 + FrequencyColumn(f, HScale);
        const FrequencyMark at = FrequencyMarkAt(f, HScale);
        ScaleMark mark;
        mark.From = POINT{X, 2};
        mark.At = POINT{X, 10};
        mark.HasTick = at.Tick;
        if (at.Tick)
            mark.To = POINT{X, at.Long ? 8 : 5};
        mark.Label = at.Label;
        marks.push_back(mark);
    }
    return marks;
}

void DrawFrequencyScale(TImage& image, std::int32_t HScale, std::int32_t x0) {
    image.Canvas();
    TBitmap& bitmap = *image.Bitmap();
    // The width comes from the bitmap and the height from the control.
    PaintScale(bitmap, bitmap.Width(), image.height(), TA_CENTER | TA_TOP,
               FrequencyScaleMarks(HScale, x0));
    image.Changed();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/AmplitudeScale.h"

#include "dsp/ScaleCodes.h"
#include "platform/gdi/gdi.h"

std::vector<ScaleMark> AmplitudeScaleMarks(std::int32_t VScale, std::int32_t PixelDivisor,
                                           std::int32_t W, std::int32_t H) {
    std::vector<ScaleMark> marks;
    // A magnification of zero or less has no axis.
    if (IsLinear(VScale) && VScale > 0) {
        // There are 33 marks, 0k to 32k, and each multiple of 4096 gets the longer tick that
        // reaches W - 8. With VScale 2 and PixelDivisor 128, off 4096 gives h = 4096 * 2 / 128 / 2
        // = 32 rows above the bottom row.
        for (std::int32_t off = 0; off <= 32768; off += 1024) {
            const std::int32_t h = (off * VScale / PixelDivisor) / 2;
            const std::int32_t y = H - 1 - h;
            ScaleMark mark;
            mark.HasTick = true;
            mark.From = POINT{W - 2, y};
            mark.To = POINT{off % 4096 == 0 ? W - 8 : W - 5, y};
            mark.Label = FormatLabel("%ik", off / 1024);
            mark.At = POINT{W - 10, H - 8 - h};
            marks.push_back(mark);
        }
    } else if (IsLogarithmic(VScale)) {
        // 0 dB sits zeroDb rows above the bottom row. The unit label goes 16 rows below the 0 dB
        // label.
        const double zeroDb = 16384.0 / PixelDivisor; // rows from the bottom row to 0 dB
        ScaleMark unit;
        unit.Label = "dBFS";
        unit.At = POINT{W - 8, LONG((H + 8) - zeroDb)};
        marks.push_back(unit);
        // d falls linearly to 0 at off == VScale, so -VScale dB lies on the bottom row. VScale 70
        // gives eight marks, 0 to -70.
        for (std::int32_t off = 0; off <= VScale; off += 10) {
            const double d = zeroDb * (1.0 - double(off) / VScale);
            const auto y = LONG((H - 1) - d);
            ScaleMark mark;
            mark.HasTick = true;
            mark.From = POINT{W - 2, y};
            mark.To = POINT{W - 6, y};
            mark.Label = FormatLabel("%i", -off);
            mark.At = POINT{W - 8, LONG((H - 8) - d)};
            marks.push_back(mark);
        }
    }
    // The square-root scale and linear magnifications of zero or less return an empty list.
    return marks;
}

void DrawAmplitudeScale(TImage& image, std::int32_t VScale, std::int32_t PixelDivisor) {
    const std::int32_t W = image.width();
    const std::int32_t H = image.height();
    image.Canvas();
    PaintScale(*image.Bitmap(), W, H, TA_RIGHT | TA_TOP,
               AmplitudeScaleMarks(VScale, PixelDivisor, W, H));
    image.Changed();
}

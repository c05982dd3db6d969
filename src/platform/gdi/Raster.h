// Pixel-exact drawing into 32-bit images: the lines and fills behind every device context.
// Coordinates are logical pixels; an image with a device pixel ratio above 1 is drawn at its
// own finer resolution, each logical pixel covering the device pixels from DeviceEdge(v) to
// DeviceEdge(v + 1). At ratio 1 the two coincide.
#pragma once

#include "platform/windef.h"

#include <QImage>
#include <cstdint>

namespace gdi {

// The pixels of a 32-bit image, looked up once for a run of drawing calls.
struct RasterTarget {
    QRgb* bits = nullptr;
    std::int64_t stride = 0; // pixels per row
    int width = 0;
    int height = 0;
    double ratio = 1; // device pixels per logical pixel

    static RasterTarget Of(QImage& image);
};

// The first device pixel of logical pixel v: floor(v * ratio + 0.5).
std::int64_t DeviceEdge(std::int64_t v, double ratio);

// A point in a target's device pixels.
struct DevicePoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// A one-pixel line from a to b that leaves out b's pixel, cut at the image's edges however
// far outside they lie. Step i along the longer axis puts the shorter one at the nearest
// pixel, halves going away from a. On a finer image the line stays one device pixel thin: along
// its longer axis it covers exactly the device pixels of the logical ones it covers at ratio 1,
// across it runs through the device pixel holding each end's logical centre. Answers the
// device pixel left out at b; given `from`, the line starts there rather than at a's device
// pixel, so that the lines of a poly-line meet wherever it turns.
DevicePoint RasterLine(const RasterTarget& target, POINT a, POINT b, QRgb colour,
                       const DevicePoint* from = nullptr);
inline void RasterLine(QImage& image, POINT a, POINT b, QRgb colour) {
    RasterLine(RasterTarget::Of(image), a, b, colour);
}

// Fills left <= x < right, top <= y < bottom, cut at the image's edges; on a finer image the
// device pixels from DeviceEdge(left) to DeviceEdge(right), likewise down.
void RasterFill(const RasterTarget& target, const RECT& rect, QRgb colour);
inline void RasterFill(QImage& image, const RECT& rect, QRgb colour) {
    RasterFill(RasterTarget::Of(image), rect, colour);
}

} // namespace gdi

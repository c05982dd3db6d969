// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel-exact drawing into 32-bit images: the lines and fills behind every device context.
// Coordinates are logical pixels; an image with a device pixel ratio above 1 is drawn at its
// own finer resolution, each logical pixel covering the device pixels from DeviceEdge(v) to
// DeviceEdge(v + 1). At ratio 1 the two coincide.
#pragma once

#include "platform/windef.h"

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace gdi {

// Which rows of each device column may hold a colour other than the ground, the colour the
// whole image was last filled with. A fill of the ground colour then needs to touch only those
// rows: the trace erases its whole panel every block but has drawn on a few rows of each column.
// Every change to the image must go through the raster calls given the map, or the map resets.
class InkMap {
public:
    // The whole image, width by height device pixels, is `ground` now.
    void Reset(int width, int height, QRgb ground);
    QRgb Ground() const { return ground; }
    int Width() const { return int(columns.size()); }
    int Height() const { return height; }
    // Rows top <= y < bottom, in one colour.
    struct Run {
        std::int32_t top;
        std::int32_t bottom;
        QRgb colour;
    };
    // A column known run by run: what the trace's erase-then-draw leaves in every column it
    // crosses, with each line drawn with it a run of its own, needs no comparing to tell what
    // changed.
    static constexpr int MostRuns = 4;
    // Rows top <= y < bottom of column x may hold ink; none when top >= bottom. A solid column
    // holds exactly its runs, each over those painted before it, and the ground elsewhere.
    struct Extent {
        std::int32_t top;
        std::int32_t bottom;
        bool solid = true;
        std::int32_t runs = 0;
        Run run[MostRuns] = {};

        bool Empty() const { return top >= bottom; }
        // Nothing in the column (of that height) now.
        void Clear(std::int32_t height) {
            top = height;
            bottom = 0;
            solid = true;
            runs = 0;
        }
        // Rows a .. b (inclusive, either order) hold `colour` now. Inline: every line's pixel
        // or run of pixels comes here.
        void Paint(std::int32_t a, std::int32_t b, QRgb colour) {
            const std::int32_t from = std::min(a, b), to = std::max(a, b) + 1;
            if (Empty() || (from <= top && to >= bottom)) {
                top = from;
                bottom = to;
                solid = true;
                runs = 1;
                run[0] = Run{from, to, colour};
                return;
            }
            top = std::min(top, from);
            bottom = std::max(bottom, to);
            if (!solid)
                return;
            // The last run still, if the rows join or overlap it in its colour: a line goes on
            // down or up the column.
            Run& last = run[runs - 1];
            if (last.colour == colour && from <= last.bottom && to >= last.top) {
                last.top = std::min(last.top, from);
                last.bottom = std::max(last.bottom, to);
            } else if (runs < MostRuns) {
                run[runs++] = Run{from, to, colour};
            } else {
                solid = false;
            }
        }
        // Rows from <= y < to hold the ground now.
        void Erase(std::int32_t from, std::int32_t to);
        // Of a solid column: the colour of row y.
        QRgb ColourAt(std::int32_t y, QRgb ground) const {
            for (int i = runs - 1; i >= 0; --i)
                if (y >= run[i].top && y < run[i].bottom)
                    return run[i].colour;
            return ground;
        }
        // Of two solid states of a column: rows from .. to (half-open, empty where none) that
        // hold every row whose colour differs between them; more only where a change lies
        // under a later run.
        static std::pair<int, int> Change(const Extent& was, const Extent& is);
    };
    Extent& Column(int x) { return columns[std::size_t(x)]; }
    const Extent& Column(int x) const { return columns[std::size_t(x)]; }
    const std::vector<Extent>& Columns() const { return columns; }
    // Rows top .. bottom of columns left .. right (half-open) may now hold ink, of any colours.
    void Mark(int left, int top, int right, int bottom);

private:
    QRgb ground = 0;
    int height = 0;
    std::vector<Extent> columns;
};

// The device pixels a run of drawing calls changed, as one bounding box (half-open).
struct DeviceBox {
    std::int64_t left = INT64_MAX;
    std::int64_t top = INT64_MAX;
    std::int64_t right = INT64_MIN;
    std::int64_t bottom = INT64_MIN;

    bool Empty() const { return left >= right || top >= bottom; }
    void Extend(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    }
    QRect Rect() const {
        return Empty() ? QRect() : QRect(int(left), int(top), int(right - left), int(bottom - top));
    }
};

// What a context changed on its target since it was got, as a few rectangles: enough to repaint
// a tall peak and the low floor beside it apart, few enough to stay cheap to hand to the window.
class ChangedArea {
public:
    static constexpr int Capacity = 8;
    void Add(const QRect& rect);
    int Count() const { return count; }
    const QRect& operator[](int i) const { return rects[i]; }
    void Clear() { count = last = 0; }

private:
    QRect rects[Capacity];
    int count = 0;
    int last = 0; // the rectangle last added to
};

// What the window was last handed of an image kept with an ink map: the map's extents then, and
// the pixels of the columns that were not solid. A run of calls that erases a line and draws it
// again where it was touches many pixels but changes few, and only those few are copied to the
// screen. Outside both extents a pixel was and is the ground; where a column was and is solid,
// the runs' ends alone tell what changed; elsewhere the pixels within the extents are compared.
class ShownImage {
public:
    // Whether it follows this image and map; when it does not, Take() them whole.
    bool Follows(const QImage& image, const InkMap& ink) const;
    // The image and map as now shown. Keeps its storage when the size stays.
    void Take(const QImage& image, const InkMap& ink);
    // Adds to `out` the pixels of the columns of `box` (device pixels, holding every pixel a run
    // of calls changed in those columns) that differ from what was shown, joined left to right
    // into rectangles, and takes them and the columns' extents as shown. Call once for each part
    // of the run's columns: the boxes hold every column whose ink changed.
    void Compare(const QImage& image, const InkMap& ink, const QRect& box, ChangedArea& out);

private:
    QImage pixels;
    QRgb ground = 0;
    std::vector<InkMap::Extent> columns;
};

// The pixels of a 32-bit image, looked up once for a run of drawing calls.
struct RasterTarget {
    QRgb* bits = nullptr;
    std::int64_t stride = 0; // pixels per row
    int width = 0;
    int height = 0;
    double ratio = 1; // device pixels per logical pixel
    // Optional: the image's ink, kept up to date by every call; and where the calls' changes
    // are gathered.
    InkMap* ink = nullptr;
    DeviceBox* changed = nullptr;

    // The ink map is taken only if it has the image's size.
    static RasterTarget Of(QImage& image, InkMap* ink = nullptr, DeviceBox* changed = nullptr);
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

// At ratio 1, where a line's device ends are its logical ones and joining changes nothing: the
// lines from `from` through each point in turn, as RasterLine draws them one by one but without
// its cost per call. Answers whether any line was drawn (a point other than the one before).
bool RasterPolyline(const RasterTarget& target, POINT from, const POINT* points, std::size_t count,
                    QRgb colour);

// Fills left <= x < right, top <= y < bottom, cut at the image's edges; on a finer image the
// device pixels from DeviceEdge(left) to DeviceEdge(right), likewise down. With an ink map, a fill
// of its ground colour writes only the rows that may hold ink; a fill of the whole image makes
// its colour the ground.
void RasterFill(const RasterTarget& target, const RECT& rect, QRgb colour);
inline void RasterFill(QImage& image, const RECT& rect, QRgb colour) {
    RasterFill(RasterTarget::Of(image), rect, colour);
}

} // namespace gdi

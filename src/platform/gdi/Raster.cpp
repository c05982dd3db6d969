// SPDX-License-Identifier: GPL-3.0-or-later
// The raster calls of Raster.h. One file though long: the line walk, the poly-line, the fill and
// the ink map share the clipping and device-edge helpers at the top, and a change to one rule
// has to be read against the others. The line walks and the fill are longer than most functions
// here: each keeps its cases (steep or shallow, tracked or not, inside or cut at the edges) in one
// place so that they are read against one another, and splitting them would pass the walk's state
// through calls on the hottest path of a block.
#include "platform/gdi/Raster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>

namespace gdi {
namespace {

// Products of a coordinate span and a pixel count can pass 64 bits for far-out points.
using Wide = __int128;

Wide CeilDiv(Wide p, Wide q) { // q > 0
    Wide d = p / q;
    if (p % q != 0 && p > 0)
        ++d;
    return d;
}

// Narrows [lo, hi] to the offsets t for which start + step * t lies in [0, size).
bool LimitAxis(std::int64_t start, int step, std::int64_t size, std::int64_t& lo,
               std::int64_t& hi) {
    if (step > 0) {
        lo = std::max(lo, -start);
        hi = std::min(hi, size - 1 - start);
    } else {
        lo = std::max(lo, start - (size - 1));
        hi = std::min(hi, start);
    }
    return lo <= hi;
}

// The walk of a line once clipped: from pixel (x, y) at p, `count` pixels, one step along the
// major axis each, one more along the minor one when the remainder overflows. Tracking, it also
// marks each pixel's column in the ink map and gathers the changed box.
struct LineWalk {
    QRgb* p;
    std::int64_t x, y, count;
    std::int64_t rem, twoN, twoK;
    std::int64_t majorDelta, minorDelta; // in pixels of the image
    int majorX, majorY, minorX, minorY;  // the same steps as coordinates
};

// Rows from a to b (either order) of column x hold the colour now.
inline void MarkRun(InkMap& ink, std::int64_t x, std::int64_t a, std::int64_t b, QRgb colour) {
    ink.Column(int(x)).Paint(std::int32_t(a), std::int32_t(b), colour);
}

template <bool Track> void Walk(const RasterTarget& target, LineWalk w, QRgb colour) {
    const std::int64_t x0 = w.x, y0 = w.y;
    InkMap* const ink = Track ? target.ink : nullptr;
    if (Track && ink && w.majorX == 0) {
        // Steep: the pixels of each column are one run of rows, marked once it ends.
        std::int64_t runStart = w.y;
        for (std::int64_t i = 1;; ++i) {
            *w.p = colour;
            if (i == w.count)
                break;
            w.p += w.majorDelta;
            w.y += w.majorY;
            w.rem += w.twoK;
            if (w.rem >= w.twoN) {
                w.rem -= w.twoN;
                w.p += w.minorDelta;
                MarkRun(*ink, w.x, runStart, w.y - w.majorY, colour);
                w.x += w.minorX;
                runStart = w.y;
            }
        }
        MarkRun(*ink, w.x, runStart, w.y, colour);
    } else {
        // Advances only between pixels, so the pointer never leaves the image.
        for (std::int64_t i = 1;; ++i) {
            *w.p = colour;
            if (ink)
                MarkRun(*ink, w.x, w.y, w.y, colour);
            if (i == w.count)
                break;
            w.p += w.majorDelta;
            if constexpr (Track) {
                w.x += w.majorX;
                w.y += w.majorY;
            }
            w.rem += w.twoK;
            if (w.rem >= w.twoN) {
                w.rem -= w.twoN;
                w.p += w.minorDelta;
                if constexpr (Track) {
                    w.x += w.minorX;
                    w.y += w.minorY;
                }
            }
        }
    }
    if (Track && target.changed)
        target.changed->Extend(std::min(x0, w.x), std::min(y0, w.y), std::max(x0, w.x) + 1,
                               std::max(y0, w.y) + 1);
}

// The line rule in device pixels; scaled coordinates can pass 32 bits.
void DeviceLine(const RasterTarget& target, std::int64_t ax, std::int64_t ay, std::int64_t bx,
                std::int64_t by, QRgb colour) {
    // Every pixel lies in the box of the two ends: a line wholly beyond one edge costs nothing.
    // The trace runs far past the panel's right edge on the narrower scales.
    if ((ax >= target.width && bx >= target.width) ||
        (ay >= target.height && by >= target.height) || (ax < 0 && bx < 0) || (ay < 0 && by < 0))
        return;
    const std::int64_t dx = bx - ax;
    const std::int64_t dy = by - ay;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    // Major axis: n steps of one pixel; minor axis: offset m(i) = floor((2 i k + n) / 2n).
    const std::int64_t n = xMajor ? std::llabs(dx) : std::llabs(dy);
    const std::int64_t k = xMajor ? std::llabs(dy) : std::llabs(dx);
    if (n == 0 || !target.bits)
        return;
    const std::int64_t major0 = xMajor ? ax : ay;
    const std::int64_t minor0 = xMajor ? ay : ax;
    const int majorStep = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const int minorStep = (xMajor ? dy : dx) >= 0 ? 1 : -1;
    const std::int64_t majorSize = xMajor ? target.width : target.height;
    const std::int64_t minorSize = xMajor ? target.height : target.width;

    std::int64_t first = 0, last = n - 1;
    const std::int64_t twoN = 2 * n, twoK = 2 * k;
    std::int64_t m = 0, rem = n;
    // A line with both ends on the image, as most of the trace's are, needs no cutting.
    const bool inside = ax >= 0 && ax < target.width && bx >= 0 && bx < target.width && ay >= 0 &&
                        ay < target.height && by >= 0 && by < target.height;
    if (!inside) {
        std::int64_t mLo = 0, mHi = k;
        if (!LimitAxis(major0, majorStep, majorSize, first, last) ||
            !LimitAxis(minor0, minorStep, minorSize, mLo, mHi))
            return;
        // Only a minor-axis edge that the line crosses costs divisions. m(i) >= mLo  <=>
        // i >= ceil((2n mLo - n) / 2k);  m(i) <= mHi  <=>  i < (2n (mHi+1) - n) / 2k.
        if (mLo > 0)
            first = std::max<std::int64_t>(
                first, std::int64_t(CeilDiv(Wide(2) * n * mLo - n, Wide(2) * k)));
        if (mHi < k)
            last = std::min<std::int64_t>(
                last, std::int64_t(CeilDiv(Wide(2) * n * (mHi + 1) - n, Wide(2) * k) - 1));
        if (first > last)
            return;
    }
    if (first > 0) {
        const Wide start = Wide(2) * first * k + n;
        m = std::int64_t(start / twoN);
        rem = std::int64_t(start % twoN);
    }
    const std::int64_t x = xMajor ? major0 + majorStep * first : minor0 + minorStep * m;
    const std::int64_t y = xMajor ? minor0 + minorStep * m : major0 + majorStep * first;
    LineWalk walk;
    walk.p = target.bits + y * target.stride + x;
    walk.x = x;
    walk.y = y;
    walk.count = last - first + 1;
    walk.rem = rem;
    walk.twoN = twoN;
    walk.twoK = twoK;
    walk.majorDelta = xMajor ? majorStep : majorStep * target.stride;
    walk.minorDelta = xMajor ? minorStep * target.stride : minorStep;
    walk.majorX = xMajor ? majorStep : 0;
    walk.majorY = xMajor ? 0 : majorStep;
    walk.minorX = xMajor ? 0 : minorStep;
    walk.minorY = xMajor ? minorStep : 0;
    if (target.ink || target.changed)
        Walk<true>(target, walk, colour);
    else
        Walk<false>(target, walk, colour);
}

} // namespace

std::int64_t DeviceEdge(std::int64_t v, double ratio) {
    // Ratio 1 is the common case and needs no rounding, which costs a library call per edge.
    if (ratio == 1)
        return v;
    return std::int64_t(std::floor(double(v) * ratio + 0.5));
}

RasterTarget RasterTarget::Of(QImage& image, InkMap* ink, DeviceBox* changed) {
    RasterTarget t;
    if (image.isNull() || image.depth() != 32)
        return t;
    t.bits = reinterpret_cast<QRgb*>(image.bits());
    t.stride = image.bytesPerLine() / std::int64_t(sizeof(QRgb));
    t.width = image.width();
    t.height = image.height();
    t.ratio = image.devicePixelRatio();
    if (ink && ink->Width() == t.width && ink->Height() == t.height)
        t.ink = ink;
    t.changed = changed;
    return t;
}

bool ShownImage::Follows(const QImage& image, const InkMap& ink) const {
    return !pixels.isNull() && pixels.size() == image.size() &&
           pixels.devicePixelRatio() == image.devicePixelRatio() && ground == ink.Ground() &&
           ink.Width() == image.width() && ink.Height() == image.height() &&
           columns.size() == ink.Columns().size();
}

void ShownImage::Take(const QImage& image, const InkMap& ink) {
    if (!image.isNull() && pixels.size() == image.size() && pixels.format() == image.format() &&
        pixels.bytesPerLine() == image.bytesPerLine()) {
        std::memcpy(pixels.bits(), image.constBits(), std::size_t(image.sizeInBytes()));
        pixels.setDevicePixelRatio(image.devicePixelRatio());
    } else {
        pixels = image.copy();
    }
    ground = ink.Ground();
    columns.assign(ink.Columns().begin(), ink.Columns().end());
}

namespace {

// The rows that differ between two runs in the same place of a column's order, as one span.
std::pair<int, int> RunChange(const InkMap::Run* was, const InkMap::Run* is) {
    if (!was && !is)
        return {0, 0};
    if (!was)
        return {is->top, is->bottom};
    if (!is || was->colour != is->colour || was->top >= is->bottom || is->top >= was->bottom)
        return is ? std::pair{std::min(was->top, is->top), std::max(was->bottom, is->bottom)}
                  : std::pair{was->top, was->bottom};
    // Overlapping runs of one colour: only their ends differ.
    const int top =
        was->top != is->top ? std::min(was->top, is->top) : std::min(was->bottom, is->bottom);
    const int bottom =
        was->bottom != is->bottom ? std::max(was->bottom, is->bottom) : std::max(was->top, is->top);
    return {top, bottom};
}

// InkMap::Extent::Change, here where the comparing of every column can have it inline.
inline std::pair<int, int> RunsChange(const InkMap::Extent& was, const InkMap::Extent& is) {
    // One run a side, as the trace alone leaves its columns.
    if (was.runs <= 1 && is.runs <= 1) {
        const auto change =
            RunChange(was.runs ? &was.run[0] : nullptr, is.runs ? &is.run[0] : nullptr);
        return change.first < change.second ? change : std::pair{0, 0};
    }
    // A row whose colour differs lies in a run that differs from the one in its place on the
    // other side: above both, the same runs cover it alike. Runs that agree, as the lines of a
    // trace that did not move, cost nothing.
    int top = INT32_MAX, bottom = INT32_MIN;
    const int n = std::max(was.runs, is.runs);
    for (int i = 0; i < n; ++i) {
        const InkMap::Run* a = i < was.runs ? &was.run[i] : nullptr;
        const InkMap::Run* b = i < is.runs ? &is.run[i] : nullptr;
        if (a && b && a->top == b->top && a->bottom == b->bottom && a->colour == b->colour)
            continue;
        const auto [from, to] = RunChange(a, b);
        if (from < to) {
            top = std::min(top, from);
            bottom = std::max(bottom, to);
        }
    }
    return top < bottom ? std::pair{top, bottom} : std::pair{0, 0};
}

} // namespace

std::pair<int, int> InkMap::Extent::Change(const Extent& was, const Extent& is) {
    return RunsChange(was, is);
}

namespace {

// Gathers column changes left to right into rectangles for a ChangedArea, by the same rule as
// its own joining but at the cost of a comparison per column.
class ColumnSweep {
public:
    explicit ColumnSweep(ChangedArea& out) : out(out) {}
    ~ColumnSweep() { Flush(); }
    void Add(int x, int t, int b) {
        if (right > left) {
            const int nt = std::min(top, t), nb = std::max(bottom, b);
            const std::int64_t joined = std::int64_t(x + 1 - left) * (nb - nt);
            const std::int64_t apart = std::int64_t(right - left) * (bottom - top) + (b - t);
            if (x == right && joined - apart <= std::max<std::int64_t>(1024, apart / 4)) {
                right = x + 1;
                top = nt;
                bottom = nb;
                return;
            }
            Flush();
        }
        left = x;
        right = x + 1;
        top = t;
        bottom = b;
    }

private:
    void Flush() {
        if (right > left)
            out.Add(QRect(left, top, right - left, bottom - top));
        right = left;
    }
    ChangedArea& out;
    int left = 0, right = 0, top = 0, bottom = 0;
};

} // namespace

void ShownImage::Compare(const QImage& image, const InkMap& ink, const QRect& box,
                         ChangedArea& out) {
    const QRect area = box & image.rect();
    const auto stride = std::size_t(image.bytesPerLine()) / sizeof(QRgb);
    const auto* now = reinterpret_cast<const QRgb*>(image.constBits());
    auto* shown = reinterpret_cast<QRgb*>(pixels.bits());
    // The changed columns left to right, joined as they come while joining wastes little.
    ColumnSweep sweep(out);
    for (int x = area.left(); x <= area.right(); ++x) {
        InkMap::Extent& was = columns[std::size_t(x)];
        const InkMap::Extent& is = ink.Column(x);
        int top = INT_MAX, bottom = 0;
        if (was.solid && is.solid) {
            std::tie(top, bottom) = RunsChange(was, is);
        } else {
            // Pixels are kept only for columns shown unsolid, within their extents; elsewhere
            // what was shown follows from the extents. Only the box's rows can differ, but of a
            // column that was solid every row of the extents is taken, the kept pixels being
            // stale.
            int from = std::min(was.top, is.top);
            int to = std::max(was.bottom, is.bottom);
            if (!was.solid) {
                from = std::max(from, area.top());
                to = std::min(to, area.bottom() + 1);
            }
            for (int y = from; y < to; ++y) {
                const std::size_t at = std::size_t(y) * stride + std::size_t(x);
                const QRgb old = y < was.top || y >= was.bottom ? ground
                                 : was.solid                    ? was.ColourAt(y, ground)
                                                                : shown[at];
                if (!is.solid && y >= is.top && y < is.bottom)
                    shown[at] = now[at];
                if (old != now[at]) {
                    top = std::min(top, y);
                    bottom = y + 1;
                }
            }
        }
        if (top < bottom)
            sweep.Add(x, top, bottom);
        // Taken as shown column by column: a column whose ink changed lies in a box.
        was = is;
    }
}

void ChangedArea::Add(const QRect& rect) {
    if (rect.isEmpty())
        return;
    auto area = [](const QRect& r) { return std::int64_t(r.width()) * r.height(); };
    auto waste = [&](int i) { return area(rects[i].united(rect)) - area(rects[i]) - area(rect); };
    // Join the rectangle that the union wastes least on, when that waste is small against the
    // two (or when there is no room left); otherwise keep it apart.
    auto small = [&](int i, std::int64_t w) {
        return w <= std::max<std::int64_t>(1024, (area(rects[i]) + area(rect)) / 4);
    };
    // Columns come left to right: the rectangle joined last is the usual choice, tried first.
    if (last < count && small(last, waste(last))) {
        rects[last] = rects[last].united(rect);
        return;
    }
    int best = -1;
    std::int64_t bestWaste = INT64_MAX;
    for (int i = 0; i < count; ++i) {
        const std::int64_t w = waste(i);
        if (w < bestWaste) {
            bestWaste = w;
            best = i;
        }
    }
    if (best >= 0 && (count == Capacity || small(best, bestWaste))) {
        rects[best] = rects[best].united(rect);
        last = best;
        return;
    }
    last = count;
    rects[count++] = rect;
}

DevicePoint RasterLine(const RasterTarget& target, POINT a, POINT b, QRgb colour,
                       const DevicePoint* from) {
    if (target.ratio == 1) {
        const DevicePoint start = from ? *from : DevicePoint{a.x, a.y};
        DeviceLine(target, start.x, start.y, b.x, b.y, colour);
        return {b.x, b.y};
    }
    const std::int64_t dx = std::int64_t(b.x) - a.x;
    const std::int64_t dy = std::int64_t(b.y) - a.y;
    const double r = target.ratio;
    // Along the longer axis from the near edge of a's device pixels to that of b's; across it,
    // the device pixel under the logical pixel's centre.
    auto along = [r](std::int64_t v, std::int64_t step) {
        return step >= 0 ? DeviceEdge(v, r) : DeviceEdge(v + 1, r) - 1;
    };
    auto across = [r](std::int64_t v) { return std::int64_t(std::floor((double(v) + 0.5) * r)); };
    DevicePoint start, end;
    if (std::llabs(dx) >= std::llabs(dy)) {
        start = {along(a.x, dx), across(a.y)};
        end = {along(b.x, dx), across(b.y)};
    } else {
        start = {across(a.x), along(a.y, dy)};
        end = {across(b.x), along(b.y, dy)};
    }
    if (from)
        start = *from;
    DeviceLine(target, start.x, start.y, end.x, end.y, colour);
    return end;
}

namespace {

// A steep line whose runs down a column are this many rows or more is drawn a run at a time;
// shorter runs go a pixel at a time, where working out a run's length costs more than it saves.
constexpr int LongRunRows = 8;

// The line rule for a line with both ends on the image at ratio 1: no cutting, no walk to set
// up; most of the trace's lines are one or a few pixels long.
template <bool Track>
inline void InsideLine(const RasterTarget& target, POINT a, POINT b, QRgb colour) {
    const int dx = b.x - a.x, dy = b.y - a.y;
    const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    QRgb* p = target.bits + a.y * target.stride + a.x;
    int x = a.x, y = a.y;
    if (adx >= ady) {
        const int sx = dx > 0 ? 1 : -1, sy = dy >= 0 ? 1 : -1;
        const std::int64_t rowStep = sy * target.stride;
        const int twoN = 2 * adx, twoK = 2 * ady;
        int rem = adx;
        for (int i = 0; i < adx; ++i) {
            *p = colour;
            if constexpr (Track)
                MarkRun(*target.ink, x, y, y, colour);
            p += sx;
            x += sx;
            rem += twoK;
            if (rem >= twoN) {
                rem -= twoN;
                p += rowStep;
                y += sy;
            }
        }
    } else {
        const int sx = dx >= 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
        const std::int64_t rowStep = sy * target.stride;
        const int twoN = 2 * ady, twoK = 2 * adx;
        int rem = ady;
        if (ady < LongRunRows * adx) {
            // Short runs: a pixel at a time.
            int runStart = y;
            for (int i = 0; i < ady; ++i) {
                *p = colour;
                p += rowStep;
                y += sy;
                rem += twoK;
                if (rem >= twoN) {
                    rem -= twoN;
                    p += sx;
                    if constexpr (Track)
                        MarkRun(*target.ink, x, runStart, y - sy, colour);
                    x += sx;
                    runStart = y;
                }
            }
            // The loop stepped once past the last pixel drawn, which lies one row back.
            if constexpr (Track) {
                if (y != runStart)
                    MarkRun(*target.ink, x, runStart, y - sy, colour);
            }
            return;
        }
        // Long runs, as the noise of a dB scale draws: a column at a time, its run of rows
        // ending where the remainder first overflows.
        for (int left = ady; left > 0;) {
            const int rows = twoK == 0 ? left : std::min(left, (twoN - rem + twoK - 1) / twoK);
            for (int i = 0; i < rows; ++i, p += rowStep)
                *p = colour;
            if constexpr (Track)
                MarkRun(*target.ink, x, y, y + (rows - 1) * sy, colour);
            y += rows * sy;
            left -= rows;
            rem += rows * twoK;
            if (rem >= twoN) {
                rem -= twoN;
                p += sx;
                x += sx;
            }
        }
    }
}

} // namespace

bool RasterPolyline(const RasterTarget& target, POINT from, const POINT* points, std::size_t count,
                    QRgb colour) {
    // One unsigned comparison per axis: a negative coordinate wraps to a large value.
    auto inside = [&target](POINT p) {
        return unsigned(p.x) < unsigned(target.width) && unsigned(p.y) < unsigned(target.height);
    };
    bool drawn = false;
    // The box of the lines drawn here, ends included: a little more than they change.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    const POINT start = from;
    bool fromInside = target.bits && inside(from);
    for (std::size_t i = 0; i < count; ++i) {
        const POINT to = points[i];
        if (to.x == from.x && to.y == from.y)
            continue;
        const bool toInside = target.bits && inside(to);
        if (fromInside && toInside) {
            const int adx = std::abs(to.x - from.x), ady = std::abs(to.y - from.y);
            if (adx <= 1 && ady <= 1) {
                // One step: the line is its first pixel, as along most of the floor.
                target.bits[from.y * target.stride + from.x] = colour;
                if (target.ink)
                    MarkRun(*target.ink, from.x, from.y, from.y, colour);
            } else if (target.ink) {
                InsideLine<true>(target, from, to, colour);
            } else {
                InsideLine<false>(target, from, to, colour);
            }
        } else {
            DeviceLine(target, from.x, from.y, to.x, to.y, colour);
        }
        // Every point on the image is taken in, so the start of each line drawn here, the end
        // of the one before or the poly-line's start (taken in below), is too.
        if (toInside) {
            left = std::min(left, to.x);
            right = std::max(right, to.x);
            top = std::min(top, to.y);
            bottom = std::max(bottom, to.y);
        }
        drawn = true;
        from = to;
        fromInside = toInside;
    }
    if (target.changed && left <= right) {
        if (target.bits && inside(start)) {
            left = std::min(left, start.x);
            right = std::max(right, start.x);
            top = std::min(top, start.y);
            bottom = std::max(bottom, start.y);
        }
        target.changed->Extend(left, top, right + 1, bottom + 1);
    }
    return drawn;
}

void RasterFill(const RasterTarget& target, const RECT& rect, QRgb colour) {
    const double r = target.ratio;
    const int left = int(std::max<std::int64_t>(DeviceEdge(rect.left, r), 0));
    const int top = int(std::max<std::int64_t>(DeviceEdge(rect.top, r), 0));
    const int right = int(std::min<std::int64_t>(DeviceEdge(rect.right, r), target.width));
    const int bottom = int(std::min<std::int64_t>(DeviceEdge(rect.bottom, r), target.height));
    if (!target.bits || left >= right || top >= bottom)
        return;
    InkMap* ink = target.ink;
    if (ink && colour == ink->Ground()) {
        // Only the rows that may hold ink, of a solid column only its runs' rows; what the
        // fill covers of them holds none after it.
        int writtenLeft = INT_MAX, writtenRight = 0, writtenTop = INT_MAX, writtenBottom = 0;
        const auto write = [&](int x, int from, int to) {
            QRgb* p = target.bits + from * target.stride + x;
            for (int y = from; y < to; ++y, p += target.stride)
                *p = colour;
            writtenTop = std::min(writtenTop, from);
            writtenBottom = std::max(writtenBottom, to);
        };
        for (int x = left; x < right; ++x) {
            InkMap::Extent& e = ink->Column(x);
            const int from = std::max(top, e.top), to = std::min(bottom, e.bottom);
            if (from >= to)
                continue;
            if (e.solid && e.runs > 1) {
                for (int i = 0; i < e.runs; ++i)
                    if (std::max(from, e.run[i].top) < std::min(to, e.run[i].bottom))
                        write(x, std::max(from, e.run[i].top), std::min(to, e.run[i].bottom));
            } else {
                // One run fills its bounds.
                write(x, from, to);
            }
            writtenLeft = std::min(writtenLeft, x);
            writtenRight = x + 1;
            if (top <= e.top && bottom >= e.bottom)
                e.Clear(ink->Height());
            else
                e.Erase(top, bottom);
        }
        if (target.changed && writtenLeft < writtenRight)
            target.changed->Extend(writtenLeft, writtenTop, writtenRight, writtenBottom);
        return;
    }
    // Row by row through the library's block fills, which beat a loop of single stores several
    // times over. A row that already holds the colour is left alone and not reported: the level
    // bar is filled every block and mostly stays as it was.
    const std::size_t bytes = std::size_t(right - left) * sizeof(QRgb);
    const unsigned char byte = colour & 0xFF;
    const bool bytewise = colour == QRgb(byte) * 0x01010101u;
    int changedTop = bottom, changedBottom = top;
    for (int y = top; y < bottom; ++y) {
        QRgb* row = target.bits + y * target.stride + left;
        if (std::all_of(row, row + (right - left), [colour](QRgb p) { return p == colour; }))
            continue;
        if (bytewise)
            std::memset(row, byte, bytes);
        else
            std::fill(row, row + (right - left), colour);
        changedTop = std::min(changedTop, y);
        changedBottom = y + 1;
    }
    if (ink && left == 0 && top == 0 && right == target.width && bottom == target.height) {
        ink->Reset(target.width, target.height, colour);
    } else if (ink && changedTop < changedBottom) {
        // Rows that kept the colour were not the ground, so their columns hold them already;
        // every row filled holds the colour now.
        for (int x = left; x < right; ++x)
            MarkRun(*ink, x, top, bottom - 1, colour);
    }
    if (target.changed && changedTop < changedBottom)
        target.changed->Extend(left, changedTop, right, changedBottom);
}

} // namespace gdi

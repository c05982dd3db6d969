// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers for looking at what was painted.
#pragma once

#include "platform/gdi/Raster.h"
#include "platform/windef.h"

#include <QImage>
#include <QRect>

inline QRgb ToPixel(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Pixels of the given colour inside [x0, x1) x [y0, y1).
inline int CountColour(const QImage& image, QRgb colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

// On an image with a device pixel ratio, the device pixels that logical pixel (x, y) covers.
inline QRect DeviceArea(const QImage& image, int x, int y) {
    const double r = image.devicePixelRatio();
    const auto edge = [r](int v) { return int(gdi::DeviceEdge(v, r)); };
    return QRect(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1));
}

// The logical pixel that holds device pixel (x, y).
inline QPoint LogicalPixel(const QImage& image, int x, int y) {
    const double r = image.devicePixelRatio();
    const auto logical = [r](int d) {
        int v = int(d / r);
        while (gdi::DeviceEdge(v, r) > d)
            --v;
        while (gdi::DeviceEdge(v + 1, r) <= d)
            ++v;
        return v;
    };
    return {logical(x), logical(y)};
}

// Logical pixels in a logical rectangle that hold some device pixel of a colour, and how many of
// them are split: not all of their device pixels have it. A picture drawn at logical resolution
// and scaled up has none split.
struct InkCount {
    int inked = 0;
    int split = 0;
    InkCount& operator+=(const InkCount& more) {
        inked += more.inked;
        split += more.split;
        return *this;
    }
};

inline InkCount CountInk(const QImage& image, QRgb ink, const QRect& logical) {
    InkCount n;
    for (int y = logical.top(); y <= logical.bottom(); ++y)
        for (int x = logical.left(); x <= logical.right(); ++x) {
            const QRect area = DeviceArea(image, x, y);
            const int here = CountColour(image, ink, area.left(), area.top(), area.right() + 1,
                                         area.bottom() + 1);
            n.inked += here > 0;
            n.split += here > 0 && here < area.width() * area.height();
        }
    return n;
}

// The logical bounding box of every device pixel of a colour inside a logical rectangle.
inline QRect InkBounds(const QImage& image, QRgb ink, const QRect& logical) {
    const QRect device = DeviceArea(image, logical.left(), logical.top())
                             .united(DeviceArea(image, logical.right(), logical.bottom()));
    QRect bounds;
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x)
            if (image.pixel(x, y) == ink) {
                const QPoint p = LogicalPixel(image, x, y);
                bounds = bounds.united(QRect(p, p));
            }
    return bounds;
}

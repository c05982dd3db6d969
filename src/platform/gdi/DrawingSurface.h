// SPDX-License-Identifier: GPL-3.0-or-later
// What a window offers to be drawn on outside its paint cycle: an image the window's size,
// its ink map, and a way to have the changed parts of that image shown.
#pragma once

#include "platform/gdi/Raster.h"

#include <QImage>
#include <QRect>

namespace gdi {

class DrawingSurface {
public:
    // The image GetDC draws on, at the window's current size.
    virtual QImage& Surface() = 0;
    // Kept up to date by every drawing call on the surface; reset with it.
    virtual InkMap& Ink() = 0;
    // Called when a context is released, once for each part (device pixels) that its calls
    // changed: schedules the copy of that part to the screen.
    virtual void SurfaceChanged(const QRect& device) = 0;
    // What the window shows of the surface, if the window keeps it: then only the pixels that
    // differ from it are handed to SurfaceChanged.
    virtual ShownImage* Shown() { return nullptr; }

protected:
    ~DrawingSurface() = default;
};

} // namespace gdi

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/ExtCtrls.h"

#include "platform/gdi/Raster.h"
#include "platform/vcl/XcbSurface.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

QRgb ToQRgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

QSize DeviceSize(const QSize& size, double ratio) {
    return {int(gdi::DeviceEdge(size.width(), ratio)), int(gdi::DeviceEdge(size.height(), ratio))};
}

// Qt's raster engine splits a copy of more than about 96 rows among its pool's threads, which
// costs two thread wake-ups and a wait on each part for the few kilobytes a block changes.
// Bands of at most 64 device rows stay on the painting thread.
constexpr int BandDeviceRows = 64;

// Copies the part of an image at the given ratio that lies under a logical rectangle.
void DrawPart(QPainter& painter, const QRect& area, const QImage& image) {
    const double r = image.devicePixelRatio();
    const int band = std::max(1, int(BandDeviceRows / r));
    for (int y = area.top(); y <= area.bottom(); y += band) {
        const QRect part(area.x(), y, area.width(), std::min(band, area.bottom() + 1 - y));
        painter.drawImage(QRectF(part), image,
                          QRectF(part.x() * r, part.y() * r, part.width() * r, part.height() * r));
    }
}

} // namespace

TPanel::TPanel(QWidget* parent) : QWidget(parent) {
    XcbSurface::PrepareWindow(*this);
}

TPanel::~TPanel() {
    // The image over the shared pixels goes first.
    surface = QImage();
}

void TPanel::SetColor(TColor value) {
    // As in the class library, setting the colour it already has repaints nothing; the clip
    // lamp is set for every block.
    if (value == color)
        return;
    color = value;
    PaintFace();
    update();
}

void TPanel::SetBevelOuter(TBevelCut value) {
    if (value == bevelOuter)
        return;
    bevelOuter = value;
    PaintFace();
    update();
}

void TPanel::Repaint() {
    PaintFace();
    repaint();
}

QImage& TPanel::Surface() {
    if (!SurfaceFits())
        PaintFace();
    // It is drawn on next: the parts last put must have been read.
    if (shared)
        shared->WaitUntilRead();
    return surface;
}

const QImage& TPanel::Surface() const {
    if (!SurfaceFits())
        PaintFace();
    return surface;
}

bool TPanel::SurfaceFits() const {
    const double ratio = devicePixelRatioF();
    return surface.devicePixelRatio() == ratio && surface.size() == DeviceSize(size(), ratio);
}

gdi::InkMap& TPanel::Ink() {
    if (!SurfaceFits())
        PaintFace();
    return ink;
}

QRect TPanel::LogicalArea(const QRect& device) const {
    const double r = surface.devicePixelRatio();
    const int left = int(std::floor(device.left() / r));
    const int top = int(std::floor(device.top() / r));
    const int right = int(std::ceil((device.right() + 1) / r));
    const int bottom = int(std::ceil((device.bottom() + 1) / r));
    return {left, top, right - left, bottom - top};
}

void TPanel::SurfaceChanged(const QRect& device) {
    // A copy of the image kept elsewhere may have made the drawing go to memory of its own.
    if (shared)
        shared->Regain(surface);
    if (shared && shared->Put(*this, device)) {
        putPastBackingStore |= device;
        return;
    }
    update(LogicalArea(device));
}

bool TPanel::event(QEvent* event) {
    // The panel's own window is made: its exposures are watched.
    if (event->type() == QEvent::WinIdChange && windowHandle())
        windowHandle()->installEventFilter(this);
    return QWidget::event(event);
}

bool TPanel::eventFilter(QObject* watched, QEvent* event) {
    // Before Qt answers the exposure from its backing store, which would bring back what the
    // window showed at the last paint event, the parts put since are marked for painting:
    // Qt paints them from the surface, then copies the exposed area to the window.
    if (event->type() == QEvent::Expose && watched == windowHandle() &&
        !putPastBackingStore.isEmpty()) {
        update(LogicalArea(putPastBackingStore));
        putPastBackingStore = QRect();
    }
    return QWidget::eventFilter(watched, event);
}

void TPanel::paintEvent(QPaintEvent* event) {
    // Qt copies what is painted here into the window on its own connection.
    if (shared)
        XcbSurface::ToolkitDrew();
    QPainter painter(this);
    const QImage& image = Surface();
    // Only the parts asked for: a block changes a few rows of most columns.
    for (const QRect& part : event->region())
        DrawPart(painter, part, image);
}

void TPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PaintFace();
}

void TPanel::PaintFace() const {
    const double ratio = devicePixelRatioF();
    const QSize wanted = DeviceSize(size(), ratio);
    if (surface.size() != wanted || surface.format() != QImage::Format_RGB32) {
        std::unique_ptr<XcbSurface> made;
        if (testAttribute(Qt::WA_NativeWindow))
            made = XcbSurface::Make(wanted);
        if (made)
            surface = QImage(made->Bits(), wanted.width(), wanted.height(), wanted.width() * 4,
                             QImage::Format_RGB32);
        else
            surface = QImage(wanted, QImage::Format_RGB32);
        // After the image over them is gone.
        shared = std::move(made);
    } else if (shared) {
        shared->WaitUntilRead();
    }
    surface.setDevicePixelRatio(ratio);
    const QRgb face = ToQRgb(ColorToRGB(color));
    surface.fill(face);
    ink.Reset(surface.width(), surface.height(), face);
    if (bevelOuter != TBevelCut::bvNone && !surface.isNull()) {
        // A bevel one pixel wide: light on the top and left edges, shadow on the bottom and
        // right.
        const int w = width(), h = height();
        const QRgb light =
            ToQRgb(ColorToRGB(bevelOuter == TBevelCut::bvRaised ? clBtnHighlight : clBtnShadow));
        const QRgb dark =
            ToQRgb(ColorToRGB(bevelOuter == TBevelCut::bvRaised ? clBtnShadow : clBtnHighlight));
        const auto target = gdi::RasterTarget::Of(surface, &ink);
        gdi::RasterFill(target, RECT{0, 0, w, 1}, light);
        gdi::RasterFill(target, RECT{0, h - 1, w, h}, dark);
        gdi::RasterFill(target, RECT{0, 0, 1, h}, light);
        gdi::RasterFill(target, RECT{w - 1, 0, w, h}, dark);
    }
    // The whole face is repainted after this.
    shown.Take(surface, ink);
}

TImage::TImage(QWidget* parent) : QWidget(parent) {}

TImage::~TImage() = default;

TCanvas* TImage::Canvas() {
    const double ratio = devicePixelRatioF();
    if (!bitmap) {
        bitmap = std::make_unique<TBitmap>(width(), height(), ratio);
    } else if (bitmap->Ratio() != ratio) {
        const bool monochrome = bitmap->Monochrome();
        bitmap = std::make_unique<TBitmap>(bitmap->Width(), bitmap->Height(), ratio);
        bitmap->SetMonochrome(monochrome);
    }
    return bitmap->Canvas();
}

void TImage::GrowBitmap(int width, int height) {
    const int w = bitmap ? std::max(width, bitmap->Width()) : width;
    const int h = bitmap ? std::max(height, bitmap->Height()) : height;
    if (bitmap && w == bitmap->Width() && h == bitmap->Height())
        return;
    const bool monochrome = bitmap && bitmap->Monochrome();
    bitmap = std::make_unique<TBitmap>(w, h, devicePixelRatioF());
    bitmap->SetMonochrome(monochrome);
    update();
}

void TImage::paintEvent(QPaintEvent* event) {
    if (!bitmap)
        return;
    QPainter painter(this);
    DrawPart(painter, event->rect(), bitmap->Image());
}

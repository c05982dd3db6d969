// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SpectrogramView.h"

#include "platform/gdi/Raster.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

SpectrogramView::SpectrogramView(QWidget* parent) : QWidget(parent) {
    XcbSurface::PrepareWindow(*this);
}

SpectrogramView::~SpectrogramView() {
    // The image over the shared pixels goes first.
    ring = QImage();
}

bool SpectrogramView::Fit(QRgb ground) {
    const double ratio = devicePixelRatioF();
    const QSize wanted(int(gdi::DeviceEdge(width(), ratio)), int(gdi::DeviceEdge(height(), ratio)));
    if (ring.size() == wanted && ring.devicePixelRatio() == ratio && !ring.isNull())
        return false;
    ring = QImage();
    shared.reset();
    if (testAttribute(Qt::WA_NativeWindow))
        shared = XcbSurface::Make(wanted);
    if (shared)
        ring = QImage(shared->Bits(), wanted.width(), wanted.height(), wanted.width() * 4,
                      QImage::Format_RGB32);
    else
        ring = QImage(wanted, QImage::Format_RGB32);
    ring.setDevicePixelRatio(ratio);
    ring.fill(ground);
    newest = ring.width() - 1;
    return true;
}

QImage& SpectrogramView::Ring() {
    // It is drawn on next: the parts last put must have been read.
    if (shared)
        shared->WaitUntilRead();
    return ring;
}

int SpectrogramView::NextColumn() const {
    return ring.width() > 0 ? (newest + 1) % ring.width() : 0;
}

void SpectrogramView::ShowNewest(int column) {
    newest = column;
    Show();
}

void SpectrogramView::Parts(Part (&parts)[2]) const {
    const int w = ring.width(), h = ring.height();
    const int older = w - 1 - newest; // columns after the newest: the picture's left part
    parts[0] = {QRect(newest + 1, 0, older, h), QPoint(0, 0)};
    parts[1] = {QRect(0, 0, newest + 1, h), QPoint(older, 0)};
}

void SpectrogramView::Show() {
    if (ring.isNull())
        return;
    Part parts[2];
    Parts(parts);
    // A copy of the ring kept elsewhere may have made the drawing go to memory of its own.
    if (shared)
        shared->Regain(ring);
    if (shared && isVisible() && shared->Put(*this, parts, 2)) {
        putPastBackingStore = true;
        return;
    }
    update();
}

bool SpectrogramView::event(QEvent* event) {
    // The view's own window is made: its exposures are watched.
    if (event->type() == QEvent::WinIdChange && windowHandle())
        windowHandle()->installEventFilter(this);
    return QWidget::event(event);
}

bool SpectrogramView::eventFilter(QObject* watched, QEvent* event) {
    // Before Qt answers the exposure from its backing store, the picture is painted into it.
    if (event->type() == QEvent::Expose && watched == windowHandle() && putPastBackingStore) {
        update();
        putPastBackingStore = false;
    }
    return QWidget::eventFilter(watched, event);
}

void SpectrogramView::paintEvent(QPaintEvent*) {
    if (ring.isNull())
        return;
    // Qt copies what is painted here into the window on its own connection.
    if (shared)
        XcbSurface::ToolkitDrew();
    QPainter painter(this);
    const double r = ring.devicePixelRatio();
    Part parts[2];
    Parts(parts);
    for (const Part& p : parts)
        if (!p.Source.isEmpty())
            painter.drawImage(
                QRectF(p.To.x() / r, p.To.y() / r, p.Source.width() / r, p.Source.height() / r),
                ring, QRectF(p.Source));
}

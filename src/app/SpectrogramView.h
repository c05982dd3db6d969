// SPDX-License-Identifier: GPL-3.0-or-later
// The live spectrogram's picture: an image whose columns form a ring, one column a block, shown
// with the newest column at the right edge. A block draws its one column into the ring and
// moves the ring's offset on; nothing already drawn is copied. On X11 the ring lives in memory
// shared with the server and goes into the view's own window in two parts (the older columns,
// then the newer), at once and without a paint event; elsewhere the paint event draws the same
// two parts. Qt answers an exposure of the window from its backing store, which the puts
// bypass, so the whole picture is painted into it first when something was put since.
#pragma once

#include "platform/vcl/XcbSurface.h"

#include <QImage>
#include <QWidget>

#include <memory>

class SpectrogramView : public QWidget {
    Q_OBJECT
public:
    explicit SpectrogramView(QWidget* parent);
    ~SpectrogramView() override;

    // The ring in device pixels, the view's size at its ratio, made anew (filled with `ground`)
    // when that changes. Ready to be drawn on: what was last sent to the server has been read.
    QImage& Ring();
    // To read its size, never its pixels (the server may still be reading them).
    const QImage& Ring() const { return ring; }
    // Makes the ring fit the view now, filled with `ground`, its newest column the last;
    // true when it was made anew.
    bool Fit(QRgb ground);
    // The ring's column that the next block draws in.
    int NextColumn() const;
    // Column `column` of the ring is the newest now: shows the picture with it at the right edge.
    void ShowNewest(int column);
    int Newest() const { return newest; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The ring's two parts and where they go: the columns after the newest, then up to it.
    using Part = XcbSurface::Part;
    void Parts(Part (&parts)[2]) const;
    void Show();

    std::unique_ptr<XcbSurface> shared; // holds the ring's pixels where not null
    QImage ring;
    int newest = -1;
    // Put into the window since the last paint: Qt's backing store does not have it.
    bool putPastBackingStore = false;
};

// SPDX-License-Identifier: GPL-3.0-or-later
// TPanel and TImage: controls that the program draws on outside their paint cycle.
#pragma once

#include "platform/gdi/DrawingSurface.h"
#include "platform/vcl/Graphics.h"

#include <QWidget>
#include <memory>

class XcbSurface;

enum class TBevelCut { bvNone, bvRaised, bvLowered };

// A panel owns a screen surface the panel's size. GetDC paints on it; releasing the context
// schedules the repaint of what its calls changed, and the paint event only copies those parts
// to the window. Resizing, Repaint() or a colour change resets it to the face.
// The surface holds the device pixels of the screen the panel is on (device pixel ratio times
// the panel's size, rounded); drawing on it takes the panel's own logical pixels. When the
// ratio changes, the surface is reset to the face at the new one, as a resize does.
//
// On X11 the panel has a window of its own and its surface lives in memory shared with the
// server (XcbSurface): a changed part goes from the surface into that window at once, and the
// paint event serves only what the window system asks to be repainted. Qt answers an exposure
// of the window from its backing store, which such parts bypass: the parts put since the last
// exposure are painted into it first, so that what was covered comes back as it was.
class TPanel : public QWidget, public gdi::DrawingSurface {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent);
    ~TPanel() override;

    TColor Color() const { return color; }
    void SetColor(TColor value);
    TBevelCut BevelOuter() const { return bevelOuter; }
    void SetBevelOuter(TBevelCut value);

    HWND Handle() { return this; }
    // Invalidate and update at once: the face replaces whatever was drawn.
    void Repaint();

    // Follows the panel's size and ratio: a surface of another size or ratio is first reset to
    // the face.
    QImage& Surface() override;
    const QImage& Surface() const;
    gdi::InkMap& Ink() override;
    // Called by the device context: schedules a copy of that part to the window.
    void SurfaceChanged(const QRect& device) override;
    gdi::ShownImage* Shown() override { return &shown; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool SurfaceFits() const;
    void PaintFace() const;
    // The logical pixels that hold any of those device pixels.
    QRect LogicalArea(const QRect& device) const;

    TColor color = clBtnFace;
    TBevelCut bevelOuter = TBevelCut::bvRaised;
    mutable std::unique_ptr<XcbSurface> shared; // holds the surface's pixels where not null
    mutable QImage surface;
    mutable gdi::InkMap ink;
    mutable gdi::ShownImage shown;
    // Device pixels put into the window that Qt's backing store does not have yet.
    QRect putPastBackingStore;
};

// An image control holding a bitmap that is created at the control's size the first time
// its canvas is used, and keeps that size; the control shows it unscaled at its top-left.
// The bitmap has the device pixel ratio of the screen the control is on; asked for its canvas
// on a screen with another ratio, the control first replaces it by a white one of the same
// size at the new ratio, for the program to draw again.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);
    ~TImage() override;

    TCanvas* Canvas();
    TBitmap* Bitmap() { return bitmap.get(); } // null before the first canvas use
    // Replaces the bitmap by a white one at least this large (never smaller than now), keeping
    // its Monochrome setting; a canvas got before is gone. Already that large: no change.
    // Without a bitmap it makes one.
    void GrowBitmap(int width, int height);
    // Call after drawing on the canvas so the control shows it.
    void Changed() { update(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<TBitmap> bitmap;
};

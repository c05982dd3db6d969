// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main window lands on the screen: whole inside the screen's free area, frame
// included, once before it is shown and again once a window manager has framed it.
#include "app/Form1.h"
#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {

// Before a window manager has framed the window: room for a usual title bar and border.
constexpr QMargins UsualFrame(4, 32, 4, 8);
// A window manager's first few placements of a new window, within its first second, are fitted
// to the screen; a user's later moves are left alone.
constexpr int FramedPlacementsFitted = 3;
constexpr qint64 FramedPlacementsWindowMs = 1000;

} // namespace

void TForm1::showEvent(QShowEvent* event) {
    TForm::showEvent(event);
    if (!placed) {
        placed = true;
        // The frame is not known yet: a usual one, so that a window manager framing the
        // window finds the frame inside already and moves nothing.
        FitToScreen(UsualFrame);
        // The frame's size is known only once a window manager has framed the window: fit once
        // more then, with it.
        if (QWindow* window = windowHandle()) {
            shownAt.start();
            window->installEventFilter(this);
        }
    }
}

void TForm1::FitWhenFramed(QEvent* event) {
    QWindow* window = windowHandle();
    const QEvent::Type type = event->type();
    if (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize) {
        // Until the frame has been asked for, the toolkit may report none or a wrong one.
        const QMargins frame = window->frameMargins();
        const bool framed = frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 &&
                            frame.bottom() >= 0 && !frame.isNull() &&
                            frame.top() + frame.bottom() < height();
        // The window manager may tell where it put the frame only after it has shown it: its
        // first few moves are looked at too, never a user's later ones.
        if (framed) {
            if (++framedFits >= FramedPlacementsFitted ||
                shownAt.elapsed() > FramedPlacementsWindowMs)
                window->removeEventFilter(this);
            // At a fractional ratio the frame's pixels round either way: a logical pixel more
            // keeps the whole frame in.
            const qreal ratio = window->devicePixelRatio();
            FitToScreen(ratio == std::floor(ratio) ? frame : frame + QMargins(0, 0, 1, 1));
        }
    }
}

void TForm1::FitToScreen(const QMargins& frame) {
    const QRect inner = geometry();
    const QPoint corner = inner.topLeft() - QPoint(frame.left(), frame.top());
    QScreen* on = QGuiApplication::screenAt(inner.center());
    if (!on)
        on = screen();
    if (!on)
        return;
    const QRect area = on->availableGeometry();
    const QSize minimum = minimumSize().expandedTo(minimumSizeHint());
    const placement::Placement fitted = placement::FitToArea(
        {corner.x(), corner.y(), inner.width(), inner.height()},
        {frame.left(), frame.top(), frame.right(), frame.bottom()},
        {area.left(), area.top(), area.width(), area.height()}, minimum.width(), minimum.height());
    if (QSize(fitted.Width, fitted.Height) != inner.size())
        resize(fitted.Width, fitted.Height);
    if (QPoint(fitted.Left, fitted.Top) == corner)
        return;
    // Once shown, placed by the window's own corner inside the frame: the widget's idea of the
    // frame may lag behind the window manager's.
    QWindow* window = windowHandle();
    if (window && window->isVisible())
        window->setPosition(fitted.Left + frame.left(), fitted.Top + frame.top());
    else
        move(fitted.Left, fitted.Top);
}

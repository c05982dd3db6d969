// SPDX-License-Identifier: GPL-3.0-or-later
// A panel's surface in memory shared with the X server, for a panel that has an X window of its
// own. What a block changed goes from the surface straight into that window (MIT-SHM), with no
// paint event, no copy into the window's backing store and no wait for the server: Qt's backing
// store waits for a round trip before painting over what it last handed the server, once a
// block. Here one request whose answer tells that the server has read every part is sent when
// the event loop is about to wait, after all of a block's puts into every panel, and its answer
// has long come when the next block draws. The surfaces talk to the server on a connection of
// their own, so that Qt's connection and its reader thread see nothing of a block. The answer is
// what a block still allocates on this path: libxcb reads it into two buffers of its own.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtGlobal>

#include <cstdint>
#include <memory>

class QImage;
class QWidget;

class XcbSurface {
public:
    // Null where a surface of that size cannot be shared: another platform than X11, a server
    // without MIT-SHM, or any failure on the way.
    static std::unique_ptr<XcbSurface> Make(QSize deviceSize);
    // Makes a widget ready to take a surface's parts: it covers its every pixel itself, so Qt
    // need not clear it first, and on X11 it is a window of its own (its parents stay as they
    // are), for the parts to be put into.
    static void PrepareWindow(QWidget& widget);
    ~XcbSurface();
    XcbSurface(const XcbSurface&) = delete;
    XcbSurface& operator=(const XcbSurface&) = delete;

    // The shared pixels, 32 bits each, rows packed as the server reads them: for an image
    // over them that the caller keeps.
    uchar* Bits() const { return static_cast<uchar*>(memory); }
    QSize Size() const { return size; }
    // Sends that part (device pixels) of the image into the window; the server is asked to tell
    // when it has read it once the event loop is about to wait. False when the window cannot
    // take it (then nothing was sent).
    bool Put(QWidget& window, const QRect& part);
    // The same for several parts at once, each to its own place in the window, with one answer.
    struct Part {
        QRect Source;
        QPoint To; // where the part's top-left corner goes
    };
    bool Put(QWidget& window, const Part* parts, int count);
    // Before the image is drawn on: waits until the server has read every part sent.
    void WaitUntilRead();
    // An image over the shared pixels that a copy kept elsewhere made leave them (its drawing
    // went to memory of its own): its pixels go back into the shared memory, and the image over
    // that again. Nothing where it is still over them.
    void Regain(QImage& image) const;
    // Qt has drawn into a window that a surface is put into (an exposure, a repaint of the
    // face): the next put waits until the server has done that drawing, so that what Qt drew
    // cannot land over something newer.
    static void ToolkitDrew();

private:
    XcbSurface() = default;

    QSize size;
    void* memory = nullptr;
    std::size_t bytes = 0;
    std::uint32_t segment = 0;
    std::uint32_t gc = 0;
    std::uintptr_t gcWindow = 0;
    bool windowFits = false;
    // The request whose answer tells that the last part put has been read.
    std::uint64_t readAfter = 0;
};

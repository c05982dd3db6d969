// SPDX-License-Identifier: GPL-3.0-or-later
// A panel's surface in memory shared with the X server, for a panel that has an X window of its
// own. What a block changed goes from the surface straight into that window (MIT-SHM), with no
// paint event, no copy into the window's backing store and no wait for the server: Qt's backing
// store waits for a round trip before painting over what it last handed the server, once a
// block. Here the wait is asked for when the parts are sent, and its answer has long come when
// the next block draws.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtGlobal>

#include <cstdint>
#include <memory>

class QWidget;

class XcbSurface {
public:
    // Null where a surface of that size cannot be shared: another platform than X11, a server
    // without MIT-SHM, or any failure on the way.
    static std::unique_ptr<XcbSurface> Make(QSize deviceSize);
    ~XcbSurface();
    XcbSurface(const XcbSurface&) = delete;
    XcbSurface& operator=(const XcbSurface&) = delete;

    // The shared pixels, 32 bits each, rows packed as the server reads them: for an image
    // over them that the caller keeps.
    uchar* Bits() const { return static_cast<uchar*>(memory); }
    QSize Size() const { return size; }
    // Sends that part (device pixels) of the image into the window and asks the server to tell
    // when it has been read. False when the window cannot take it (then nothing was sent).
    bool Put(QWidget& window, const QRect& part);
    // The same for several parts at once, each to its own place in the window, with one answer.
    struct Part {
        QRect Source;
        QPoint To; // where the part's top-left corner goes
    };
    bool Put(QWidget& window, const Part* parts, int count);
    // Before the image is drawn on: waits until the server has read every part sent.
    void WaitUntilRead();

private:
    XcbSurface() = default;

    QSize size;
    void* memory = nullptr;
    std::size_t bytes = 0;
    std::uint32_t segment = 0;
    std::uint32_t gc = 0;
    std::uintptr_t gcWindow = 0;
    bool windowFits = false;
    // The request whose answer tells that the parts sent before it were read.
    bool answerDue = false;
    unsigned answer = 0;
};

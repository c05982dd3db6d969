// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/XcbSurface.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Qt's connection to the X server.
xcb_connection_t* ToolkitConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The surfaces' own connection, to the server Qt's is to. Requests on Qt's would each hand the
// socket back from Xlib, which Qt's next flush takes again, an allocation in libxcb each time;
// and the answers would wake Qt's reader of its connection. Here the answer is read by the GUI
// thread itself before the next block draws.
class OwnConnection {
public:
    ~OwnConnection() {
        if (c)
            xcb_disconnect(c);
    }
    xcb_connection_t* Get() {
        if (!tried && ToolkitConnection()) {
            tried = true;
            c = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(c)) {
                xcb_disconnect(c);
                c = nullptr;
            }
        }
        return c && !xcb_connection_has_error(c) ? c : nullptr;
    }

private:
    bool tried = false;
    xcb_connection_t* c = nullptr;
};

xcb_connection_t* Connection() {
    static OwnConnection own;
    return own.Get();
}

// The server takes shared memory as a file descriptor (MIT-SHM 1.2), and images of 32 bits a
// pixel in this machine's byte order.
bool CanShare(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (!shm || !shm->present)
        return false;
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
    const bool fd = version && (version->major_version > 1 ||
                                (version->major_version == 1 && version->minor_version >= 2));
    std::free(version);
    return fd && xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
}

// The answer to a request that has one, waited for.
void RoundTrip(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus_unchecked(c), nullptr));
}

// One for every surface: the server carries out a connection's requests in order, so its answer
// to a request sent after a put tells that it has read the part. Asked for once the event loop
// is about to wait, after all that a block put into every panel, rather than after each part:
// libxcb reads each answer into buffers of its own. Requests are numbered from 1; a part put
// while n have been sent is read once the answer to request n + 1 has been taken.
class ReadFence {
public:
    // The request whose answer tells that a part put now has been read.
    std::uint64_t PartPut() {
        unasked = true;
        if (!watching) {
            watching = true;
            if (auto* loop = QAbstractEventDispatcher::instance())
                QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, qGuiApp,
                                 [this] { Ask(); });
        }
        return asked + 1;
    }
    // Sends the request after the parts put since the last one.
    void Ask() {
        xcb_connection_t* c = Connection();
        if (!unasked || !c)
            return;
        // An earlier answer is taken first: it came long ago.
        Collect(c);
        unasked = false;
        answer = xcb_get_input_focus_unchecked(c).sequence;
        ++asked;
        answerDue = true;
        xcb_flush(c);
    }
    // Until the answer to that request has been taken.
    void WaitFor(std::uint64_t request) {
        if (request <= collected)
            return;
        if (request > asked)
            Ask();
        if (xcb_connection_t* c = Connection())
            Collect(c);
    }

private:
    void Collect(xcb_connection_t* c) {
        if (answerDue) {
            answerDue = false;
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus_cookie_t{answer}, nullptr));
            collected = asked;
        }
        // A put into a window gone meanwhile ends in an error, which comes as an event.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c))
            std::free(event);
    }

    bool watching = false;
    bool unasked = false;   // parts put since the last request
    bool answerDue = false; // the last request's answer has not been taken yet
    unsigned answer = 0;    // its sequence number
    std::uint64_t asked = 0, collected = 0;
};

ReadFence& Fence() {
    static ReadFence fence;
    return fence;
}

// Set when Qt has drawn into a panel's window: its connection's requests and ours reach the
// server in no set order.
bool toolkitDrew = false;

} // namespace

void XcbSurface::PrepareWindow(QWidget& widget) {
    widget.setAttribute(Qt::WA_OpaquePaintEvent);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        widget.setAttribute(Qt::WA_DontCreateNativeAncestors);
        widget.setAttribute(Qt::WA_NativeWindow);
    }
}

std::unique_ptr<XcbSurface> XcbSurface::Make(QSize deviceSize) {
    xcb_connection_t* c = Connection();
    if (!c || deviceSize.isEmpty() || !CanShare(c))
        return nullptr;
    std::unique_ptr<XcbSurface> s(new XcbSurface);
    s->bytes = std::size_t(deviceSize.width()) * std::size_t(deviceSize.height()) * 4;
    const int fd = memfd_create("quorvane-panel", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (ftruncate(fd, off_t(s->bytes)) != 0) {
        close(fd);
        return nullptr;
    }
    s->memory = mmap(nullptr, s->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (s->memory == MAP_FAILED) {
        s->memory = nullptr;
        close(fd);
        return nullptr;
    }
    s->segment = xcb_generate_id(c);
    // The server takes the descriptor over.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_shm_attach_fd_checked(c, s->segment, fd, true));
    if (error) {
        std::free(error);
        s->segment = 0;
        return nullptr;
    }
    s->size = deviceSize;
    return s;
}

XcbSurface::~XcbSurface() {
    xcb_connection_t* c = Connection();
    if (c) {
        WaitUntilRead();
        if (gc)
            xcb_free_gc(c, gc);
        if (segment)
            xcb_shm_detach(c, segment);
        xcb_flush(c);
    }
    if (memory)
        munmap(memory, bytes);
}

bool XcbSurface::Put(QWidget& window, const QRect& part) {
    const Part same{part, part.topLeft()};
    return Put(window, &same, 1);
}

bool XcbSurface::Put(QWidget& window, const Part* parts, int count) {
    xcb_connection_t* c = Connection();
    const auto id = std::uintptr_t(window.internalWinId());
    if (!c || !id || !window.isVisible())
        return false;
    // Qt made the window, and draws into it from its backing store, on its own connection:
    // that is done at the server before the window is asked about or anything newer is put.
    if (toolkitDrew || gcWindow != id) {
        toolkitDrew = false;
        if (xcb_connection_t* toolkit = ToolkitConnection())
            RoundTrip(toolkit);
    }
    if (gcWindow != id) {
        // The window must take 24-bit pixels of the screen's own kind, as Qt's do.
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(id)), nullptr);
        windowFits = geometry && geometry->depth == 24;
        std::free(geometry);
        if (gc)
            xcb_free_gc(c, gc);
        gc = xcb_generate_id(c);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(c, gc, xcb_drawable_t(id), XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        gcWindow = id;
    }
    if (!windowFits)
        return false;
    bool sent = false;
    for (const Part* p = parts; p != parts + count; ++p) {
        const QRect r = p->Source & QRect(QPoint(), size);
        if (r.isEmpty())
            continue;
        const QPoint to = p->To + (r.topLeft() - p->Source.topLeft());
        xcb_shm_put_image(c, xcb_drawable_t(id), gc, std::uint16_t(size.width()),
                          std::uint16_t(size.height()), std::uint16_t(r.x()), std::uint16_t(r.y()),
                          std::uint16_t(r.width()), std::uint16_t(r.height()), std::int16_t(to.x()),
                          std::int16_t(to.y()), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
        sent = true;
    }
    if (!sent)
        return true;
    readAfter = Fence().PartPut();
    return true;
}

void XcbSurface::Regain(QImage& image) const {
    if (image.constBits() == Bits())
        return;
    const int rowBytes = image.width() * 4;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(Bits() + std::size_t(y) * std::size_t(rowBytes), image.constScanLine(y),
                    std::size_t(rowBytes));
    const double ratio = image.devicePixelRatio();
    image = QImage(Bits(), image.width(), image.height(), rowBytes, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
}

void XcbSurface::WaitUntilRead() {
    Fence().WaitFor(readAfter);
}

void XcbSurface::ToolkitDrew() {
    toolkitDrew = true;
}

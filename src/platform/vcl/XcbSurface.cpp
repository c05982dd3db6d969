// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/XcbSurface.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace {

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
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

} // namespace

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
    // Its answer comes after the server has done the put: read then, not waited for now.
    if (answerDue)
        xcb_discard_reply(c, answer);
    answer = xcb_get_input_focus(c).sequence;
    answerDue = true;
    xcb_flush(c);
    return true;
}

void XcbSurface::WaitUntilRead() {
    if (!answerDue)
        return;
    answerDue = false;
    if (xcb_connection_t* c = Connection())
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus_cookie_t{answer}, nullptr));
}

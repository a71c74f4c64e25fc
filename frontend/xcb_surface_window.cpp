// SPDX-License-Identifier: MIT
#include "xcb_surface_window.h"

#include <xcb/xcb.h>
#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace frontend {

namespace {

// xcb's replies are the caller's, to free.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyOwner = std::unique_ptr<Reply, FreeReply>;

// Whether the server takes a 32-bit pixel 0x..RRGGBB from this machine's memory as it is: images
// of depth 24 carried in 32 bits, least significant byte first, on a true-colour visual with the
// colours where a surface has them.
bool showsSurfacePixels(const xcb_setup_t* setup, xcb_visualid_t visual, std::uint8_t depth) {
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    }
    if (depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    bool thirtyTwoBits = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth == depth) {
            thirtyTwoBits = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
        }
    }
    if (!thirtyTwoBits) {
        return false;
    }
    for (auto s = xcb_setup_roots_iterator(setup); s.rem > 0; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem > 0; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual) {
                    return d.data->depth == depth &&
                           v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           v.data->red_mask == 0xFF0000u && v.data->green_mask == 0x00FF00u &&
                           v.data->blue_mask == 0x0000FFu;
                }
            }
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<XcbSurfaceWindow> XcbSurfaceWindow::create(QWidget& widget, const QRect& area,
                                                           const platform::ImageSurface& surface) {
    // Only Qt's X11 platform draws the form into X windows: others may offer the interface too
    // (the offscreen one, for its GL), with or without a connection.
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 == nullptr ? nullptr : x11->connection();
    const QRect shown = area.intersected(QRect(0, 0, surface.width(), surface.height()));
    if (c == nullptr || shown.isEmpty()) {
        return nullptr;
    }
    const auto parent = static_cast<xcb_window_t>(widget.window()->winId());
    const ReplyOwner<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, parent), nullptr));
    const ReplyOwner<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, parent), nullptr));
    if (!attributes || !geometry ||
        !showsSurfacePixels(xcb_get_setup(c), attributes->visual, geometry->depth)) {
        return nullptr;
    }

    std::unique_ptr<XcbSurfaceWindow> w(new XcbSurfaceWindow(c, shown, surface));
    w->depth_ = geometry->depth;
    const QPoint at = widget.mapTo(widget.window(), shown.topLeft());
    w->window_ = xcb_generate_id(c);
    // No background: the server leaves exposed parts as they are until we send them, rather than
    // clearing them first, which would flash. Only exposures are selected, so that the pointer's
    // events go on to the form's window.
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w->window_, parent,
                      static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()),
                      static_cast<std::uint16_t>(shown.width()),
                      static_cast<std::uint16_t>(shown.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    w->gc_ = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, w->gc_, w->window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    xcb_map_window(c, w->window_);
    xcb_flush(c);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        dispatcher->installNativeEventFilter(w.get());
    }
    return w;
}

XcbSurfaceWindow::XcbSurfaceWindow(xcb_connection_t* connection, const QRect& area,
                                   const platform::ImageSurface& surface)
    : connection_(connection),
      area_(area),
      surface_(surface),
      // In 4-byte units, BIG-REQUESTS included; less the request's own 24 bytes.
      maxRequestBytes_(std::size_t{xcb_get_maximum_request_length(connection)} * 4 - 24) {}

XcbSurfaceWindow::~XcbSurfaceWindow() {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        dispatcher->removeNativeEventFilter(this);
    }
    xcb_free_gc(connection_, gc_);
    xcb_destroy_window(connection_, window_);
    xcb_flush(connection_);
}

void XcbSurfaceWindow::moveTo(QPoint topLeftInWindow) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(topLeftInWindow.x()),
                                    static_cast<std::uint32_t>(topLeftInWindow.y())};
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(connection_);
}

void XcbSurfaceWindow::send(const QRect& changed) {
    put(changed.translated(-area_.topLeft()));
}

void XcbSurfaceWindow::put(const QRect& rect) {
    const QRect r =
        rect.intersected(QRect(0, 0, area_.width(), area_.height()))
            .intersected(QRect(-area_.x(), -area_.y(), surface_.width(), surface_.height()));
    if (r.isEmpty()) {
        return;
    }
    const auto width = static_cast<std::size_t>(r.width());
    const std::size_t rowBytes = width * sizeof(platform::Pixel);
    const int rowsPerRequest =
        static_cast<int>(std::max<std::size_t>(1, maxRequestBytes_ / rowBytes));
    for (int y0 = r.top(); y0 <= r.bottom(); y0 += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, r.bottom() + 1 - y0);
        rows_.resize(width * static_cast<std::size_t>(rows));
        for (int y = y0; y < y0 + rows; ++y) {
            const platform::Pixel* from = surface_.data() +
                                          static_cast<std::size_t>(y + area_.y()) *
                                              static_cast<std::size_t>(surface_.width()) +
                                          (r.x() + area_.x());
            std::copy_n(from, width, rows_.data() + static_cast<std::size_t>(y - y0) * width);
        }
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_,
                      static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(rows),
                      static_cast<std::int16_t>(r.x()), static_cast<std::int16_t>(y0), 0, depth_,
                      static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(rows)),
                      reinterpret_cast<const std::uint8_t*>(rows_.data()));
    }
}

void XcbSurfaceWindow::flush() {
    xcb_flush(connection_);
}

bool XcbSurfaceWindow::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_EXPOSE) {
        return false;
    }
    const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
    if (expose->window != window_) {
        return false;
    }
    put(QRect(expose->x, expose->y, expose->width, expose->height));
    if (expose->count == 0) {
        flush();
    }
    return true;
}

}  // namespace frontend

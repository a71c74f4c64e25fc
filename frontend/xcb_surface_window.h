// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/surface.h"

class QWidget;
struct xcb_connection_t;

namespace frontend {

// A child window of the X server's own over one rectangle of a widget, which shows a surface's
// pixels straight from memory.
//
// Through Qt, every change reaches the screen as a paint into the top-level window's backing
// store and a flush of it, and the flush waits for the server's answer to a round trip: two more
// wake-ups of the program per change, one of them on Qt's X reader thread, and more CPU time than
// the meters' own drawing. Here a change is sent as it is, in requests that want no answer; the
// server copies the pixels unchanged, so the window shows exactly the surface. The window answers
// the server's expose events itself, and pointer events pass through it to the form below.
//
// Only where it shows pixels unchanged: on X11, 24-bit true colour of the surface's byte order;
// elsewhere `create` gives nothing and the widget paints through Qt. User-interface thread only.
class XcbSurfaceWindow : public QAbstractNativeEventFilter {
  public:
    // A window over `area` (in `widget`'s coordinates, which are the surface's) of `widget`, which
    // shows `surface`; nothing where the display cannot show the surface's pixels as they are.
    static std::unique_ptr<XcbSurfaceWindow> create(QWidget& widget, const QRect& area,
                                                    const platform::ImageSurface& surface);
    ~XcbSurfaceWindow() override;
    XcbSurfaceWindow(const XcbSurfaceWindow&) = delete;
    XcbSurfaceWindow& operator=(const XcbSurfaceWindow&) = delete;

    // The part of the widget the window covers.
    QRect area() const { return area_; }

    // Queues the surface's pixels in `changed` (widget coordinates, clipped to the area).
    void send(const QRect& changed);
    // Hands the queued requests to the server.
    void flush();
    // Follows the widget to a new place in its top-level window.
    void moveTo(QPoint topLeftInWindow);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    XcbSurfaceWindow(xcb_connection_t* connection, const QRect& area,
                     const platform::ImageSurface& surface);
    // Queues the surface's pixels in `rect`, in the area's coordinates.
    void put(const QRect& rect);

    xcb_connection_t* connection_;
    QRect area_;
    const platform::ImageSurface& surface_;
    std::uint32_t window_ = 0;
    std::uint32_t gc_ = 0;
    std::uint8_t depth_ = 0;
    // The most image bytes one request may carry.
    std::size_t maxRequestBytes_ = 0;
    // The rows of one request, packed.
    std::vector<platform::Pixel> rows_;
};

}  // namespace frontend

// SPDX-License-Identifier: MIT
// A picture box's area shown through the X server's own window (PictureBox::showDirectly), on a
// real X server: the screen shows the memory image exactly, in and around the area, after copies,
// after the server lost the window's contents, at other scales; and a copy inside the area
// reaches the screen without a paint through Qt. Run by on_virtual_display.sh, which starts one;
// also with Qt's scale factor 2, where Qt paints it all.

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "picture_box.h"
#include "platform/surface.h"
#include "qt_pump.h"

namespace {

using frontend::PictureBox;
using platform::Pixel;

xcb_connection_t* connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The top-level window's pixels at `area` (window coordinates) as the server holds them,
// children included, 0x00RRGGBB.
std::vector<Pixel> screenPixels(const QWidget& window, const QRect& area) {
    xcb_connection_t* c = connection();
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_window_t>(window.winId()),
                      static_cast<std::int16_t>(area.x()), static_cast<std::int16_t>(area.y()),
                      static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), ~0u),
        nullptr);
    std::vector<Pixel> pixels;
    if (reply != nullptr) {
        const auto* data = reinterpret_cast<const Pixel*>(xcb_get_image_data(reply));
        pixels.assign(data, data + area.width() * area.height());
        std::free(reply);
    }
    for (Pixel& p : pixels) {
        p &= 0x00FFFFFFu;
    }
    return pixels;
}

// Where the screen, over the box's whole image, differs from it: "" when nowhere.
std::string firstDifference(const QWidget& window, const PictureBox& box) {
    const QImage image = box.image();
    // The server counts in the screen's pixels; Qt's scale factor makes more of them.
    const qreal ratio = window.devicePixelRatioF();
    const qreal scale = box.displayScale() * ratio;
    const QRect onScreen(box.mapTo(&window, QPoint(0, 0)) * ratio, box.size() * ratio);
    const std::vector<Pixel> screen = screenPixels(window, onScreen);
    if (screen.size() != static_cast<std::size_t>(onScreen.width() * onScreen.height())) {
        return "the screen could not be read";
    }
    for (int y = 0; y < onScreen.height(); ++y) {
        for (int x = 0; x < onScreen.width(); ++x) {
            const int ix = static_cast<int>(x / scale);
            const int iy = static_cast<int>(y / scale);
            if (ix >= image.width() || iy >= image.height()) {
                continue;
            }
            const Pixel want = image.pixel(ix, iy) & 0x00FFFFFFu;
            const Pixel got = screen[static_cast<std::size_t>(y * onScreen.width() + x)];
            if (got != want) {
                return "screen (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       std::to_string(got) + ", the image's (" + std::to_string(ix) + ", " +
                       std::to_string(iy) + ") " + std::to_string(want);
            }
        }
    }
    return "";
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// A source of distinct pixels for the copies: every pixel its own colour.
struct Pattern {
    platform::ImageSurface surface{64, 64};
    Pattern() {
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                surface.setPixel(x, y,
                                 platform::rgb(static_cast<std::uint8_t>(x * 4),
                                               static_cast<std::uint8_t>(y * 4),
                                               static_cast<std::uint8_t>(x ^ y)));
            }
        }
    }
};

class DirectPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(400, 300);
        box_ = new PictureBox(window_.get(), {160, 120}, Qt::black);
        box_->move(17, 23);
        box_->showDirectly(kArea);
        window_->show();
        ASSERT_TRUE(shows()) << firstDifference(*window_, *box_);
        // Qt paints the box first; the window of its own follows (at Qt's scale 1 only).
        if (window_->devicePixelRatioF() == 1.0) {
            ASSERT_TRUE(testsupport::pumpEventsUntil([this] { return box_->showsDirectly(); },
                                                     std::chrono::seconds(20)));
        }
    }

    void copy(int x, int y, int width, int height, int fromX = 0, int fromY = 0) {
        ASSERT_TRUE(platform::BitBlt(box_->hdc(), x, y, width, height, pattern_.surface.dc(), fromX,
                                     fromY, platform::SRCCOPY));
    }

    // Whether the screen comes to show the box's image; the server and Qt work in their time.
    bool shows() {
        return testsupport::pumpEventsUntil(
            [this] { return firstDifference(*window_, *box_).empty(); }, std::chrono::seconds(20));
    }

    static constexpr QRect kArea{10, 8, 120, 70};
    Pattern pattern_;
    std::unique_ptr<QWidget> window_;
    PictureBox* box_ = nullptr;
};

TEST_F(DirectPanel, ScreenShowsTheImageAfterCopiesInAroundAndAcrossTheArea) {
    struct Case {
        const char* what;
        QRect to;
        QPoint from;
    };
    const Case cases[] = {
        {"inside", {20, 10, 16, 60}, {0, 0}},
        {"a few rows inside", {40, 30, 16, 5}, {8, 40}},
        {"the same pixels again", {40, 30, 16, 5}, {8, 40}},
        {"outside", {140, 90, 15, 20}, {3, 3}},
        {"across the edge", {100, 60, 50, 40}, {10, 20}},
        {"the area's corner pixels", {kArea.right(), kArea.bottom(), 1, 1}, {63, 0}},
    };
    for (const Case& c : cases) {
        copy(c.to.x(), c.to.y(), c.to.width(), c.to.height(), c.from.x(), c.from.y());
        EXPECT_TRUE(shows()) << c.what << ": " << firstDifference(*window_, *box_);
    }
}

TEST_F(DirectPanel, CopiesInsideTheAreaNeedNoPaintThroughQt) {
    PaintCounter counter;
    box_->installEventFilter(&counter);
    for (int i = 0; i < 10; ++i) {
        copy(kArea.x() + 4 * i, kArea.y(), 16, 60, i, 0);
    }
    ASSERT_TRUE(shows()) << firstDifference(*window_, *box_);
    EXPECT_EQ(counter.paints, 0);

    // Outside it, Qt paints as before.
    copy(150, 100, 5, 5);
    ASSERT_TRUE(shows()) << firstDifference(*window_, *box_);
    EXPECT_GT(counter.paints, 0);
}

TEST_F(DirectPanel, WhatTheServerLostIsShownAgain) {
    copy(kArea.x(), kArea.y(), 64, 64);
    ASSERT_TRUE(shows()) << firstDifference(*window_, *box_);
    // A window of another client laid over the area and taken away: the server has no copy of
    // what it covered and asks for it.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    const xcb_window_t cover = xcb_generate_id(other);
    const QPoint at = box_->mapToGlobal(kArea.topLeft());
    const std::uint32_t values[] = {screen->white_pixel, 1};
    xcb_create_window(other, XCB_COPY_FROM_PARENT, cover, screen->root,
                      static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()), 80, 50,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(other, cover);
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    EXPECT_TRUE(testsupport::pumpEventsUntil(
        [&] { return !firstDifference(*window_, *box_).empty(); }, std::chrono::seconds(20)))
        << "the cover never showed";
    xcb_destroy_window(other, cover);
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);
    EXPECT_TRUE(shows()) << firstDifference(*window_, *box_);
}

TEST_F(DirectPanel, OtherScalesPaintThroughQt) {
    for (const qreal scale : {2.0, 1.0}) {
        box_->setDisplayScale(scale);
        copy(kArea.x() + 3, kArea.y() + 2, 40, 40, static_cast<int>(scale * 7), 0);
        EXPECT_TRUE(shows()) << "scale " << scale << ": " << firstDifference(*window_, *box_);
    }
}

TEST_F(DirectPanel, HiddenAndShownAgainStillShowsTheImage) {
    box_->hide();
    copy(kArea.x(), kArea.y(), 50, 50, 5, 5);
    box_->show();
    EXPECT_TRUE(shows()) << firstDifference(*window_, *box_);
    box_->move(30, 40);
    copy(kArea.x() + 10, kArea.y() + 10, 30, 30);
    EXPECT_TRUE(shows()) << "moved: " << firstDifference(*window_, *box_);
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

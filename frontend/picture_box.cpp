// SPDX-License-Identifier: MIT
#include "picture_box.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace frontend {

namespace {

// The surface's pixels as Qt sees them, without a copy: surfaces store Format_RGB32.
QImage view(const platform::ImageSurface& surface) {
    return QImage(reinterpret_cast<const uchar*>(surface.data()), surface.width(), surface.height(),
                  surface.width() * 4, QImage::Format_RGB32);
}

// `area` scaled by `factor`, rounded outwards to whole pixels.
QRect scaledOutwards(const QRect& area, qreal factor) {
    const auto down = [factor](int v) { return static_cast<int>(std::floor(v * factor)); };
    const auto up = [factor](int v) { return static_cast<int>(std::ceil(v * factor)); };
    return QRect(QPoint(down(area.left()), down(area.top())),
                 QPoint(up(area.left() + area.width()) - 1, up(area.top() + area.height()) - 1));
}

platform::Pixel toPixel(QColor colour) {
    return platform::rgb(static_cast<std::uint8_t>(colour.red()),
                         static_cast<std::uint8_t>(colour.green()),
                         static_cast<std::uint8_t>(colour.blue()));
}

}  // namespace

PictureBox::PictureBox(QWidget* parent, QSize size, QColor background)
    : QWidget(parent), surface_(size.width(), size.height(), toPixel(background)) {
    resize(size);
    setAttribute(Qt::WA_OpaquePaintEvent);
    surface_.setChangeListener(
        [this](const platform::Rect& r) { showChange(QRect(r.x, r.y, r.width, r.height)); });
}

void PictureBox::showChange(const QRect& changed) {
    if (direct_ != nullptr) {
        direct_->send(changed);
        // Copies come in bursts, a meter paint is 33 of them: the server is handed them all at
        // once, when the program is done with what woke it.
        if (!flushQueued_) {
            flushQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    flushQueued_ = false;
                    if (direct_ != nullptr) {
                        direct_->flush();
                    }
                },
                Qt::QueuedConnection);
        }
        if (direct_->area().contains(changed)) {
            return;
        }
    }
    // Everything changed since the last paint is asked for as one rectangle, the gaps between the
    // meter columns included. Asked for column by column, an update was 33 areas, and Qt handed
    // the work on so many to its thread pool: two more threads woke some 350 times a second each,
    // and the program cost twice what it does now.
    changed_ = changed_.united(changed);
    update(scaledOutwards(changed_, scale_));
}

PictureBox::~PictureBox() = default;

void PictureBox::showDirectly(const QRect& area) {
    directArea_ = area;
    followDirectArea();
}

void PictureBox::followDirectArea() {
    // Qt scales what it paints; the server's window shows the pixels as they are, and counts in
    // the screen's pixels, not in Qt's scaled ones.
    // Not before Qt has painted the box once: the columns would show before the form and its
    // labels, which Qt sends to the server only after painting.
    const bool wanted = !directArea_.isEmpty() && isVisible() && paintedSinceShown_ &&
                        scale_ == 1.0 && devicePixelRatioF() == 1.0;
    if (!wanted) {
        direct_.reset();
    } else if (direct_ == nullptr) {
        direct_ = XcbSurfaceWindow::create(*this, directArea_, surface_);
    } else {
        direct_->moveTo(mapTo(window(), direct_->area().topLeft()));
    }
}

void PictureBox::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    paintedSinceShown_ = false;
    followDirectArea();
}

void PictureBox::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    followDirectArea();
}

bool PictureBox::setPicture(const QImage& picture) {
    if (picture.isNull()) {
        return false;
    }
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    // Qt's RGB32 rows may be padded; the surface wants them packed.
    std::vector<platform::Pixel> pixels;
    pixels.reserve(static_cast<std::size_t>(rgb.width()) * static_cast<std::size_t>(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const platform::Pixel*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            pixels.push_back(row[x] | platform::kOpaque);
        }
    }
    surface_.assign(rgb.width(), rgb.height(), pixels.data());
    resize(shownSize(rgb.size()));
    showChange(rgb.rect());
    update();
    return true;
}

QImage PictureBox::image() const {
    return view(surface_).copy();
}

void PictureBox::setDisplayScale(qreal scale) {
    scale_ = scale;
    resize(shownSize({surface_.width(), surface_.height()}));
    update();
    followDirectArea();
}

QSize PictureBox::shownSize(QSize imageSize) const {
    return {static_cast<int>(std::ceil(imageSize.width() * scale_)),
            static_cast<int>(std::ceil(imageSize.height() * scale_))};
}

void PictureBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Image pixels become squares of screen pixels: no smoothing, so the meter segments stay
    // sharp, and at a whole number of screen pixels per image pixel all squares are equal.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.scale(scale_, scale_);
    changed_ = QRect();
    // One copy of the rectangle around everything asked for.
    const QImage image = view(surface_);
    const QRect area =
        scaledOutwards(event->region().boundingRect(), 1.0 / scale_).intersected(image.rect());
    painter.drawImage(area, image, area);
    if (!paintedSinceShown_) {
        paintedSinceShown_ = true;
        followDirectArea();
    }
}

}  // namespace frontend

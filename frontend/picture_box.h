// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <memory>

#include "platform/surface.h"
#include "xcb_surface_window.h"

namespace frontend {

// A picture box: an image in memory with a device context on it (a platform surface), shown by a
// widget. Drawing into the surface with BitBlt schedules a repaint of the area drawn; the paint
// event only copies the image to the screen.
//
// A box used only for its memory image (the composed strip, the mask) is simply never shown.
// User-interface thread only.
class PictureBox : public QWidget {
    Q_OBJECT

  public:
    // A box of `size` pixels whose image starts filled with `background`.
    PictureBox(QWidget* parent, QSize size, QColor background);
    ~PictureBox() override;

    // The device context of the memory image. Stays the same for the box's whole life.
    platform::HDC hdc() const { return surface_.dc(); }

    // Replaces the whole memory image with a fresh copy of `picture` and takes on its size;
    // a null picture is refused (returns false) and changes nothing.
    bool setPicture(const QImage& picture);

    // A copy of the memory image, Format_RGB32.
    QImage image() const;

    // Shows each image pixel as `scale` × `scale` pixels of the widget (1 unless set) and takes
    // the size that holds the whole image. Painting never smooths, so a scale that makes a whole
    // number of screen pixels per image pixel shows every pixel as an equal square.
    void setDisplayScale(qreal scale);
    qreal displayScale() const { return scale_; }

    // Shows `area` of the image, from then on, through a window of the X server's own straight
    // from memory, while the box is visible at scale 1 on a display that can show its pixels as
    // they are (XcbSurfaceWindow); the rest of the box, and everything elsewhere, paints through
    // Qt. The area must hold no child widget, which the window would cover.
    void showDirectly(const QRect& area);
    // Whether the area is shown that way now: from the box's first paint after it is shown on.
    bool showsDirectly() const { return direct_ != nullptr; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    // The widget size that shows an image of `imageSize` whole.
    QSize shownSize(QSize imageSize) const;
    // Brings `changed` of the image to the screen, directly where it can.
    void showChange(const QRect& changed);
    // Makes, moves or drops the direct window as visibility, place and scale now ask.
    void followDirectArea();

    platform::ImageSurface surface_;
    qreal scale_ = 1.0;
    // What the surface's copies have changed since the last paint, in image pixels.
    QRect changed_;
    QRect directArea_;
    std::unique_ptr<XcbSurfaceWindow> direct_;
    bool flushQueued_ = false;
    bool paintedSinceShown_ = false;
};

}  // namespace frontend

// SPDX-License-Identifier: MIT
#pragma once

// How the window fits the screen it opens on, whatever the screen's scale.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtGlobal>

namespace frontend {

// The scale, in the window's own pixels per meter pixel, at which the meter panel is shown on a
// screen of `devicePixelRatio` screen pixels per window pixel: the one that makes a whole number
// of screen pixels per meter pixel, the nearest to the screen's own (at least one). At 1.25 the
// panel is drawn one screen pixel per meter pixel, at 1.5 two, so that every segment and every gap
// between them is as many screen pixels as every other. At a whole ratio it is 1.
qreal panelScale(qreal devicePixelRatio);

// Where a window of `size` goes in the free area `available` of its screen: centred; along an
// axis on which it does not fit, against the area's start, so that the window's title and its
// top-left corner are on the screen.
QPoint centredPosition(const QRect& available, const QSize& size);

}  // namespace frontend

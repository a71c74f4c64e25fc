// SPDX-License-Identifier: MIT
#pragma once

// What the meter panel and the composed strip should hold, worked out from the program's embedded
// pictures by the rules the pictures are stamped by, for tests of everything that draws them.

#include <QImage>
#include <QString>

namespace testsupport {

// The picture stored under `key` in the embedded strip list (IL) or mask list (ILM), as RGB32;
// null when there is none.
QImage stripPicture(const QString& key);
QImage maskPicture(const QString& key);

// The strip as the composition must leave it: the scheme's bar or point strip, and unless the
// mask is "- Keine -", every strip pixel under a black mask pixel (a white one when inverted)
// cleared to black, the mask falling on each frame and the grid column left of it, one row down.
QImage composedStrip(const QString& scheme, const QString& mask, bool points, bool invert);

// Whether meter column `column` of `panel` shows frame `frame` of `strip`, pixel for pixel.
bool columnShows(const QImage& panel, int column, const QImage& strip, int frame);

}  // namespace testsupport

// SPDX-License-Identifier: MIT
#include "panel_checks.h"

#include "embedded_lists.h"
#include "meter_layout.h"

namespace testsupport {

namespace ml = meterlayout;

namespace {

QImage rgb32(const frontend::LookupResult& found) {
    return found.found() ? frontend::imageOf(found.entry->picture).copy() : QImage();
}

}  // namespace

QImage stripPicture(const QString& key) {
    return rgb32(embeddedIL().find(key.toStdString()));
}

QImage maskPicture(const QString& key) {
    return rgb32(embeddedILM().find(key.toStdString()));
}

QImage composedStrip(const QString& scheme, const QString& mask, bool points, bool invert) {
    QImage strip = stripPicture((points ? QStringLiteral("P ") : QStringLiteral("B ")) + scheme);
    if (mask == QStringLiteral("- Keine -")) {
        return strip;
    }
    const QImage m = maskPicture(mask);
    for (int frame = 0; frame < ml::kFrames; ++frame) {
        for (int row = 0; row < ml::kMaskHeight; ++row) {
            for (int column = 0; column < ml::kFramePitch; ++column) {
                const bool white = (m.pixel(column, row) & 0xFFFFFFu) == 0xFFFFFFu;
                if (white == invert) {
                    strip.setPixel(ml::kFramePitch * frame + column, ml::kFrameTop + row,
                                   qRgb(0, 0, 0));
                }
            }
        }
    }
    return strip;
}

bool columnShows(const QImage& panel, int column, const QImage& strip, int frame) {
    return panel.copy(ml::columnLeft(column), ml::kColumnY0, ml::kFrameWidth, ml::kFrameHeight) ==
           strip.copy(ml::frameLeft(frame), ml::kFrameTop, ml::kFrameWidth, ml::kFrameHeight);
}

}  // namespace testsupport

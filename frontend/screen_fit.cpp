// SPDX-License-Identifier: MIT
#include "screen_fit.h"

#include <algorithm>
#include <cmath>

namespace frontend {

qreal panelScale(qreal devicePixelRatio) {
    if (!(devicePixelRatio > 0.0)) {
        return 1.0;
    }
    // Halves round up, as Qt rounds a scale factor when asked to round.
    const qreal whole = std::max(1.0, std::floor(devicePixelRatio + 0.5));
    return whole / devicePixelRatio;
}

QPoint centredPosition(const QRect& available, const QSize& size) {
    return {available.x() + std::max(0, (available.width() - size.width()) / 2),
            available.y() + std::max(0, (available.height() - size.height()) / 2)};
}

}  // namespace frontend

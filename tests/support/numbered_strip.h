// SPDX-License-Identifier: MIT
#pragma once

// A meter strip whose frame f is filled with a colour that names f, so that the frame a meter
// column shows can be read back from the panel.

#include <cstdint>

#include "meter_layout.h"
#include "test_surface.h"

namespace numberedstrip {

namespace ml = meterlayout;

inline testsupport::Pixel frameColour(int f) {
    return testsupport::rgb(static_cast<std::uint8_t>(f), 0x80, 0x40);
}

// Fills the frames of a strip of the program's geometry (its grid is left as it is).
inline void paint(testsupport::TestSurface& strip) {
    for (int f = 0; f < ml::kFrames; ++f) {
        for (int y = ml::kFrameTop; y < ml::kFrameTop + ml::kFrameHeight; ++y) {
            for (int x = ml::frameLeft(f); x < ml::frameLeft(f) + ml::kFrameWidth; ++x) {
                strip.setPixel(x, y, frameColour(f));
            }
        }
    }
}

// The frame that meter column `column` of a panel of the program's geometry shows, or −1 when the
// column does not show one numbered frame whole.
inline int frameShownIn(const testsupport::TestSurface& panel, int column) {
    const int left = ml::columnLeft(column);
    const testsupport::Pixel first = panel.pixel(left, ml::kColumnY0);
    for (int y = ml::kColumnY0; y < ml::kColumnY0 + ml::kFrameHeight; ++y) {
        for (int x = left; x < left + ml::kFrameWidth; ++x) {
            if (panel.pixel(x, y) != first) {
                return -1;
            }
        }
    }
    for (int f = 0; f < ml::kFrames; ++f) {
        if (first == frameColour(f)) {
            return f;
        }
    }
    return -1;
}

}  // namespace numberedstrip

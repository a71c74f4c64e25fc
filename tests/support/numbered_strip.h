#pragma once

// A meter strip whose frame f is filled with a colour that names f, so that the frame a meter
// column shows can be read back from the panel.

#include "platform/surface.h"

namespace numberedstrip {

inline platform::Pixel frameColour(int f) {
    return platform::rgb(static_cast<std::uint8_t>(f), 0x80, 0x40);
}

// Fills the 33 frames (16 × 160 at x = 17·f + 1, y = 1) of a 562 × 162 strip.
inline void paint(platform::ImageSurface& strip) {
    for (int f = 0; f < 33; ++f) {
        for (int y = 1; y <= 160; ++y) {
            for (int x = 17 * f + 1; x <= 17 * f + 16; ++x) {
                strip.setPixel(x, y, frameColour(f));
            }
        }
    }
}

// The frame that column `column` of a panel shows (x = 13 + 21·column, y = 10, 16 × 160), or −1
// when the column does not show one numbered frame whole.
inline int frameShownIn(const platform::ImageSurface& panel, int column) {
    const int left = 13 + 21 * column;
    const platform::Pixel first = panel.pixel(left, 10);
    for (int y = 10; y < 170; ++y) {
        for (int x = left; x < left + 16; ++x) {
            if (panel.pixel(x, y) != first) {
                return -1;
            }
        }
    }
    for (int f = 0; f < 33; ++f) {
        if (first == frameColour(f)) {
            return f;
        }
    }
    return -1;
}

}  // namespace numberedstrip

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace frontend {

// A picture as the image lists hold it: width × height pixels, row by row, each 0xFFRRGGBB.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool isNull() const { return width <= 0 || height <= 0; }
    std::uint32_t pixel(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

}  // namespace frontend

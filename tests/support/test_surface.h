// SPDX-License-Identifier: MIT
#pragma once

// An image with a device context on it, for tests that hand the engine surfaces to paint between:
// the platform's own image surface on Linux, a GDI memory bitmap on Windows.

#include <cstdint>

#include "platform/surface.h"

#if defined(_WIN32)

#include <vector>

namespace testsupport {

// 0x00RRGGBB, as a 32-bit GDI bitmap holds a pixel.
using Pixel = std::uint32_t;

constexpr Pixel rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (Pixel{r} << 16) | (Pixel{g} << 8) | Pixel{b};
}

// A top-down 32-bit DIB section selected into its own memory device context.
class TestSurface {
  public:
    TestSurface(int width, int height, Pixel fill = rgb(0, 0, 0)) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down: row 0 first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = ::CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<Pixel*>(bits);
        previous_ = ::SelectObject(dc_, bitmap_);
        this->fill(fill);
    }
    ~TestSurface() {
        ::SelectObject(dc_, previous_);
        ::DeleteObject(bitmap_);
        ::DeleteDC(dc_);
    }
    TestSurface(const TestSurface&) = delete;
    TestSurface& operator=(const TestSurface&) = delete;

    platform::HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // GDI may still be drawing into the bitmap; a read waits for it.
    Pixel pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) {
            return 0;
        }
        ::GdiFlush();
        return bits_[y * width_ + x] & 0x00FFFFFFu;
    }
    void setPixel(int x, int y, Pixel value) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) {
            ::GdiFlush();
            bits_[y * width_ + x] = value;
        }
    }
    void fill(Pixel value) {
        ::GdiFlush();
        for (int i = 0; i < width_ * height_; ++i) {
            bits_[i] = value;
        }
    }

  private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    Pixel* bits_ = nullptr;
};

// A surface's device context as the 32-bit value callers hand the library.
inline std::int32_t dcValue(const TestSurface& surface) {
    return platform::DcToInt32(surface.dc());
}

}  // namespace testsupport

#else

namespace testsupport {

using Pixel = platform::Pixel;
using TestSurface = platform::ImageSurface;
using platform::rgb;

inline std::int32_t dcValue(const TestSurface& surface) {
    return static_cast<std::int32_t>(surface.dc());
}

}  // namespace testsupport

#endif

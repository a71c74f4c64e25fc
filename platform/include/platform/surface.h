// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/export.h"

namespace platform {

// A device context: a 32-bit handle to an image held in the surface registry. 0 is never valid,
// and a handle whose image has gone is never handed out again for another image.
using HDC = std::uint32_t;

// The device context whose handle value a caller passed as a 32-bit integer.
constexpr HDC DcFromInt32(std::int32_t value) {
    return static_cast<HDC>(value);
}

// The handle value of a device context as a 32-bit integer, the form callers pass it in.
constexpr std::int32_t DcToInt32(HDC dc) {
    return static_cast<std::int32_t>(dc);
}

// Raster operations understood by BitBlt, with their customary values.
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;     // dest = source
inline constexpr std::uint32_t SRCAND = 0x008800C6;      // dest = dest AND source
inline constexpr std::uint32_t NOTSRCCOPY = 0x00330008;  // dest = NOT source

// Pixels are opaque 32-bit RGB, 0xFFRRGGBB, the layout of Qt's QImage::Format_RGB32, so that a
// toolkit can show a surface without converting it. The top byte stays 0xFF through every copy.
using Pixel = std::uint32_t;
inline constexpr Pixel kOpaque = 0xFF000000u;
constexpr Pixel rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return kOpaque | (Pixel{r} << 16) | (Pixel{g} << 8) | Pixel{b};
}

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// An image in memory with a device context on it. The owner registers the image on construction
// and the handle is released on destruction, after which copies naming it are refused.
//
// Threads: surfaces and BitBlt belong to the user-interface thread; the registry takes no lock,
// so that a meter paint never waits.
class PLATFORM_API ImageSurface {
  public:
    ImageSurface(int width, int height, Pixel fill = rgb(0, 0, 0));
    ~ImageSurface();
    ImageSurface(const ImageSurface&) = delete;
    ImageSurface& operator=(const ImageSurface&) = delete;

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }

    Pixel pixel(int x, int y) const;
    void setPixel(int x, int y, Pixel value);
    void fill(Pixel value);
    // Replaces the whole image, taking on the new size; the handle stays the same. `pixels` holds
    // width × height values, row by row; a negative size counts as 0.
    void assign(int width, int height, const Pixel* pixels);

    // Row-major pixel data, width() × height() values. Read-only: every write goes through the
    // members above or BitBlt, so that the surface knows when its pixels change.
    const Pixel* data() const { return pixels_.data(); }

    // Called on the user-interface thread after every BitBlt that changed pixels of this surface,
    // with the part of the rectangle copied that holds every changed pixel (its rows from the
    // first to the last that changed), so that a view can repaint just that. Must not call BitBlt.
    void setChangeListener(std::function<void(const Rect&)> listener);

  private:
    friend struct SurfaceAccess;

    // A rectangle of this surface known to hold exactly the pixels of a source rectangle as they
    // were at `sourceVersion`: a SRCCOPY that would repeat it can be skipped without reading a
    // pixel. Meters that stand still repeat their copies on every paint.
    struct CopyRecord {
        Rect to;
        HDC source = 0;
        std::uint64_t sourceVersion = 0;
        int sourceX = 0;
        int sourceY = 0;
        friend bool operator==(const CopyRecord&, const CopyRecord&) = default;
    };

    // Forgets what is known about `area` and counts a change of pixels.
    void changed(const Rect& area);

    int width_ = 0;
    int height_ = 0;
    std::vector<Pixel> pixels_;
    // Grows with every change of pixels, so that a copy record can tell a changed source.
    std::uint64_t version_ = 0;
    std::vector<CopyRecord> copies_;
    std::function<void(const Rect&)> onChange_;
    HDC dc_ = 0;
};

// Copies a cx × cy rectangle from (xSrc, ySrc) of `src` to (x, y) of `dst` with the raster
// operation `rop`, clipped to both images. Returns false, touching nothing, for a null, unknown or
// released handle or an unknown operation; an empty or wholly clipped rectangle copies nothing and
// succeeds. `src` and `dst` may be the same surface.
PLATFORM_API bool BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int xSrc, int ySrc,
                         std::uint32_t rop);

}  // namespace platform

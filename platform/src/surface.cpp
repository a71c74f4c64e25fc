// SPDX-License-Identifier: MIT
#include "platform/surface.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "handle_table.h"

namespace platform {

struct SurfaceAccess {
    using CopyRecord = ImageSurface::CopyRecord;

    static std::vector<Pixel>& pixels(ImageSurface& s) { return s.pixels_; }
    static std::uint64_t version(const ImageSurface& s) { return s.version_; }

    static bool holdsCopy(const ImageSurface& s, const CopyRecord& copy) {
        return std::find(s.copies_.begin(), s.copies_.end(), copy) != s.copies_.end();
    }

    static void recordCopy(ImageSurface& s, const CopyRecord& copy);

    // `written` was copied over, of which `changed` holds every pixel that changed.
    static void copiedOver(ImageSurface& s, const Rect& written, const Rect& changed) {
        s.changed(written);
        if (s.onChange_) {
            s.onChange_(changed);
        }
    }
};

namespace {

// The surfaces by device context; a stale one can only miss, never hit another image.
struct Registry {
    HandleTable<HDC, ImageSurface*> surfaces;

    ImageSurface* find(HDC dc) const {
        ImageSurface* const* const surface = surfaces.find(dc);
        return surface == nullptr ? nullptr : *surface;
    }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

std::size_t clampSize(int value) {
    return value > 0 ? static_cast<std::size_t>(value) : 0;
}

// Enough for every column of a meter panel and its labels; beyond it the oldest are forgotten,
// which costs a compare, never a wrong pixel.
constexpr std::size_t kMaxCopyRecords = 64;

bool intersects(const Rect& a, const Rect& b) {
    return std::int64_t{a.x} < std::int64_t{b.x} + b.width &&
           std::int64_t{b.x} < std::int64_t{a.x} + a.width &&
           std::int64_t{a.y} < std::int64_t{b.y} + b.height &&
           std::int64_t{b.y} < std::int64_t{a.y} + a.height;
}

bool knownRop(std::uint32_t rop) {
    return rop == SRCCOPY || rop == SRCAND || rop == NOTSRCCOPY;
}

Pixel apply(std::uint32_t rop, Pixel dst, Pixel src) {
    switch (rop) {
        case SRCAND:
            return dst & src;
        case NOTSRCCOPY:
            return ~src | kOpaque;
        default:
            return src;
    }
}

}  // namespace

void SurfaceAccess::recordCopy(ImageSurface& s, const CopyRecord& copy) {
    // A record of the same rectangle from an older source version can never match again.
    std::erase_if(s.copies_, [&](const CopyRecord& known) { return known.to == copy.to; });
    if (s.copies_.size() >= kMaxCopyRecords) {
        s.copies_.erase(s.copies_.begin());
    }
    s.copies_.push_back(copy);
}

ImageSurface::ImageSurface(int width, int height, Pixel fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(clampSize(width) * clampSize(height), fill) {
    dc_ = registry().surfaces.add(this);
}

ImageSurface::~ImageSurface() {
    registry().surfaces.remove(dc_);
}

Pixel ImageSurface::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return 0;
    }
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
}

void ImageSurface::changed(const Rect& area) {
    ++version_;
    std::erase_if(copies_, [&](const CopyRecord& copy) { return intersects(copy.to, area); });
}

void ImageSurface::setPixel(int x, int y, Pixel value) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    changed(Rect{x, y, 1, 1});
    pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
            static_cast<std::size_t>(x)] = value;
}

void ImageSurface::fill(Pixel value) {
    changed(Rect{0, 0, width_, height_});
    std::fill(pixels_.begin(), pixels_.end(), value);
}

void ImageSurface::assign(int width, int height, const Pixel* pixels) {
    // Every record lies within the old size, so the old whole area forgets them all.
    changed(Rect{0, 0, width_, height_});
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    const std::size_t count = clampSize(width_) * clampSize(height_);
    if (pixels == nullptr) {
        pixels_.assign(count, kOpaque);
    } else {
        pixels_.assign(pixels, pixels + count);
    }
}

void ImageSurface::setChangeListener(std::function<void(const Rect&)> listener) {
    onChange_ = std::move(listener);
}

namespace {

// A copy clipped to both images: `to` in the destination, its source corner at (sourceX, sourceY).
struct ClippedCopy {
    Rect to;
    int sourceX = 0;
    int sourceY = 0;
};

// Clips in 64 bits: the arguments may be anywhere in the int range. Nothing when no pixel is left.
std::optional<ClippedCopy> clip(const ImageSurface& to, int x, int y, int cx, int cy,
                                const ImageSurface& from, int xSrc, int ySrc) {
    std::int64_t dx = x, dy = y, sx = xSrc, sy = ySrc, w = cx, h = cy;
    const auto clipLow = [](std::int64_t& a, std::int64_t& b, std::int64_t& extent) {
        const std::int64_t shift = std::max<std::int64_t>({0, -a, -b});
        a += shift;
        b += shift;
        extent -= shift;
    };
    clipLow(dx, sx, w);
    clipLow(dy, sy, h);
    w = std::min({w, std::int64_t{to.width()} - dx, std::int64_t{from.width()} - sx});
    h = std::min({h, std::int64_t{to.height()} - dy, std::int64_t{from.height()} - sy});
    if (w <= 0 || h <= 0) {
        return std::nullopt;
    }
    return ClippedCopy{
        Rect{static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(w), static_cast<int>(h)},
        static_cast<int>(sx), static_cast<int>(sy)};
}

// The source rows of `copy`, one after the other. A copy within one image reads them all before
// anything is written, so that overlapping rectangles behave as if copied through a separate
// buffer.
std::vector<Pixel> stage(const std::vector<Pixel>& in, std::size_t stride,
                         const ClippedCopy& copy) {
    const auto width = static_cast<std::size_t>(copy.to.width);
    std::vector<Pixel> staged;
    staged.reserve(width * static_cast<std::size_t>(copy.to.height));
    for (int row = 0; row < copy.to.height; ++row) {
        const auto begin = in.begin() + static_cast<std::ptrdiff_t>(
                                            static_cast<std::size_t>(copy.sourceY + row) * stride +
                                            static_cast<std::size_t>(copy.sourceX));
        staged.insert(staged.end(), begin, begin + static_cast<std::ptrdiff_t>(width));
    }
    return staged;
}

// One row of `width` pixels under `rop`. Returns whether a pixel changed.
bool copyRow(std::uint32_t rop, Pixel* target, const Pixel* source, std::size_t width) {
    if (rop == SRCCOPY) {
        // Rows are short (a meter column is 16 pixels): a loop without an early exit, which the
        // compiler vectorises, beats a call to memcmp per row.
        Pixel difference = 0;
        for (std::size_t i = 0; i < width; ++i) {
            difference |= target[i] ^ source[i];
        }
        if (difference == 0) {
            return false;
        }
        std::copy(source, source + width, target);
        return true;
    }
    bool changed = false;
    for (std::size_t i = 0; i < width; ++i) {
        const Pixel value = apply(rop, target[i], source[i]);
        changed = changed || value != target[i];
        target[i] = value;
    }
    return changed;
}

}  // namespace

bool BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int xSrc, int ySrc, std::uint32_t rop) {
    ImageSurface* const to = registry().find(dst);
    ImageSurface* const from = registry().find(src);
    if (to == nullptr || from == nullptr || !knownRop(rop)) {
        return false;
    }
    const std::optional<ClippedCopy> copy = clip(*to, x, y, cx, cy, *from, xSrc, ySrc);
    if (!copy) {
        return true;
    }

    // Within one image a copy may change its own source; such copies are not recorded.
    const bool recordable = rop == SRCCOPY && to != from;
    const SurfaceAccess::CopyRecord record{copy->to, src, SurfaceAccess::version(*from),
                                           copy->sourceX, copy->sourceY};
    if (recordable && SurfaceAccess::holdsCopy(*to, record)) {
        return true;
    }

    const auto toStride = static_cast<std::size_t>(to->width());
    const auto fromStride = static_cast<std::size_t>(from->width());
    const auto width = static_cast<std::size_t>(copy->to.width);
    std::vector<Pixel>& out = SurfaceAccess::pixels(*to);
    const std::vector<Pixel> staged =
        to == from ? stage(out, fromStride, *copy) : std::vector<Pixel>{};
    const std::vector<Pixel>& in = SurfaceAccess::pixels(*from);

    // Only the rows that a copy changes are reported: a view repaints nothing for meters that
    // stand, and of a meter that moves, only the segments between its old and its new level.
    int firstChanged = -1;
    int lastChanged = -1;
    for (int row = 0; row < copy->to.height; ++row) {
        Pixel* const target = out.data() + static_cast<std::size_t>(copy->to.y + row) * toStride +
                              static_cast<std::size_t>(copy->to.x);
        const Pixel* const source =
            to == from ? staged.data() + static_cast<std::size_t>(row) * width
                       : in.data() + static_cast<std::size_t>(copy->sourceY + row) * fromStride +
                             static_cast<std::size_t>(copy->sourceX);
        if (copyRow(rop, target, source, width)) {
            firstChanged = firstChanged < 0 ? row : firstChanged;
            lastChanged = row;
        }
    }

    if (firstChanged >= 0) {
        SurfaceAccess::copiedOver(*to, copy->to,
                                  Rect{copy->to.x, copy->to.y + firstChanged, copy->to.width,
                                       lastChanged - firstChanged + 1});
    }
    if (recordable) {
        SurfaceAccess::recordCopy(*to, record);
    }
    return true;
}

}  // namespace platform

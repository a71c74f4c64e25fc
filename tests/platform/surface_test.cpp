// SPDX-License-Identifier: MIT
#include "platform/surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::BitBlt;
using platform::ImageSurface;
using platform::NOTSRCCOPY;
using platform::Pixel;
using platform::rgb;
using platform::SRCAND;
using platform::SRCCOPY;

constexpr Pixel kRed = rgb(0xFF, 0, 0);
constexpr Pixel kBlue = rgb(0, 0, 0xFF);
constexpr Pixel kWhite = rgb(0xFF, 0xFF, 0xFF);

// Counts the pixels of `s` that equal `value`.
int count(const ImageSurface& s, Pixel value) {
    int n = 0;
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            n += s.pixel(x, y) == value ? 1 : 0;
        }
    }
    return n;
}

TEST(ImageSurface, HandlesAreDistinctNonZeroAndNotReused) {
    auto first = std::make_unique<ImageSurface>(2, 2);
    ImageSurface second(2, 2);
    const platform::HDC stale = first->dc();
    EXPECT_NE(stale, 0u);
    EXPECT_NE(stale, second.dc());
    first.reset();
    ImageSurface third(2, 2);
    EXPECT_NE(third.dc(), stale);
}

TEST(BitBlt, RasterOperations) {
    ImageSurface src(1, 1, rgb(0x0F, 0xF0, 0x33));
    struct Case {
        std::uint32_t rop;
        Pixel before;
        Pixel after;
    };
    const Case cases[] = {
        {SRCCOPY, kWhite, rgb(0x0F, 0xF0, 0x33)},
        {SRCAND, rgb(0xFF, 0x0F, 0x11), rgb(0x0F, 0x00, 0x11)},
        {NOTSRCCOPY, kWhite, rgb(0xF0, 0x0F, 0xCC)},
    };
    for (const Case& c : cases) {
        ImageSurface dst(1, 1, c.before);
        EXPECT_TRUE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, c.rop)) << std::hex << c.rop;
        EXPECT_EQ(dst.pixel(0, 0), c.after) << std::hex << c.rop;
    }
}

TEST(BitBlt, CopiesTheRectangleOnly) {
    ImageSurface src(4, 4, kRed);
    src.setPixel(1, 1, kBlue);
    ImageSurface dst(8, 8, kWhite);
    ASSERT_TRUE(BitBlt(dst.dc(), 5, 6, 2, 2, src.dc(), 1, 1, SRCCOPY));
    EXPECT_EQ(dst.pixel(5, 6), kBlue);
    EXPECT_EQ(dst.pixel(6, 6), kRed);
    EXPECT_EQ(dst.pixel(5, 7), kRed);
    EXPECT_EQ(count(dst, kWhite), 64 - 4);
}

TEST(BitBlt, RefusesBadHandlesAndTouchesNothing) {
    ImageSurface dst(4, 4, kWhite);
    auto gone = std::make_unique<ImageSurface>(4, 4, kRed);
    const platform::HDC stale = gone->dc();
    gone.reset();
    ImageSurface src(4, 4, kRed);
    struct Case {
        platform::HDC to;
        platform::HDC from;
        std::uint32_t rop;
    };
    const Case cases[] = {
        {dst.dc(), 0, SRCCOPY},     {0, src.dc(), SRCCOPY},          {dst.dc(), stale, SRCCOPY},
        {stale, src.dc(), SRCCOPY}, {dst.dc(), 0xDEADBEEF, SRCCOPY}, {dst.dc(), src.dc(), 0x42},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(BitBlt(c.to, 0, 0, 4, 4, c.from, 0, 0, c.rop));
    }
    EXPECT_EQ(count(dst, kWhite), 16);
}

TEST(BitBlt, ClipsToBothImages) {
    struct Case {
        int x, y, cx, cy, xSrc, ySrc;
        int expectedRed;
    };
    // The destination is 6 × 6 white, the source 4 × 4 red.
    const Case cases[] = {
        {-2, -2, 4, 4, 0, 0, 4},  // off the top-left of the destination
        {4, 4, 4, 4, 0, 0, 4},    // off the bottom-right of the destination
        {0, 0, 6, 6, 2, 2, 4},    // beyond the source
        {0, 0, 4, 4, -3, -3, 1},  // before the source
        {10, 10, 4, 4, 0, 0, 0},  // wholly outside
        {0, 0, -4, 4, 0, 0, 0},   // negative size
        {0, 0, 0, 0, 0, 0, 0},    // empty
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0, 0, 0},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MIN, 0},
        {-1, 0, INT_MAX, 1, INT_MIN, 0, 0},
    };
    for (const Case& c : cases) {
        ImageSurface dst(6, 6, kWhite);
        ImageSurface src(4, 4, kRed);
        EXPECT_TRUE(BitBlt(dst.dc(), c.x, c.y, c.cx, c.cy, src.dc(), c.xSrc, c.ySrc, SRCCOPY));
        EXPECT_EQ(count(dst, kRed), c.expectedRed) << c.x << "," << c.y << " " << c.cx << "x"
                                                   << c.cy << " from " << c.xSrc << "," << c.ySrc;
    }
}

TEST(BitBlt, OverlappingCopyWithinOneImageReadsTheSourceFirst) {
    ImageSurface s(4, 1, kWhite);
    s.setPixel(0, 0, kRed);
    s.setPixel(1, 0, kBlue);
    ASSERT_TRUE(BitBlt(s.dc(), 1, 0, 3, 1, s.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(s.pixel(1, 0), kRed);
    EXPECT_EQ(s.pixel(2, 0), kBlue);
    EXPECT_EQ(s.pixel(3, 0), kWhite);
}

TEST(BitBlt, InvertingInPlaceTwiceRestores) {
    ImageSurface s(3, 2, kRed);
    s.setPixel(2, 1, kBlue);
    ASSERT_TRUE(BitBlt(s.dc(), 0, 0, 3, 2, s.dc(), 0, 0, NOTSRCCOPY));
    EXPECT_EQ(s.pixel(0, 0), rgb(0, 0xFF, 0xFF));
    ASSERT_TRUE(BitBlt(s.dc(), 0, 0, 3, 2, s.dc(), 0, 0, NOTSRCCOPY));
    EXPECT_EQ(count(s, kRed), 5);
    EXPECT_EQ(s.pixel(2, 1), kBlue);
}

TEST(ImageSurface, ReportsTheChangedRowsOfEveryCopy) {
    ImageSurface dst(10, 10);
    ImageSurface src(4, 4);
    std::vector<platform::Rect> seen;
    dst.setChangeListener([&](const platform::Rect& r) { seen.push_back(r); });
    src.fill(kRed);
    BitBlt(dst.dc(), 8, -1, 4, 4, src.dc(), 0, 0, SRCCOPY);
    BitBlt(dst.dc(), 20, 20, 4, 4, src.dc(), 0, 0, SRCCOPY);  // nothing written, nothing reported
    BitBlt(dst.dc(), 8, -1, 4, 4, src.dc(), 0, 0, SRCCOPY);   // the same pixels again
    BitBlt(dst.dc(), 8, 0, 2, 3, src.dc(), 0, 0, SRCAND);     // red AND red is red
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (platform::Rect{8, 0, 2, 3}));
    src.setPixel(1, 2, kBlue);
    BitBlt(dst.dc(), 8, -1, 4, 4, src.dc(), 0, 0, SRCCOPY);
    ASSERT_EQ(seen.size(), 2u) << "one changed pixel is a change";
    EXPECT_EQ(seen[1], (platform::Rect{8, 1, 2, 1})) << "only its row";
    // Rows that changed with one between that did not: the span from the first to the last.
    src.setPixel(0, 1, kWhite);
    src.setPixel(0, 3, kWhite);
    BitBlt(dst.dc(), 8, -1, 4, 4, src.dc(), 0, 0, SRCCOPY);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2], (platform::Rect{8, 0, 2, 3}));
}

// A repeated copy that would change nothing is skipped without reading pixels; this must never
// leave stale pixels behind, whichever image changed in between and however.
TEST(BitBlt, RepeatedCopyIsRedoneAfterAnyChangeOfEitherImage) {
    struct Images {
        ImageSurface source{4, 4};
        ImageSurface target{8, 8};
        ImageSurface other{8, 8, kBlue};
    };
    struct Case {
        std::string what;
        std::function<void(Images&)> between;
        bool reported;  // whether the repeated copy changes pixels
    };
    const Case cases[] = {
        {"nothing", [](Images&) {}, false},
        {"target pixel inside", [](Images& i) { i.target.setPixel(3, 3, kWhite); }, true},
        {"target pixel outside", [](Images& i) { i.target.setPixel(7, 7, kWhite); }, false},
        {"target filled", [](Images& i) { i.target.fill(kBlue); }, true},
        {"target assigned",
         [](Images& i) {
             const std::vector<Pixel> white(64, kWhite);
             i.target.assign(8, 8, white.data());
         },
         true},
        {"another copy over a corner",
         [](Images& i) { BitBlt(i.target.dc(), 4, 4, 2, 2, i.other.dc(), 0, 0, SRCCOPY); }, true},
        {"another copy beside",
         [](Images& i) { BitBlt(i.target.dc(), 5, 0, 3, 8, i.other.dc(), 0, 0, SRCCOPY); }, false},
        {"AND over a row",
         [](Images& i) { BitBlt(i.target.dc(), 0, 3, 8, 1, i.other.dc(), 0, 0, SRCAND); }, true},
        {"inverted in place",
         [](Images& i) { BitBlt(i.target.dc(), 2, 2, 1, 1, i.target.dc(), 2, 2, NOTSRCCOPY); },
         true},
        {"copied within the target",
         [](Images& i) { BitBlt(i.target.dc(), 2, 2, 2, 2, i.target.dc(), 0, 0, SRCCOPY); }, true},
        {"source pixel inside", [](Images& i) { i.source.setPixel(1, 1, kBlue); }, true},
        {"source pixel outside", [](Images& i) { i.source.setPixel(3, 3, kBlue); }, false},
        {"source filled", [](Images& i) { i.source.fill(kWhite); }, true},
        {"source copied over",
         [](Images& i) { BitBlt(i.source.dc(), 0, 0, 1, 1, i.other.dc(), 0, 0, SRCCOPY); }, true},
    };
    for (const Case& c : cases) {
        Images images;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                images.source.setPixel(x, y,
                                       rgb(static_cast<std::uint8_t>(16 * x),
                                           static_cast<std::uint8_t>(16 * y), 0x80));
            }
        }
        const auto copy = [&] {
            return BitBlt(images.target.dc(), 2, 2, 3, 3, images.source.dc(), 0, 0, SRCCOPY);
        };
        ASSERT_TRUE(copy()) << c.what;
        c.between(images);
        int reports = 0;
        images.target.setChangeListener([&](const platform::Rect&) { ++reports; });
        ASSERT_TRUE(copy()) << c.what;
        EXPECT_EQ(reports, c.reported ? 1 : 0) << c.what;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(images.target.pixel(2 + x, 2 + y), images.source.pixel(x, y))
                    << c.what << " at " << x << "," << y;
            }
        }
        EXPECT_TRUE(BitBlt(images.target.dc(), 2, 2, 3, 3, images.source.dc(), 1, 0, SRCCOPY));
        EXPECT_EQ(images.target.pixel(2, 2), images.source.pixel(1, 0))
            << c.what << ": another source position is another copy";
    }
}

TEST(ImageSurface, AssignTakesTheNewSizeAndKeepsTheHandle) {
    ImageSurface s(2, 2, kWhite);
    const platform::HDC dc = s.dc();
    const std::vector<Pixel> picture(3 * 5, kBlue);
    s.assign(3, 5, picture.data());
    EXPECT_EQ(s.dc(), dc);
    EXPECT_EQ(s.width(), 3);
    EXPECT_EQ(s.height(), 5);
    EXPECT_EQ(count(s, kBlue), 15);
    EXPECT_EQ(s.pixel(3, 0), 0u) << "outside reads as 0";
}

}  // namespace

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "embedded_lists.h"
#include "meter_layout.h"
#include "qt_image_lists.h"

namespace {

using meterlayout::kMaskHeight;
using meterlayout::kMaskWidth;
// Only these two exact opaque values count; any other pixel is shown as '?' and fails the row
// comparison.
constexpr QRgb kWhite = 0xFFFFFFFFu;  // keeps the meter
constexpr QRgb kBlack = 0xFF000000u;  // clears it

// The embedded ILM position, the key expected there, and five pattern rows repeated down the
// picture.
struct MaskCase {
    const char* label;
    int position;
    const char* key;
    // Pattern row y mod 5, columns 0..17; '#' keeps, '.' clears.
    std::array<const char*, 5> pattern;
};

// Positions 1 to 5 in the embedded ILM order; the key check below catches a table entry paired
// with the wrong position.
const MaskCase kMasks[] = {
    {"DoppelPunkt",
     1,
     "Doppel-Punkt",
     {".....##....##.....",  //
      "....####..####....",  //
      "....####..####....",  //
      ".....##....##.....",  //
      ".................."}},
    {"Pfeil2",
     2,
     "Pfeil 2",
     {"..................",  //
      "........##........",  //
      "......######......",  //
      "....##########....",  //
      ".#####......#####."}},
    {"Rechteck",
     3,
     "Rechteck",
     {"..................",  //
      ".################.",  //
      ".################.",  //
      ".################.",  //
      ".................."}},
    {"Punkt",
     4,
     "Punkt",
     {"..................",  //
      "........##........",  //
      ".......####.......",  //
      ".......####.......",  //
      "........##........"}},
    {"Pfeil1",
     5,
     "Pfeil 1",
     {"........##........",  //
      "......######......",  //
      "....##########....",  //
      "..##############..",  //
      "##################"}},
};

void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.label;
}

class Mask : public ::testing::TestWithParam<MaskCase> {
  protected:
    // Looked up by position in the embedded ILM; a position outside 1 to count throws
    // out_of_range.
    const frontend::ImageEntry& entry() const { return embeddedILM().at(GetParam().position); }
};

TEST_P(Mask, EveryRowRepeatsItsPatternRow) {
    const MaskCase& c = GetParam();
    ASSERT_EQ(entry().key, c.key);
    const QImage picture = frontend::imageOf(entry().picture);
    ASSERT_EQ(picture.width(), kMaskWidth);
    ASSERT_EQ(picture.height(), kMaskHeight);
    // Every pattern row must be as long as the mask is wide; the rows here have 18 characters, so
    // this passes only with a mask width of 18.
    for (const char* row : c.pattern) {
        ASSERT_EQ(std::strlen(row), static_cast<std::size_t>(kMaskWidth)) << row;
    }
    for (int y = 0; y < kMaskHeight; ++y) {
        // Row y uses pattern row y mod 5, e.g. y = 7 uses row 2.
        const char* row = c.pattern[static_cast<std::size_t>(y % 5)];
        std::string actual;
        for (int x = 0; x < kMaskWidth; ++x) {
            const QRgb pixel = picture.pixel(x, y);
            // Grey or coloured pixels, such as antialiased edges, become '?' and fail the row.
            actual += pixel == kWhite ? '#' : pixel == kBlack ? '.' : '?';
        }
        ASSERT_EQ(actual, row) << "row " << y;
    }
}

// The meter column is centred on the line between columns 8 and 9, so a lopsided mask would lean.
// Checked on the picture itself, independently of the pattern table above.
TEST_P(Mask, IsSymmetricAboutTheColumnCentre) {
    const QImage picture = frontend::imageOf(entry().picture);
    ASSERT_EQ(picture.width(), kMaskWidth);
    for (int y = 0; y < picture.height(); ++y) {
        // Each column x is compared with its mirror width − 1 − x; with 18 columns, 0 pairs with
        // 17 and 8 with 9, and the middle line falls between them.
        for (int x = 0; x < kMaskWidth / 2; ++x) {
            ASSERT_EQ(picture.pixel(x, y), picture.pixel(kMaskWidth - 1 - x, y))
                << "row " << y << " column " << x;
        }
    }
}

// Test names come from the labels, which must be valid test-name characters, hence no hyphens or
// spaces.
INSTANTIATE_TEST_SUITE_P(Masks, Mask, ::testing::ValuesIn(kMasks),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

}  // namespace

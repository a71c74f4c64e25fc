// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "embedded_lists.h"
#include "meter_layout.h"
#include "qt_image_lists.h"

namespace {

using meterlayout::frameLeft;
using meterlayout::kFramePitch;
using meterlayout::kFrameWidth;
using meterlayout::kRowsPerStep;
constexpr int kFrameCount = meterlayout::kFrames;
constexpr int kFrameRows = meterlayout::kFrameHeight;  // y = 1..160 inside the strip
constexpr int kSteps = meterlayout::kSteps;

constexpr QRgb rgb(std::uint32_t rrggbb) {
    return 0xFF000000u | rrggbb;
}
constexpr QRgb kWhite = rgb(0xFFFFFF);

int stepOfRow(int y) {
    return kSteps - (y - 1) / kRowsPerStep;
}
int topRowOfStep(int step) {
    return (kSteps - step) * kRowsPerStep + 1;
}
QRect frameRect(int frame) {
    return {frameLeft(frame), 1, kFrameWidth, kFrameRows};
}

// A frame row is one colour (checked separately), so its first pixel speaks for it.
QRgb rowColour(const QImage& strip, int frame, int y) {
    return strip.pixel(frameLeft(frame), y);
}

std::string hex(QRgb colour) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", colour & 0xFFFFFFu);
    return text;
}

QImage strip(int position) {
    return frontend::imageOf(embeddedIL().at(position).picture);
}

enum class Kind { Bar, Point };

bool expectLit(Kind kind, int frame, int y) {
    return kind == Kind::Bar ? stepOfRow(y) <= frame : stepOfRow(y) == std::max(frame, 1);
}

// Colours by row, top down, as a scheme assigns them. `lit` is unused for ramps.
struct RowZone {
    int lastRow;
    std::uint32_t lit;
    std::uint32_t unlit;
};

struct SchemeCase {
    const char* label;
    int barPosition;  // the point strip is the next position
    bool ramp;
    std::vector<RowZone> zones;
};

const SchemeCase kSchemes[] = {
    {"GruenGelbRot",
     1,
     false,
     {{40, 0xFF0000, 0x4F0000}, {50, 0xFFFF00, 0x4D4D00}, {160, 0x00FF00, 0x004000}}},
    {"Blau", 3, false, {{160, 0x4040FF, 0x000040}}},
    {"Rot", 5, false, {{160, 0xFF0000, 0x400000}}},
    {"VerlaufBlauRot", 7, true, {{160, 0, 0x000040}}},
    {"VerlaufSchwarzWeiss", 9, true, {{160, 0, 0x000040}}},
};

const RowZone& zoneOfRow(const SchemeCase& scheme, int y) {
    const auto it = std::find_if(scheme.zones.begin(), scheme.zones.end(),
                                 [y](const RowZone& zone) { return y <= zone.lastRow; });
    return it != scheme.zones.end() ? *it : scheme.zones.back();
}

void PrintTo(const SchemeCase& c, std::ostream* os) {
    *os << c.label;
}

class StripScheme : public ::testing::TestWithParam<SchemeCase> {
  protected:
    QImage bar() const { return strip(GetParam().barPosition); }
    QImage point() const { return strip(GetParam().barPosition + 1); }
};

// The white grid and one colour per frame row: the meters copy 16-pixel frames out of the strip
// and would show stripes or grid lines if either were off by a pixel.
::testing::AssertionResult hasGridAndFlatRows(const QImage& picture) {
    if (picture.size() != QSize(meterlayout::kStripWidth, meterlayout::kStripHeight)) {
        return ::testing::AssertionFailure()
               << "size " << picture.width() << "×" << picture.height();
    }
    for (int x = 0; x < picture.width(); ++x) {
        for (int y : {0, meterlayout::kStripHeight - 1}) {
            if (picture.pixel(x, y) != kWhite) {
                return ::testing::AssertionFailure() << "grid row " << y << " at x " << x;
            }
        }
    }
    for (int k = 0; k <= kFrameCount; ++k) {
        for (int y = 0; y < picture.height(); ++y) {
            if (picture.pixel(k * kFramePitch, y) != kWhite) {
                return ::testing::AssertionFailure()
                       << "grid column " << k * kFramePitch << " y " << y;
            }
        }
    }
    for (int frame = 0; frame < kFrameCount; ++frame) {
        for (int y = 1; y <= kFrameRows; ++y) {
            for (int x = frameLeft(frame); x < frameLeft(frame) + kFrameWidth; ++x) {
                if (picture.pixel(x, y) != rowColour(picture, frame, y)) {
                    return ::testing::AssertionFailure()
                           << "frame " << frame << " row " << y << " not one colour at x " << x;
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_P(StripScheme, GridIsWhiteAndEveryFrameRowIsOneColour) {
    EXPECT_TRUE(hasGridAndFlatRows(bar()));
    EXPECT_TRUE(hasGridAndFlatRows(point()));
}

// Every row of every frame: lit exactly where a bar or a point reaches, in the colour of its row's
// zone; unlit rows in the zone's unlit colour. Ramps are checked in detail below; here a lit ramp
// row only has to differ from the unlit colour (no ramp value can equal 000040).
::testing::AssertionResult lightsAsTheSchemeSays(const QImage& picture, const SchemeCase& scheme,
                                                 Kind kind) {
    for (int frame = 0; frame < kFrameCount; ++frame) {
        for (int y = 1; y <= kFrameRows; ++y) {
            const RowZone& zone = zoneOfRow(scheme, y);
            const QRgb colour = rowColour(picture, frame, y);
            const bool lit = expectLit(kind, frame, y);
            const bool ok = !lit          ? colour == rgb(zone.unlit)
                            : scheme.ramp ? colour != rgb(zone.unlit)
                                          : colour == rgb(zone.lit);
            if (!ok) {
                return ::testing::AssertionFailure()
                       << (kind == Kind::Bar ? "bar" : "point") << " frame " << frame << " row "
                       << y << (lit ? " should be lit" : " should be unlit") << ", is "
                       << hex(colour);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_P(StripScheme, BarLightsStepsOneToFrame) {
    EXPECT_TRUE(lightsAsTheSchemeSays(bar(), GetParam(), Kind::Bar));
}

TEST_P(StripScheme, PointLightsTheFramesStepOnly) {
    EXPECT_TRUE(lightsAsTheSchemeSays(point(), GetParam(), Kind::Point));
}

TEST_P(StripScheme, BarFrameZeroIsUnlitAndPointFrameZeroRepeatsFrameOne) {
    for (int y = 1; y <= kFrameRows; ++y) {
        EXPECT_EQ(hex(rowColour(bar(), 0, y)), hex(rgb(zoneOfRow(GetParam(), y).unlit))) << y;
    }
    EXPECT_TRUE(point().copy(frameRect(0)) == point().copy(frameRect(1)));
    EXPECT_FALSE(point().copy(frameRect(1)) == point().copy(frameRect(2)));
}

INSTANTIATE_TEST_SUITE_P(Schemes, StripScheme, ::testing::ValuesIn(kSchemes),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

constexpr QRgb kGreen = rgb(0x00FF00);
constexpr QRgb kYellow = rgb(0xFFFF00);
constexpr QRgb kRed = rgb(0xFF0000);

TEST(GreenYellowRed, FullBarHas110Green10Yellow40RedRows) {
    int green = 0;
    int yellow = 0;
    int red = 0;
    for (int y = 1; y <= kFrameRows; ++y) {
        const QRgb colour = rowColour(strip(1), 32, y);
        green += colour == kGreen ? 1 : 0;
        yellow += colour == kYellow ? 1 : 0;
        red += colour == kRed ? 1 : 0;
    }
    EXPECT_EQ(green, 110);
    EXPECT_EQ(yellow, 10);
    EXPECT_EQ(red, 40);
}

// A point takes the colour of the step it stands on, so it changes colour at the zone edges.
TEST(GreenYellowRed, PointColourFollowsItsStep) {
    struct PointCase {
        int frame;
        QRgb colour;
    };
    const PointCase cases[] = {
        {0, kGreen},   {1, kGreen}, {22, kGreen}, {23, kYellow},
        {24, kYellow}, {25, kRed},  {32, kRed},
    };
    for (const PointCase& c : cases) {
        const int top = topRowOfStep(std::max(c.frame, 1));
        for (int y = top; y < top + kRowsPerStep; ++y) {
            EXPECT_EQ(hex(rowColour(strip(2), c.frame, y)), hex(c.colour))
                << "frame " << c.frame << " row " << y;
        }
    }
}

struct RampCase {
    const char* label;
    int barPosition;  // the point strip is the next position
    bool blueToRed;   // (i, 0, 255 − i); otherwise (i, i, i)
    QRgb fullBarTop;
    QRgb fullBarBottom;
    std::array<QRgb, kRowsPerStep> fiveRows;  // top to bottom, exact
};

const RampCase kRamps[] = {
    {"VerlaufBlauRot",
     7,
     true,
     rgb(0xFF0000),
     rgb(0x0000FF),
     {rgb(0xE50019), rgb(0xB2004C), rgb(0x7F007E), rgb(0x4B00B2), rgb(0x1900E6)}},
    {"VerlaufSchwarzWeiss",
     9,
     false,
     rgb(0xFFFFFF),
     rgb(0x000000),
     {rgb(0xE5E5E5), rgb(0xB2B2B2), rgb(0x7F7F7F), rgb(0x4B4B4B), rgb(0x191919)}},
};

// Each channel of `actual` within `levels` of the exact value.
::testing::AssertionResult within(int levels, QRgb actual, double red, double green, double blue) {
    const bool ok = std::abs(qRed(actual) - red) <= levels &&
                    std::abs(qGreen(actual) - green) <= levels &&
                    std::abs(qBlue(actual) - blue) <= levels;
    if (ok) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << hex(actual) << " is not within " << levels << " of ("
                                         << red << ", " << green << ", " << blue << ")";
}

void PrintTo(const RampCase& c, std::ostream* os) {
    *os << c.label;
}

class Ramp : public ::testing::TestWithParam<RampCase> {
  protected:
    QImage bar() const { return strip(GetParam().barPosition); }
    QImage point() const { return strip(GetParam().barPosition + 1); }
};

TEST_P(Ramp, FullBarRunsFromTopColourToBottomColour) {
    const RampCase& c = GetParam();
    const QRgb top = rowColour(bar(), 32, 1);
    const QRgb bottom = rowColour(bar(), 32, kFrameRows);
    EXPECT_TRUE(within(2, top, qRed(c.fullBarTop), qGreen(c.fullBarTop), qBlue(c.fullBarTop)));
    EXPECT_TRUE(
        within(2, bottom, qRed(c.fullBarBottom), qGreen(c.fullBarBottom), qBlue(c.fullBarBottom)));
}

// Five lit rows carry the stored values exactly: every point frame, and bar frame 1.
TEST_P(Ramp, FiveRowRampsAreTheStoredValues) {
    const RampCase& c = GetParam();
    for (int k = 0; k < kRowsPerStep; ++k) {
        const QRgb expected = c.fiveRows[static_cast<std::size_t>(k)];
        EXPECT_EQ(hex(rowColour(bar(), 1, topRowOfStep(1) + k)), hex(expected)) << "bar row " << k;
        for (int frame = 0; frame < kFrameCount; ++frame) {
            const int y = topRowOfStep(std::max(frame, 1)) + k;
            EXPECT_EQ(hex(rowColour(point(), frame, y)), hex(expected))
                << "point frame " << frame << " row " << k;
        }
    }
    EXPECT_TRUE(bar().copy(frameRect(1)) == point().copy(frameRect(1)));
}

// Longer bars spread the ramp over all their lit rows: row k of n at 255·(n − k − ½)/n.
TEST_P(Ramp, EveryBarRowFollowsTheRampWithinTwoLevels) {
    const RampCase& c = GetParam();
    for (int frame = 1; frame < kFrameCount; ++frame) {
        const int n = frame * kRowsPerStep;
        const int top = topRowOfStep(frame);
        for (int k = 0; k < n; ++k) {
            const double i = 255.0 * (n - k - 0.5) / n;
            const QRgb colour = rowColour(bar(), frame, top + k);
            EXPECT_TRUE(c.blueToRed ? within(2, colour, i, 0, 255 - i) : within(2, colour, i, i, i))
                << "frame " << frame << " row " << k << " of " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ramps, Ramp, ::testing::ValuesIn(kRamps),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

}  // namespace

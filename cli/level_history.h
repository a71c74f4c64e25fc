// SPDX-License-Identifier: MIT
#pragma once

// The level history that analyser-levels draws: time runs to the right, one pixel column per
// buffer, and every meter has a row band whose colour is the frame it showed.

#include <QColor>
#include <QImage>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "meter_layout.h"
#include "pegelwerk/meter_renderer.h"
#include "picture_text.h"

namespace levelhistory {

inline constexpr int kMeters = pegelwerk::kPaintedColumns;
inline constexpr int kBandMeters = pegelwerk::kBandCount;
inline constexpr int kFrames = meterlayout::kFrames;

// Longer recordings are drawn with several buffers per column, so that the picture stays small
// enough to open and look at.
inline constexpr std::size_t kMaxColumns = 4000;

// Layout in pixels. A meter's band is kRowFillPx of colour over one line of background, so that
// neighbouring meters with the same frame stay apart; L and R sit a little below the bands.
inline constexpr int kRowPitchPx = 12;
inline constexpr int kRowFillPx = 11;
inline constexpr int kChannelGapPx = 6;
inline constexpr int kLeftMarginPx = 52;   // the band names
inline constexpr int kRightMarginPx = 88;  // the colour key
inline constexpr int kTopMarginPx = 8;
inline constexpr int kBottomMarginPx = 28;  // the time axis
inline constexpr int kTickLengthPx = 4;

// The top pixel row of meter `meter` (painting order: bands 0…30, then L, then R).
constexpr int meterTop(int meter) {
    return kTopMarginPx + meter * kRowPitchPx + (meter >= kBandMeters ? kChannelGapPx : 0);
}
// The first pixel row below the plot; the time axis line lies on it.
inline constexpr int kPlotBottom = meterTop(kMeters);

// Buffers drawn into one column: 1 while the recording fits, else the fewest that make it fit.
constexpr std::size_t buffersPerColumn(std::size_t buffers) {
    return buffers <= kMaxColumns ? 1 : (buffers + kMaxColumns - 1) / kMaxColumns;
}
constexpr std::size_t columnCount(std::size_t buffers) {
    const std::size_t group = buffersPerColumn(buffers);
    return (buffers + group - 1) / group;
}

// Which buffers each pixel column shows: column c shows buffers first(c) … end(c) − 1, that is
// buffersPerColumnNum / buffersPerColumnDen buffers a column, at least one.
struct ColumnMap {
    std::size_t buffers = 0;
    std::size_t columns = 0;
    std::size_t buffersPerColumnNum = 1;
    std::size_t buffersPerColumnDen = 1;

    // Without a width, whole buffers per column as above; with one, exactly `widthPx` columns,
    // stretched or squeezed over the recording.
    static ColumnMap of(std::size_t buffers, std::optional<int> widthPx);

    std::size_t first(std::size_t column) const {
        return column * buffersPerColumnNum / buffersPerColumnDen;
    }
    std::size_t end(std::size_t column) const {
        const std::size_t last = (column + 1) * buffersPerColumnNum / buffersPerColumnDen;
        return std::min(buffers, std::max(last, first(column) + 1));
    }
};
constexpr int imageWidth(std::size_t columns) {
    return kLeftMarginPx + static_cast<int>(columns) + kRightMarginPx;
}
inline constexpr int kImageHeight = kPlotBottom + kBottomMarginPx;

// One buffer's frames, 0…32 per meter in painting order.
using Frames = std::array<std::uint8_t, kMeters>;

// Each column's frames: the highest frame of its buffers per meter, so that a short loud moment
// still shows when many buffers share a column.
std::vector<Frames> peakColumns(const std::vector<Frames>& buffers, const ColumnMap& map);

// The colour of each frame, frame 0 first, as RGB32.
using FrameColours = std::array<QRgb, kFrames>;

// The colours of a scheme, read from its bar strip (of the program's geometry: frames behind a
// one-pixel grid, step 1 at the bottom). Frame f takes the segment that it
// lights at the top, step max(f, 1), and mixes 32 − f parts of that segment's unlit colour (as
// frame 0 shows it) with f parts of its lit colour (as frame 32 shows it). So the hue says which
// zone of the scheme a level reached, and the brightness how far up it got; frame 0 is the unlit
// bottom segment, the colour of a silent meter. A strip smaller than the program's gives all black.
FrameColours frameColours(const QImage& barStrip);

struct Style {
    FrameColours colours{};
    picturetext::Face* face = nullptr;  // the face of the meter labels, at the history's size
    // Bands without a filter at the rate are drawn as absent: dark, with a dotted line.
    std::array<bool, kBandMeters> built{};
    std::optional<int> widthPx;  // of the plot; see ColumnMap
};

// The picture of `buffers` (one entry per buffer of kFramesPerBuffer frames, in time order) of a
// recording at `sampleRateHz` (> 0): time ticks in whole seconds along the bottom, the band names
// of the meter labels along the left and a key of the colours in dBFS on the right (the bands'
// and the channels' scales differ by the band level's factor of 4). Format_RGB32, of
// imageWidth(ColumnMap::of(…).columns) × kImageHeight pixels. Allocates; needs no
// QGuiApplication. `style.face` must be set.
QImage drawHistory(const std::vector<Frames>& buffers, int sampleRateHz, const Style& style);

}  // namespace levelhistory

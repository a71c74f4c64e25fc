// SPDX-License-Identifier: MIT
#include "level_history.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>

#include "decibels.h"
#include "form_description.h"
#include "pegelwerk/band_analyser.h"

namespace levelhistory {

namespace {

using meterlayout::frameLeft;
using meterlayout::kFrameTop;
using meterlayout::kFrameWidth;
using meterlayout::kRowsPerStep;
using meterlayout::kSteps;
using meterlayout::kStripHeight;
using meterlayout::kStripWidth;

constexpr QRgb kBackground = 0xFF000000u;
// Text and axis in light grey: readable on black whatever the scheme (a blue label colour is not).
constexpr QRgb kText = 0xFFC8C8C8u;
// A band without a filter: the dots of its row, and its name, in a grey no scheme's colour has.
constexpr QRgb kAbsent = 0xFF606060u;
constexpr int kAbsentDotSpacingPx = 4;

// Ticks closer than this would crowd their labels.
constexpr int kMinTickSpacingPx = 40;

// The colour key: one cell per frame, frame 32 at the top.
constexpr int kKeyGapPx = 10;
constexpr int kKeyCellWidthPx = 12;
constexpr int kKeyCellHeightPx = 8;

// The level in dBFS at which frame `frame` starts, for a band and for a channel: one frame per
// decibel of 20 · log10(level), the top frame from 90 − 1 per frame (as FrameIndex counts).
double dbfsOfFrame(int frame, double fullScale) {
    return static_cast<double>(frame + 90 - kFrames) - 20.0 * std::log10(fullScale);
}

// A whole number of decibels with a true minus sign.
std::string decibelText(double dbfs) {
    const long rounded = std::lround(dbfs);
    return rounded < 0 ? "\u2212" + std::to_string(-rounded) : std::to_string(rounded);
}

QRgb mix(QRgb unlit, QRgb lit, int frame) {
    const auto channel = [frame](int from, int to) {
        return (from * (kSteps - frame) + to * frame + kSteps / 2) / kSteps;
    };
    return qRgb(channel(qRed(unlit), qRed(lit)), channel(qGreen(unlit), qGreen(lit)),
                channel(qBlue(unlit), qBlue(lit)));
}

// Whole seconds between ticks: the first of these that leaves room for the labels, then doubling.
int tickStepSeconds(double pixelsPerSecond) {
    static constexpr int kTickSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    for (const int step : kTickSteps) {
        if (step * pixelsPerSecond >= kMinTickSpacingPx) {
            return step;
        }
    }
    int step = 3600;
    while (step * pixelsPerSecond < kMinTickSpacingPx) {
        step *= 2;
    }
    return step;
}

}  // namespace

ColumnMap ColumnMap::of(std::size_t buffers, std::optional<int> widthPx) {
    ColumnMap map;
    map.buffers = buffers;
    if (widthPx && *widthPx > 0) {
        map.columns = static_cast<std::size_t>(*widthPx);
        map.buffersPerColumnNum = buffers;
        map.buffersPerColumnDen = map.columns;
    } else {
        map.columns = columnCount(buffers);
        map.buffersPerColumnNum = buffersPerColumn(buffers);
    }
    return map;
}

std::vector<Frames> peakColumns(const std::vector<Frames>& buffers, const ColumnMap& map) {
    std::vector<Frames> columns(map.columns, Frames{});
    for (std::size_t c = 0; c < map.columns; ++c) {
        for (std::size_t b = map.first(c); b < map.end(c); ++b) {
            for (std::size_t m = 0; m < columns[c].size(); ++m) {
                columns[c][m] = std::max(columns[c][m], buffers[b][m]);
            }
        }
    }
    return columns;
}

FrameColours frameColours(const QImage& barStrip) {
    FrameColours colours{};
    colours.fill(kBackground);
    if (barStrip.width() < kStripWidth || barStrip.height() < kStripHeight) {
        return colours;
    }
    const QImage strip = barStrip.convertToFormat(QImage::Format_RGB32);
    // The middle of a frame's columns and of a step's rows: away from the grid and any edge.
    const int litX = frameLeft(kFrames - 1) + kFrameWidth / 2;
    const int unlitX = frameLeft(0) + kFrameWidth / 2;
    for (int frame = 0; frame < kFrames; ++frame) {
        const int step = std::max(frame, 1);
        const int y = (kSteps - step) * kRowsPerStep + kFrameTop + kRowsPerStep / 2;
        colours[static_cast<std::size_t>(frame)] =
            mix(strip.pixel(unlitX, y), strip.pixel(litX, y), frame);
    }
    return colours;
}

namespace {

// The plot: each meter's row band in the colour of its frame per column; a band without a filter
// stays dark, with a dotted line through it.
void drawPlot(QImage& image, const std::vector<Frames>& columns, const Style& style) {
    const int plotWidth = static_cast<int>(columns.size());
    for (int meter = 0; meter < kMeters; ++meter) {
        const bool absent = meter < kBandMeters && !style.built[static_cast<std::size_t>(meter)];
        for (int y = meterTop(meter); y < meterTop(meter) + kRowFillPx; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y)) + kLeftMarginPx;
            const bool dotted = y == meterTop(meter) + kRowFillPx / 2;
            for (int x = 0; x < plotWidth; ++x) {
                // The dots start half a spacing in, clear of the plot's left edge.
                row[x] = absent ? (dotted && x % kAbsentDotSpacingPx == kAbsentDotSpacingPx / 2
                                       ? kAbsent
                                       : kBackground)
                                : style.colours[columns[static_cast<std::size_t>(x)]
                                                       [static_cast<std::size_t>(meter)]];
            }
        }
    }
}

// Band names, right-aligned against the plot and centred on their rows.
void drawNames(QImage& image, const Style& style) {
    for (int meter = 0; meter < kMeters; ++meter) {
        const bool absent = meter < kBandMeters && !style.built[static_cast<std::size_t>(meter)];
        const QRect box(0, meterTop(meter) - 4, kLeftMarginPx - 4, kRowFillPx + 8);
        style.face->draw(image, box, picturetext::Align::Right,
                         frontend::kLabelTexts[static_cast<std::size_t>(meter)],
                         absent ? kAbsent : kText);
    }
}

// The time axis: ticks at whole seconds, at the column that holds each. Column c starts with
// buffer c · num / den, that is at c · num · 1764 / (den · rate) seconds; positions are worked out
// in whole numbers so that a tick falls on its column exactly.
void drawTimeAxis(QImage& image, QPainter& painter, picturetext::Face& face, const ColumnMap& map,
                  int sampleRateHz) {
    const int plotWidth = static_cast<int>(map.columns);
    painter.setPen(QColor::fromRgb(kText));
    painter.drawLine(kLeftMarginPx, kPlotBottom, kLeftMarginPx + std::max(plotWidth, 1) - 1,
                     kPlotBottom);
    const long long framesPerColumnNum = static_cast<long long>(map.buffersPerColumnNum) *
                                         static_cast<long long>(pegelwerk::kFramesPerBuffer);
    const auto den = static_cast<long long>(map.buffersPerColumnDen);
    const double pixelsPerSecond = static_cast<double>(sampleRateHz) * static_cast<double>(den) /
                                   static_cast<double>(framesPerColumnNum);
    const int step = tickStepSeconds(pixelsPerSecond);
    for (long long seconds = 0;; seconds += step) {
        const long long column = seconds * sampleRateHz * den / framesPerColumnNum;
        if (column > plotWidth) {
            break;
        }
        const int x = kLeftMarginPx + static_cast<int>(column);
        painter.drawLine(x, kPlotBottom, x, kPlotBottom + kTickLengthPx);
        const std::string text = std::to_string(seconds) + " s";
        const int width = face.advance(text);
        const int left = std::clamp(x - width / 2, 0, image.width() - width);
        face.draw(image, QRect(left, kPlotBottom + kTickLengthPx + 1, width, face.lineHeight()),
                  picturetext::Align::Centre, text, kText);
    }
}

// The key: every frame's colour, the top frame first, with the dBFS at which three of them start
// for the bands and for the channels, which differ by the band levels' factor of 4; under it what
// the numbers are, and the mark of a band without a filter if there is one.
void drawKey(QImage& image, QPainter& painter, const Style& style, int plotWidth) {
    const int keyLeft = kLeftMarginPx + plotWidth + kKeyGapPx;
    const int textLeft = keyLeft + kKeyCellWidthPx + 4;
    const int textWidth = kRightMarginPx - kKeyGapPx - kKeyCellWidthPx - 4;
    for (int frame = kFrames - 1; frame >= 0; --frame) {
        const int top = kTopMarginPx + (kFrames - 1 - frame) * kKeyCellHeightPx;
        painter.fillRect(keyLeft, top, kKeyCellWidthPx, kKeyCellHeightPx,
                         QColor::fromRgb(style.colours[static_cast<std::size_t>(frame)]));
        if (frame == kFrames - 1 || frame == kFrames / 2 || frame == 1) {
            style.face->draw(image, QRect(textLeft, top - 4, textWidth, kKeyCellHeightPx + 8),
                             picturetext::Align::Left,
                             decibelText(dbfsOfFrame(frame, cli::kBandFullScale)) + " | " +
                                 decibelText(dbfsOfFrame(frame, cli::kChannelFullScale)),
                             kText);
        }
    }
    int line = kTopMarginPx + kFrames * kKeyCellHeightPx + 4;
    const int lineHeight = style.face->lineHeight();
    for (const char* text : {"dBFS", "band | L R"}) {
        style.face->draw(image, QRect(keyLeft, line, kRightMarginPx - kKeyGapPx, lineHeight),
                         picturetext::Align::Left, text, kText);
        line += lineHeight;
    }
    if (std::find(style.built.begin(), style.built.end(), false) != style.built.end()) {
        line += lineHeight / 2;
        for (int x = 0; x < kKeyCellWidthPx; x += kAbsentDotSpacingPx) {
            painter.fillRect(keyLeft + x, line + lineHeight / 2, 1, 1, QColor::fromRgb(kAbsent));
        }
        style.face->draw(image, QRect(textLeft, line, textWidth, lineHeight),
                         picturetext::Align::Left, "no filter", kText);
    }
}

}  // namespace

QImage drawHistory(const std::vector<Frames>& buffers, int sampleRateHz, const Style& style) {
    const ColumnMap map = ColumnMap::of(buffers.size(), style.widthPx);
    const std::vector<Frames> columns = peakColumns(buffers, map);
    QImage image(imageWidth(columns.size()), kImageHeight, QImage::Format_RGB32);
    image.fill(kBackground);
    drawPlot(image, columns, style);

    // The painter draws the lines and cells straight into the image, so the texts drawn into it
    // between them land in the same order as the painter's own would.
    QPainter painter(&image);
    drawNames(image, style);
    drawTimeAxis(image, painter, *style.face, map, sampleRateHz);
    drawKey(image, painter, style, static_cast<int>(columns.size()));
    painter.end();
    return image;
}

}  // namespace levelhistory

#include "level_history.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>

#include "band_analyser.h"
#include "meter_labels.h"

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

// Ticks closer than this would crowd their labels.
constexpr int kMinTickSpacingPx = 40;

// The colour key: one cell per frame, frame 32 at the top.
constexpr int kKeyGapPx = 10;
constexpr int kKeyCellWidthPx = 12;
constexpr int kKeyCellHeightPx = 8;

// The decibels at which frame `frame` starts: one frame per decibel, the top frame from 90 dB
// minus one per frame (as FrameIndex counts).
constexpr int decibelsOfFrame(int frame) {
    return frame + 90 - kFrames;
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

std::vector<Frames> peakColumns(const std::vector<Frames>& buffers) {
    const std::size_t group = buffersPerColumn(buffers.size());
    std::vector<Frames> columns(columnCount(buffers.size()), Frames{});
    for (std::size_t b = 0; b < buffers.size(); ++b) {
        Frames& column = columns[b / group];
        for (std::size_t m = 0; m < column.size(); ++m) {
            column[m] = std::max(column[m], buffers[b][m]);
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

QImage drawHistory(const std::vector<Frames>& buffers, int sampleRateHz, const Style& style) {
    const std::vector<Frames> columns = peakColumns(buffers);
    const std::size_t group = buffersPerColumn(buffers.size());
    const int plotWidth = static_cast<int>(columns.size());
    QImage image(imageWidth(columns.size()), kImageHeight, QImage::Format_RGB32);
    image.fill(kBackground);

    for (int meter = 0; meter < kMeters; ++meter) {
        for (int y = meterTop(meter); y < meterTop(meter) + kRowFillPx; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y)) + kLeftMarginPx;
            for (int x = 0; x < plotWidth; ++x) {
                row[x] = style.colours[columns[static_cast<std::size_t>(x)]
                                              [static_cast<std::size_t>(meter)]];
            }
        }
    }

    QPainter painter(&image);
    painter.setFont(style.font);
    const QFontMetrics metrics(style.font);

    // Band names, right-aligned against the plot and centred on their rows.
    painter.setPen(QColor::fromRgb(kText));
    for (int meter = 0; meter < kMeters; ++meter) {
        const QRect box(0, meterTop(meter) - 4, kLeftMarginPx - 4, kRowFillPx + 8);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromUtf8(frontend::kLabelTexts[static_cast<std::size_t>(meter)]));
    }

    // The time axis. Column c starts with buffer c·group, that is at c·group·1764 / rate seconds;
    // positions are worked out in whole frames so that a tick falls on its column exactly.
    painter.drawLine(kLeftMarginPx, kPlotBottom, kLeftMarginPx + std::max(plotWidth, 1) - 1,
                     kPlotBottom);
    const long long framesPerColumn =
        static_cast<long long>(group) * static_cast<long long>(pegelwerk::kFramesPerBuffer);
    const double pixelsPerSecond =
        static_cast<double>(sampleRateHz) / static_cast<double>(framesPerColumn);
    const int step = tickStepSeconds(pixelsPerSecond);
    for (long long seconds = 0;; seconds += step) {
        const long long column = seconds * sampleRateHz / framesPerColumn;
        if (column > plotWidth) {
            break;
        }
        const int x = kLeftMarginPx + static_cast<int>(column);
        painter.drawLine(x, kPlotBottom, x, kPlotBottom + kTickLengthPx);
        const QString text = QString::number(seconds) + QStringLiteral(" s");
        const int width = metrics.horizontalAdvance(text);
        const int left = std::clamp(x - width / 2, 0, image.width() - width);
        painter.drawText(QRect(left, kPlotBottom + kTickLengthPx + 1, width, metrics.height()),
                         Qt::AlignCenter, text);
    }

    // The key: every frame's colour, the top frame first, with the decibels at three of them.
    const int keyLeft = kLeftMarginPx + plotWidth + kKeyGapPx;
    for (int frame = kFrames - 1; frame >= 0; --frame) {
        const int top = kTopMarginPx + (kFrames - 1 - frame) * kKeyCellHeightPx;
        painter.fillRect(keyLeft, top, kKeyCellWidthPx, kKeyCellHeightPx,
                         QColor::fromRgb(style.colours[static_cast<std::size_t>(frame)]));
        if (frame == kFrames - 1 || frame == kFrames / 2 || frame == 1) {
            painter.drawText(
                QRect(keyLeft + kKeyCellWidthPx + 4, top - 4,
                      kRightMarginPx - kKeyGapPx - kKeyCellWidthPx - 4, kKeyCellHeightPx + 8),
                Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("%1 dB").arg(decibelsOfFrame(frame)));
        }
    }
    painter.end();
    return image;
}

}  // namespace levelhistory

// SPDX-License-Identifier: MIT
// make-icon OUTDIR: draws the program's icon, a row of meters as the window shows them, as
// pegelwerk.svg and as PNG files of the usual theme sizes (pegelwerk-16.png … pegelwerk-256.png).
//
// The colours come from the program's own default strip, lit and unlit, step by step, so that the
// icon follows the meters if their look changes. Every shape lies on a 16 × 16 grid and every PNG
// size is a whole multiple of it, so the SVG and each PNG show the same segments, edge for edge.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QString>

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "form_description.h"
#include "meter_layout.h"
#include "qt_image_lists.h"
#include "qt_text.h"

namespace {

namespace ml = meterlayout;

constexpr int kGrid = 16;
constexpr std::array kPngSizes = {16, 32, 48, 64, 128, 256};

// Five meters of seven segments each, two grid units wide with a gap of one, a segment every
// second row: the whole row fills the grid but for a border of one unit.
constexpr int kSegments = 7;
constexpr std::array kLitSegments = {6, 7, 5, 4, 2};
constexpr int kMeterWidth = 2;
constexpr int kMeterPitch = 3;
constexpr int kBorder = 1;
constexpr double kCornerRadius = 2.0;
const QColor kBackground(0, 0, 0);

struct Shape {
    QRect rect;  // in grid units
    QColor colour;
};

// Segment `segment` (1 at the bottom) stands for the strip step at the same height.
int stepOfSegment(int segment) {
    return (segment * ml::kSteps + kSegments - 1) / kSegments;
}

// The colour of `step` in `frame` of the strip, read from the middle of the step.
QColor stripColour(const QImage& strip, int frame, int step) {
    const int x = ml::frameLeft(frame) + ml::kFrameWidth / 2;
    const int y = ml::kFrameTop + (ml::kSteps - step) * ml::kRowsPerStep + ml::kRowsPerStep / 2;
    return strip.pixelColor(x, y);
}

std::vector<Shape> segments(const QImage& strip) {
    std::vector<Shape> shapes;
    for (std::size_t meter = 0; meter < kLitSegments.size(); ++meter) {
        const int x = kBorder + static_cast<int>(meter) * kMeterPitch;
        for (int segment = 1; segment <= kSegments; ++segment) {
            const int y = kGrid - kBorder - 2 * segment + 1;
            // Frame 32 lights every step and frame 0 none: the lit and the unlit colour.
            const int frame = segment <= kLitSegments[meter] ? ml::kFrames - 1 : 0;
            shapes.push_back(
                {QRect(x, y, kMeterWidth, 1), stripColour(strip, frame, stepOfSegment(segment))});
        }
    }
    return shapes;
}

QByteArray svg(const std::vector<Shape>& shapes) {
    QByteArray out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- SPDX-License-Identifier: MIT -->\n"
        "<!-- Drawn by tools/make-icon from the program's default meter strip. -->\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 16 16\">\n";
    out += QStringLiteral("  <rect width=\"%1\" height=\"%1\" rx=\"%2\" fill=\"%3\"/>\n")
               .arg(kGrid)
               .arg(kCornerRadius)
               .arg(kBackground.name())
               .toUtf8();
    out += "  <g shape-rendering=\"crispEdges\">\n";
    for (const Shape& s : shapes) {
        out +=
            QStringLiteral("    <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
                .arg(s.rect.x())
                .arg(s.rect.y())
                .arg(s.rect.width())
                .arg(s.rect.height())
                .arg(s.colour.name())
                .toUtf8();
    }
    out += "  </g>\n</svg>\n";
    return out;
}

QImage png(const std::vector<Shape>& shapes, int size) {
    const int unit = size / kGrid;
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBackground);
    painter.drawRoundedRect(QRectF(0, 0, size, size), kCornerRadius * unit, kCornerRadius * unit);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Shape& s : shapes) {
        painter.fillRect(QRect(s.rect.topLeft() * unit, s.rect.size() * unit), s.colour);
    }
    return image;
}

int fail(const QString& message) {
    std::fprintf(stderr, "make-icon: %s\n", message.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make-icon OUTDIR\n", stderr);
        return 2;
    }
    const frontend::ImageList il = frontend::loadIL();
    std::string key = "B ";
    key += frontend::kDefaultScheme;
    const frontend::LookupResult strip = il.find(key);
    if (!strip.found()) {
        return fail(QStringLiteral("the program carries no strip \"%1\"")
                        .arg(frontend::toQString(frontend::kDefaultScheme)));
    }
    const std::vector<Shape> shapes = segments(frontend::imageOf(strip.entry->picture));

    const QString outDir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(outDir)) {
        return fail(QStringLiteral("cannot create output folder %1").arg(outDir));
    }
    const QDir dir(outDir);
    for (const int size : kPngSizes) {
        const QString path = dir.filePath(QStringLiteral("pegelwerk-%1.png").arg(size));
        if (!png(shapes, size).save(path, "PNG")) {
            return fail(QStringLiteral("cannot write %1").arg(path));
        }
    }
    const QString svgPath = dir.filePath(QStringLiteral("pegelwerk.svg"));
    QSaveFile svgFile(svgPath);
    const QByteArray text = svg(shapes);
    if (!svgFile.open(QIODevice::WriteOnly) || svgFile.write(text) != text.size() ||
        !svgFile.commit()) {
        return fail(QStringLiteral("cannot write %1").arg(svgPath));
    }
    return 0;
}

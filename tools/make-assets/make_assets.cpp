// SPDX-License-Identifier: MIT
// make-assets OUTDIR: draws the meter strips and masks that the front end embeds, and the index
// that names them. The pictures are generated rather than painted by hand so that every pixel can
// be traced back to the tables below and re-checked by the test suite.

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "meter_layout.h"

namespace {

// Colours are written as 0xRRGGBB in the tables; QImage::Format_RGB32 wants the top byte set.
constexpr QRgb opaque(std::uint32_t rrggbb) {
    return 0xFF000000u | rrggbb;
}
constexpr QRgb kWhite = opaque(0xFFFFFF);
constexpr QRgb kBlack = opaque(0x000000);

// Strip geometry in pixels: the frames side by side, with a one-pixel white grid around and
// between them. A frame is kStepCount steps of kRowsPerStep rows; step 1 is at the bottom. Masks
// are one meter column wide, grid included, and one frame high.
using meterlayout::kFrameHeight;
using meterlayout::kFramePitch;
using meterlayout::kFrameWidth;
using meterlayout::kMaskHeight;
using meterlayout::kMaskWidth;
using meterlayout::kRowsPerStep;
using meterlayout::kStripHeight;
using meterlayout::kStripWidth;
constexpr int kFrameCount = meterlayout::kFrames;
constexpr int kStepCount = meterlayout::kSteps;

// Frame rows are numbered y = 1..160 inside the strip; y = 1 is the top row of step 32.
constexpr int stepOfRow(int y) {
    return kStepCount - (y - 1) / kRowsPerStep;
}
constexpr int topRowOfStep(int step) {
    return (kStepCount - step) * kRowsPerStep + 1;
}

enum class Lit {
    Zones,       // each row takes its zone's lit colour
    BlueToRed,   // ramp over the lit rows: (i, 0, 255 − i)
    BlackWhite,  // ramp over the lit rows: (i, i, i)
};

// A band of steps sharing one lit and one unlit colour, from the step above the previous zone up to
// and including `lastStep`. Colours belong to rows, so a bar that reaches the red zone keeps its
// green rows green.
struct Zone {
    int lastStep;
    std::uint32_t lit;  // 0xRRGGBB; unused by the ramps
    std::uint32_t unlit;
};

struct Scheme {
    const char* name;  // UTF-8, the key after "B " or "P "
    const char* tag;   // the colour the settings dialog shows for the scheme
    const char* fileStem;
    Lit lit;
    std::vector<Zone> zones;  // bottom up; the last one ends at step 32
    // Every point and bar frame 1 light exactly five rows. Those ramps are pinned to these stored
    // values (top to bottom) so that a point looks the same whatever rounding the general ramp
    // uses; they lie within two levels of the formula.
    std::array<std::uint32_t, kRowsPerStep> fiveRowRamp;
};

const Scheme kSchemes[] = {
    {"Grün - Gelb - Rot",
     "00 FF 00",
     "gruen-gelb-rot",
     Lit::Zones,
     {{22, 0x00FF00, 0x004000}, {24, 0xFFFF00, 0x4D4D00}, {32, 0xFF0000, 0x4F0000}},
     {}},
    {"Blau", "4F 4F FF", "blau", Lit::Zones, {{32, 0x4040FF, 0x000040}}, {}},
    {"Rot", "FF 00 00", "rot", Lit::Zones, {{32, 0xFF0000, 0x400000}}, {}},
    {"Verlauf Blau-Rot",
     "00 00 FF",
     "verlauf-blau-rot",
     Lit::BlueToRed,
     {{32, 0, 0x000040}},
     {0xE50019, 0xB2004C, 0x7F007E, 0x4B00B2, 0x1900E6}},
    {"Verlauf Schwarz-Weiß",
     "AA AA AA",
     "verlauf-schwarz-weiss",
     Lit::BlackWhite,
     {{32, 0, 0x000040}},
     {0xE5E5E5, 0xB2B2B2, 0x7F7F7F, 0x4B4B4B, 0x191919}},
};

// Columns first..last (0..17) of a mask row that keep the meter; everything else clears it.
struct Run {
    int first;
    int last;
};

// A mask repeats its five pattern rows down the frame: row y uses pattern row y mod 5, so the
// shape sits on every step of the meter.
struct MaskPattern {
    const char* name;
    const char* fileStem;
    std::array<std::vector<Run>, kRowsPerStep> rows;
};

const MaskPattern kMasks[] = {
    {"Doppel-Punkt",
     "doppel-punkt",
     {{{{5, 6}, {11, 12}}, {{4, 7}, {10, 13}}, {{4, 7}, {10, 13}}, {{5, 6}, {11, 12}}, {}}}},
    {"Pfeil 2", "pfeil-2", {{{}, {{8, 9}}, {{6, 11}}, {{4, 13}}, {{1, 5}, {12, 16}}}}},
    {"Rechteck", "rechteck", {{{}, {{1, 16}}, {{1, 16}}, {{1, 16}}, {}}}},
    {"Punkt", "punkt", {{{}, {{8, 9}}, {{7, 10}}, {{7, 10}}, {{8, 9}}}}},
    {"Pfeil 1", "pfeil-1", {{{{8, 9}}, {{6, 11}}, {{4, 13}}, {{2, 15}}, {{0, 17}}}}},
};

enum class Kind { Bar, Point };

// The rows a frame lights: from `top` down to the bottom of the lit run, `count` rows in all.
struct LitRun {
    int top;
    int count;
};

LitRun litRun(Kind kind, int frame) {
    if (kind == Kind::Bar) {
        // Steps 1..frame; frame 0 lights nothing.
        return {topRowOfStep(frame), frame * kRowsPerStep};
    }
    // Frames 0 and 1 both show step 1, so that a silent band still shows a point.
    return {topRowOfStep(std::max(frame, 1)), kRowsPerStep};
}

const Zone& zoneOfStep(const Scheme& scheme, int step) {
    for (const Zone& zone : scheme.zones) {
        if (step <= zone.lastStep) {
            return zone;
        }
    }
    return scheme.zones.back();
}

// Row k of n lit rows (k = 0 at the top) of a ramp. Intensity follows 255·(n − k − ½)/n, truncated
// in integer arithmetic so that the result does not depend on floating-point settings.
QRgb rampColour(const Scheme& scheme, int k, int n) {
    if (n == kRowsPerStep) {
        return opaque(scheme.fiveRowRamp[static_cast<std::size_t>(k)]);
    }
    const int i = 255 * (2 * (n - k) - 1) / (2 * n);
    return scheme.lit == Lit::BlueToRed ? qRgb(i, 0, 255 - i) : qRgb(i, i, i);
}

QImage drawStrip(const Scheme& scheme, Kind kind) {
    QImage strip(kStripWidth, kStripHeight, QImage::Format_RGB32);
    strip.fill(kWhite);
    for (int frame = 0; frame < kFrameCount; ++frame) {
        const LitRun run = litRun(kind, frame);
        const int left = frame * kFramePitch + 1;
        for (int y = 1; y <= kFrameHeight; ++y) {
            const Zone& zone = zoneOfStep(scheme, stepOfRow(y));
            const bool lit = y >= run.top && y < run.top + run.count;
            QRgb colour = opaque(zone.unlit);
            if (lit) {
                colour = scheme.lit == Lit::Zones ? opaque(zone.lit)
                                                  : rampColour(scheme, y - run.top, run.count);
            }
            for (int x = left; x < left + kFrameWidth; ++x) {
                strip.setPixel(x, y, colour);
            }
        }
    }
    return strip;
}

QImage drawMask(const MaskPattern& mask) {
    QImage picture(kMaskWidth, kMaskHeight, QImage::Format_RGB32);
    picture.fill(kBlack);
    for (int y = 0; y < kMaskHeight; ++y) {
        for (const Run& run : mask.rows[static_cast<std::size_t>(y % kRowsPerStep)]) {
            for (int x = run.first; x <= run.last; ++x) {
                picture.setPixel(x, y, kWhite);
            }
        }
    }
    return picture;
}

struct Picture {
    QString list;  // "IL" or "ILM"
    int position;  // 1-based within the list
    QString key;
    QString tag;
    QString fileName;  // ASCII, so that the resource paths need no escaping anywhere
    QImage image;
};

std::vector<Picture> allPictures() {
    std::vector<Picture> pictures;
    int position = 0;
    for (const Scheme& scheme : kSchemes) {
        const QString name = QString::fromUtf8(scheme.name);
        const QString stem = QString::fromLatin1(scheme.fileStem);
        const QString tag = QString::fromLatin1(scheme.tag);
        pictures.push_back({QStringLiteral("IL"), ++position, QStringLiteral("B ") + name, tag,
                            QStringLiteral("b-%1.png").arg(stem), drawStrip(scheme, Kind::Bar)});
        pictures.push_back({QStringLiteral("IL"), ++position, QStringLiteral("P ") + name, tag,
                            QStringLiteral("p-%1.png").arg(stem), drawStrip(scheme, Kind::Point)});
    }
    position = 0;
    for (const MaskPattern& mask : kMasks) {
        pictures.push_back({QStringLiteral("ILM"), ++position, QString::fromUtf8(mask.name),
                            QString(),
                            QStringLiteral("mask-%1.png").arg(QString::fromLatin1(mask.fileStem)),
                            drawMask(mask)});
    }
    return pictures;
}

int fail(const QString& message) {
    std::fprintf(stderr, "make-assets: %s\n", message.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make-assets OUTDIR\n", stderr);
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(outDir)) {
        return fail(QStringLiteral("cannot create output folder %1").arg(outDir));
    }
    const QDir dir(outDir);

    // The index goes last and all at once, so that a run that fails half-way never leaves an index
    // naming pictures that were not written.
    QByteArray index;
    for (const Picture& picture : allPictures()) {
        const QString path = dir.filePath(picture.fileName);
        if (!picture.image.save(path, "PNG")) {
            return fail(QStringLiteral("cannot write %1").arg(path));
        }
        const QChar tab(u'\t');
        index += (picture.list + tab + QString::number(picture.position) + tab + picture.key + tab +
                  picture.tag + tab + picture.fileName + u'\n')
                     .toUtf8();
    }
    const QString indexPath = dir.filePath(QStringLiteral("index.tsv"));
    QSaveFile indexFile(indexPath);
    if (!indexFile.open(QIODevice::WriteOnly) || indexFile.write(index) != index.size() ||
        !indexFile.commit()) {
        return fail(QStringLiteral("cannot write %1").arg(indexPath));
    }
    return 0;
}

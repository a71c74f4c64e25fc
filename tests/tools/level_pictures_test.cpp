// analyser-levels --panel and --history, run as a user runs them: as a process, on files the tests
// write, with the pictures read back and held against the program's strips and the tool's CSV.

#include <gtest/gtest.h>
#include <unistd.h>
#include <QImage>
#include <QString>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "image_list.h"
#include "level_history.h"
#include "meter_renderer.h"
#include "test_signals.h"
#include "tool_process.h"

namespace {

namespace fs = std::filesystem;
namespace lh = levelhistory;
using testsignals::Stereo;
using toolprocess::Launch;
using toolprocess::Result;

constexpr std::size_t kBuffer = pegelwerk::kFramesPerBuffer;
const QString kNoMask = QStringLiteral("- Keine -");

const frontend::ImageList& strips() {
    static const frontend::ImageList list = frontend::ImageList::loadIL();
    return list;
}
const frontend::ImageList& masks() {
    static const frontend::ImageList list = frontend::ImageList::loadILM();
    return list;
}

QImage stripPicture(const QString& key) {
    const frontend::LookupResult found = strips().find(key);
    return found.found() ? found.entry->picture.convertToFormat(QImage::Format_RGB32) : QImage();
}

// The strip the program composes: the scheme's bar or point strip with the mask's white pixels
// kept and the rest cleared, on every frame (mask column m on strip column 17·i + m, m = 0…16,
// mask row r on strip row r + 1).
QImage composedStrip(const QString& scheme, const QString& mask, bool points, bool invert) {
    QImage strip = stripPicture((points ? QStringLiteral("P ") : QStringLiteral("B ")) + scheme);
    if (mask == kNoMask) {
        return strip;
    }
    const QImage m = masks().find(mask).entry->picture.convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < 33; ++i) {
        for (int r = 0; r < 160; ++r) {
            for (int x = 0; x < 17; ++x) {
                const bool white = (m.pixel(x, r) & 0xFFFFFFu) == 0xFFFFFFu;
                if (white == invert) {
                    strip.setPixel(17 * i + x, r + 1, qRgb(0, 0, 0));
                }
            }
        }
    }
    return strip;
}

// Whether the panel's meter column `column` shows frame `frame` of `strip`.
bool panelShows(const QImage& panel, int column, const QImage& strip, int frame) {
    return panel.copy(13 + 21 * column, 10, 16, 160) == strip.copy(17 * frame + 1, 1, 16, 160);
}

// Where the form puts label `i` in the panel.
QRect labelRect(int i) {
    const QPoint at =
        i < 31 ? QPoint(21 * i, i % 2 == 0 ? 176 : 192) : QPoint(i == 31 ? 672 : 696, 176);
    return {at, QSize(43, 17)};
}

bool anyPixelIs(const QImage& image, QRect area, QRgb colour) {
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

bool anyPixelLit(const QImage& image, QRect area) {
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFFu) != 0) {
                return true;
            }
        }
    }
    return false;
}

// The history's colour of each frame, worked out from the scheme's bar strip: the segment that
// frame f tops (step max(f, 1), 5 rows each, step 1 at the bottom), mixed from its unlit colour
// in frame 0 and its lit colour in frame 32 as (32 − f) : f, rounded.
std::array<QRgb, 33> historyColours(const QString& scheme) {
    const QImage strip = stripPicture(QStringLiteral("B ") + scheme);
    std::array<QRgb, 33> colours{};
    for (int f = 0; f < 33; ++f) {
        const int y = (32 - std::max(f, 1)) * 5 + 3;
        const QRgb unlit = strip.pixel(9, y);
        const QRgb lit = strip.pixel(17 * 32 + 9, y);
        const auto mix = [f](int u, int l) { return (u * (32 - f) + l * f + 16) / 32; };
        colours[static_cast<std::size_t>(f)] =
            qRgb(mix(qRed(unlit), qRed(lit)), mix(qGreen(unlit), qGreen(lit)),
                 mix(qBlue(unlit), qBlue(lit)));
    }
    return colours;
}

// Frame shown by a plot pixel, -1 when the colour is none of the scheme's.
int frameOfColour(const std::array<QRgb, 33>& colours, QRgb pixel) {
    const auto at = std::find(colours.begin(), colours.end(), pixel);
    return at == colours.end() ? -1 : static_cast<int>(at - colours.begin());
}

// The row bands of the history, found in its first plot column rather than taken from the
// tool's layout: runs of colour between black lines, top to bottom. There must be 33 of equal
// height, the 31 bands and then L and R set apart a little further.
struct Rows {
    std::vector<int> tops;
    int height = 0;
};
Rows plotRows(const QImage& image) {
    Rows rows;
    int runStart = -1;
    for (int y = 0; y <= lh::kPlotBottom; ++y) {
        const bool lit =
            (image.pixel(lh::kLeftMarginPx, y) & 0xFFFFFFu) != 0 && y < lh::kPlotBottom;
        if (lit && runStart < 0) {
            runStart = y;
        } else if (!lit && runStart >= 0) {
            rows.tops.push_back(runStart);
            if (rows.height != 0 && rows.height != y - runStart) {
                ADD_FAILURE() << "row band at " << runStart << " is " << y - runStart << " high";
            }
            rows.height = y - runStart;
            runStart = -1;
        }
    }
    EXPECT_EQ(rows.tops.size(), 33u);
    if (rows.tops.size() == 33) {
        EXPECT_GT(rows.tops[31] - rows.tops[30], rows.tops[30] - rows.tops[29])
            << "L and R sit apart from the bands";
    }
    return rows;
}

class LevelPicturesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("level-pictures-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string wav(const std::string& name, const Stereo& signal, int rateHz = 44100) {
        const fs::path path = dir / name;
        EXPECT_TRUE(toolprocess::writeWav(path, signal, rateHz)) << path;
        return path.string();
    }
    std::string out(const std::string& name) const { return (dir / name).string(); }

    static Result tool(std::vector<std::string> args, std::vector<std::string> environment = {},
                       bool stderrIsTerminal = false) {
        return toolprocess::run(ANALYSER_LEVELS_PATH,
                                Launch{std::move(args), std::move(environment), stderrIsTerminal});
    }

    static QImage picture(const std::string& path) {
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    }

    fs::path dir;
};

// --- the panel -------------------------------------------------------------------------------

struct PanelCase {
    const char* name;
    std::vector<std::string> options;
    QString scheme;
    QString mask;
    bool points;
    bool invert;
    QRgb labelColour;
};

class PanelTest : public LevelPicturesTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelTest, ShowsTheComposedStripFramesOfTheLastBufferAndColouredLabels) {
    const PanelCase& c = GetParam();
    // A full-scale 1 kHz tone: band 17 and both channels reach the top frame.
    const std::string tone = wav("tone.wav", testsignals::sine(1000.0, 32767.0, 12 * kBuffer));
    std::vector<std::string> args = {tone, "--panel", out("panel.png")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result run = tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const auto frames = toolprocess::paintedFrames(run.out);
    ASSERT_EQ(frames.size(), 12u);
    const std::vector<int>& last = frames.back();
    EXPECT_EQ(last[17], 32) << "band 17 (1 kHz) at the top frame";
    EXPECT_EQ(last[31], 32);
    EXPECT_EQ(last[32], 32);

    const QImage panel = picture(out("panel.png"));
    ASSERT_EQ(panel.size(), QSize(738, 217));
    const QImage strip = composedStrip(c.scheme, c.mask, c.points, c.invert);
    ASSERT_FALSE(strip.isNull());
    for (std::size_t i = 0; i < pegelwerk::kPaintOrder.size(); ++i) {
        const int column = pegelwerk::kPaintOrder[i].column;
        EXPECT_TRUE(panelShows(panel, column, strip, last[i]))
            << "column " << column << " should show frame " << last[i];
    }
    // Column 31 is the gap between the bands and the channels: never painted, still black.
    EXPECT_FALSE(anyPixelLit(panel, QRect(13 + 21 * 31, 10, 16, 160)));
    for (int i = 0; i < 33; ++i) {
        EXPECT_TRUE(anyPixelIs(panel, labelRect(i), c.labelColour)) << "label " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Appearances, PanelTest,
    ::testing::Values(
        PanelCase{
            "ProgramDefault", {}, "Grün - Gelb - Rot", "Punkt", false, false, qRgb(0, 255, 0)},
        PanelCase{"InvertedMaskNameInAnyCase",
                  {"--scheme", "BLAU", "--mask", "rechteck", "--invert"},
                  "Blau",
                  "Rechteck",
                  false,
                  true,
                  qRgb(79, 79, 255)},
        PanelCase{"PointsWithoutMask",
                  {"--scheme=Verlauf Blau-Rot", "--mask=- Keine -", "--points"},
                  "Verlauf Blau-Rot",
                  kNoMask,
                  true,
                  false,
                  qRgb(0, 0, 255)},
        PanelCase{"ArrowOnGreyRamp",
                  {"--scheme", "Verlauf Schwarz-Weiß", "--mask", "Pfeil 1"},
                  "Verlauf Schwarz-Weiß",
                  "Pfeil 1",
                  false,
                  false,
                  qRgb(170, 170, 170)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(LevelPicturesTest, PanelAtAMomentShowsTheBufferHoldingIt) {
    // Music, then silence: the meters fall, so every moment looks different.
    const std::string file = wav(
        "music.wav",
        testsignals::concat(testsignals::music(40 * kBuffer), testsignals::silence(40 * kBuffer)));
    const QImage strip = composedStrip("Grün - Gelb - Rot", "Punkt", false, false);
    struct Case {
        const char* at;
        std::size_t buffer;
    };
    const Case cases[] = {{"0", 0}, {"1", 25}, {"1.03", 25}, {"1.04", 26}, {"3.19", 79}};
    std::set<std::vector<int>> seen;
    for (const Case& c : cases) {
        const Result run = tool({file, "--panel", out("at.png"), "--at", c.at});
        ASSERT_EQ(run.status, 0) << c.at << ": " << run.err;
        const auto frames = toolprocess::paintedFrames(run.out);
        ASSERT_EQ(frames.size(), 80u);
        const std::vector<int>& row = frames[c.buffer];
        seen.insert(row);
        const QImage panel = picture(out("at.png"));
        for (std::size_t i = 0; i < pegelwerk::kPaintOrder.size(); ++i) {
            EXPECT_TRUE(panelShows(panel, pegelwerk::kPaintOrder[i].column, strip, row[i]))
                << "--at " << c.at << ", column " << pegelwerk::kPaintOrder[i].column;
        }
    }
    EXPECT_GE(seen.size(), 4u) << "the moments chosen must show different frames";
}

// --- pictures change nothing else, and need no display ---------------------------------------

TEST_F(LevelPicturesTest, CsvIsTheSameWithPicturesAndWithoutADisplay) {
    const std::string file = wav("music.wav", testsignals::music(30 * kBuffer));
    const Result plain = tool({file});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // A platform that needs a display, and no display: the tool must pick its own.
    const Result pictures =
        tool({file, "--history", out("h.png"), "--panel", out("p.png"), "--scheme", "Rot"},
             {"-DISPLAY", "-WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"});
    ASSERT_EQ(pictures.status, 0) << pictures.err;
    EXPECT_EQ(pictures.err, "");
    EXPECT_EQ(pictures.out, plain.out);
    EXPECT_EQ(picture(out("p.png")).size(), QSize(738, 217));
    EXPECT_FALSE(picture(out("h.png")).isNull());
}

// --- the history -----------------------------------------------------------------------------

struct HistoryCase {
    const char* name;
    std::size_t buffers;
    int rateHz;
    QString scheme;
};

class HistoryTest : public LevelPicturesTest, public ::testing::WithParamInterface<HistoryCase> {};

// Every plot pixel against the CSV: one column per buffer (or the peak of a group of buffers),
// one row band per meter in painting order, the frame's colour; ticks on whole seconds.
TEST_P(HistoryTest, PlotMatchesTheCsvAndTheAxesSitOnWholeSeconds) {
    const HistoryCase& c = GetParam();
    const std::string file = wav("music.wav", testsignals::music(c.buffers * kBuffer), c.rateHz);
    const Result run = tool({file, "--history", out("h.png"), "--scheme", c.scheme.toStdString()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto frames = toolprocess::paintedFrames(run.out);
    ASSERT_EQ(frames.size(), c.buffers);

    const std::size_t group = (c.buffers + lh::kMaxColumns - 1) / lh::kMaxColumns;
    const std::size_t columns = (c.buffers + group - 1) / group;
    ASSERT_LE(columns, 4000u);
    const QImage image = picture(out("h.png"));
    ASSERT_EQ(image.size(), QSize(lh::imageWidth(columns), lh::kImageHeight));

    const auto colours = historyColours(c.scheme);
    const Rows rows = plotRows(image);
    ASSERT_EQ(rows.tops.size(), 33u);
    std::size_t groupsWithDifferentFrames = 0;
    for (std::size_t x = 0; x < columns; ++x) {
        for (int m = 0; m < 33; ++m) {
            int peak = 0;
            int lowest = 32;
            for (std::size_t b = x * group; b < std::min((x + 1) * group, c.buffers); ++b) {
                peak = std::max(peak, frames[b][static_cast<std::size_t>(m)]);
                lowest = std::min(lowest, frames[b][static_cast<std::size_t>(m)]);
            }
            groupsWithDifferentFrames += peak != lowest ? 1 : 0;
            const int px = lh::kLeftMarginPx + static_cast<int>(x);
            const int top = rows.tops[static_cast<std::size_t>(m)];
            for (int y = top; y < top + rows.height; ++y) {
                ASSERT_EQ(image.pixel(px, y), colours[static_cast<std::size_t>(peak)])
                    << "column " << x << ", meter " << m << ", row " << y;
            }
        }
    }
    if (group > 1) {
        EXPECT_GT(groupsWithDifferentFrames, 0u) << "the signal must make peak and mean differ";
    }

    // Every meter has its name beside it.
    for (int m = 0; m < 33; ++m) {
        EXPECT_TRUE(anyPixelLit(image, QRect(0, rows.tops[static_cast<std::size_t>(m)],
                                             lh::kLeftMarginPx - 2, rows.height)))
            << "name of meter " << m;
    }
    // Ticks hang below the axis line at the columns holding whole seconds, evenly spaced in
    // seconds, with their numbers under them.
    std::vector<int> ticks;
    for (int x = 0; x <= static_cast<int>(columns); ++x) {
        if ((image.pixel(lh::kLeftMarginPx + x, lh::kPlotBottom + lh::kTickLengthPx) & 0xFFFFFFu) !=
            0) {
            ticks.push_back(x);
        }
    }
    ASSERT_GE(ticks.size(), 2u);
    const long long framesPerColumn = static_cast<long long>(group * kBuffer);
    long long step = 1;
    while (step * c.rateHz / framesPerColumn < ticks[1]) {
        ++step;
    }
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k], static_cast<long long>(k) * step * c.rateHz / framesPerColumn)
            << "tick " << k << " of every " << step << " s";
        EXPECT_TRUE(anyPixelLit(image, QRect(lh::kLeftMarginPx + ticks[k] - 10,
                                             lh::kPlotBottom + lh::kTickLengthPx + 2, 21, 10)))
            << "number under tick " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, HistoryTest,
    ::testing::Values(HistoryCase{"OneColumnPerBuffer", 120, 44100, "Grün - Gelb - Rot"},
                      HistoryCase{"OtherRate", 150, 48000, "Blau"},
                      // Just over the limit: two buffers a column, by their peak.
                      HistoryCase{"LongRecordingByPeak", 4001, 44100, "Verlauf Blau-Rot"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(LevelPicturesTest, SweepIsADiagonal) {
    // 20 Hz to 20 kHz in 8 s: the highest band at the column's top frame climbs with time.
    const std::string file =
        wav("sweep.wav", testsignals::sweep(20.0, 20000.0, 16000.0, 200 * kBuffer));
    const Result run = tool({file, "--history", out("h.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    const QImage image = picture(out("h.png"));
    ASSERT_EQ(image.width(), lh::imageWidth(200));
    const auto colours = historyColours("Grün - Gelb - Rot");
    const Rows rows = plotRows(image);
    ASSERT_EQ(rows.tops.size(), 33u);
    std::vector<int> front;
    for (int x = 0; x < 200; ++x) {
        int best = -1;
        int bestFrame = -1;
        for (int band = 0; band < 31; ++band) {
            const int frame = frameOfColour(
                colours,
                image.pixel(lh::kLeftMarginPx + x, rows.tops[static_cast<std::size_t>(band)]));
            ASSERT_GE(frame, 0) << "column " << x << ", band " << band;
            if (frame >= bestFrame) {
                bestFrame = frame;
                best = band;
            }
        }
        front.push_back(best);
    }
    EXPECT_TRUE(std::is_sorted(front.begin(), front.end()));
    EXPECT_LE(front.front(), 2);
    EXPECT_GE(front.back(), 29);
}

// --- progress --------------------------------------------------------------------------------

TEST_F(LevelPicturesTest, ProgressOnlyOnATerminalAndOnlyForLongFiles) {
    struct Case {
        std::size_t buffers;
        bool terminal;
        bool progress;
    };
    const Case cases[] = {
        {150, true, true},    // 6 s
        {150, false, false},  // stderr into a file
        {100, true, false},   // 4 s: over before anyone would wonder
    };
    for (const Case& c : cases) {
        const std::string file = wav("long.wav", testsignals::music(c.buffers * kBuffer));
        const Result plain = tool({file});
        const Result run = tool({file, "--history", out("h.png")}, {}, c.terminal);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, plain.out) << "the CSV stays as it is";
        if (c.progress) {
            EXPECT_NE(run.err.find("100 %"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find('\n'), std::string::npos) << "one line, rewritten in place";
        } else {
            EXPECT_EQ(run.err, "") << c.buffers << (c.terminal ? " on a terminal" : "");
        }
    }
}

// --- mistakes --------------------------------------------------------------------------------

TEST_F(LevelPicturesTest, MistakesGiveOneLineExitTwoAndNoPicture) {
    const std::string tone = wav("tone.wav", testsignals::sine(1000.0, 8000.0, 10 * kBuffer));
    const std::string tiny = wav("tiny.wav", testsignals::sine(1000.0, 8000.0, kBuffer - 1));
    const std::string garbage = (dir / "garbage.wav").string();
    std::ofstream(garbage) << "not a sound file";
    const std::string png = out("p.png");

    std::vector<std::string> schemeNames;
    for (int p = 1; p <= strips().count(); ++p) {
        if (strips().at(p).key.startsWith(QStringLiteral("B "))) {
            schemeNames.push_back(strips().at(p).key.mid(2).toStdString());
        }
    }
    std::vector<std::string> maskNames = {kNoMask.toStdString()};
    for (int p = 1; p <= masks().count(); ++p) {
        maskNames.push_back(masks().at(p).key.toStdString());
    }
    ASSERT_GE(schemeNames.size(), 5u);
    ASSERT_GE(maskNames.size(), 6u);

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> mustSay;
    };
    const Case cases[] = {
        {{tone, "--panel", png, "--scheme", "Lila"},
         [&] {
             std::vector<std::string> say = {"Lila"};
             say.insert(say.end(), schemeNames.begin(), schemeNames.end());
             return say;
         }()},
        {{tone, "--history", png, "--mask", "Stern"},
         [&] {
             std::vector<std::string> say = {"Stern"};
             say.insert(say.end(), maskNames.begin(), maskNames.end());
             return say;
         }()},
        {{tone, "--at", "1"}, {"--at", "--panel"}},
        {{tone, "--panel", png, "--at", "soon"}, {"--at", "soon"}},
        {{tone, "--panel", png, "--at", "-1"}, {"--at", "-1"}},
        {{tone, "--panel", png, "--at", "0.4"}, {"--at 0.4", "0.400 s"}},
        {{tone, "--panel"}, {"--panel", "value"}},
        {{tone, "--panel", "--history", png}, {"--panel", "value"}},
        {{tone, "--panel", png, "--panel", out("q.png")}, {"--panel", "twice"}},
        {{tone, "--panel", png, "--history", png}, {"--panel", "--history"}},
        {{tone, "--panel", (dir / "no-such-folder" / "p.png").string()}, {"no-such-folder"}},
        {{tone, "--history", dir.string()}, {"directory"}},
        {{tone, "--scheme", "Rot"}, {"--scheme", "--panel"}},
        {{tone, "--points=yes", "--panel", png}, {"--points"}},
        {{tone, "--colour", "Rot"}, {"--colour"}},
        {{tone, tiny, "--panel", png}, {"tone.wav", "tiny.wav"}},
        {{garbage, "--panel", png}, {"garbage.wav"}},
        {{(dir / "missing.wav").string(), "--history", png}, {"missing.wav"}},
        {{tiny, "--history", png}, {"tiny.wav", "buffer"}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args) {
            joined += " " + arg;
        }
        const Result run = tool(c.args);
        EXPECT_EQ(run.status, 2) << joined;
        EXPECT_EQ(run.out, "") << joined;
        EXPECT_EQ(toolprocess::lines(run.err).size(), 1u) << joined << "\n" << run.err;
        for (const std::string& word : c.mustSay) {
            EXPECT_NE(run.err.find(word), std::string::npos)
                << joined << ": the message should name " << word << "\n"
                << run.err;
        }
        EXPECT_FALSE(fs::exists(png)) << joined;
    }
}

}  // namespace

#include "appearance.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>

#include "analyser_library.h"
#include "image_list.h"
#include "picture_box.h"

namespace frontend {
namespace {

namespace fs = std::filesystem;

const QString kGreen = QStringLiteral("Grün - Gelb - Rot");

QString libraryBesideTest() {
    return QString::fromStdString(
        (fs::read_symlink("/proc/self/exe").parent_path() / "libanalyser.so").string());
}

// The library is loaded once per process, as in the program; its levels stay 0 here because
// nothing records, so every band column shows frame 0 of the strip handed over.
AnalyserLibrary& library() {
    static AnalyserLibrary instance(libraryBesideTest());
    return instance;
}

// The four controls, the picture boxes and the labels as real widgets, with the program's lists.
class AppearanceTest : public ::testing::Test {
  protected:
    void SetUp() override { build(ImageList::loadIL(), ImageList::loadILM()); }

    void build(ImageList stripList, ImageList maskList) {
        il = std::make_unique<ImageList>(std::move(stripList));
        ilm = std::make_unique<ImageList>(std::move(maskList));
        form = std::make_unique<QWidget>();
        c = AppearanceControls{};
        c.listFarbe = new QComboBox(form.get());
        c.listMaske = new QComboBox(form.get());
        c.checkPunkt = new QCheckBox(form.get());
        c.checkMaskeInvers = new QCheckBox(form.get());
        c.picSrc = new PictureBox(form.get(), {177, 89}, Qt::gray);
        c.picM = new PictureBox(form.get(), {49, 137}, Qt::gray);
        c.picVU = new PictureBox(form.get(), {738, 217}, Qt::black);
        for (QLabel*& label : c.label4) {
            label = new QLabel(QStringLiteral("x"), c.picVU);
        }
        c.il = il.get();
        c.ilm = ilm.get();
        c.library = &library();
        for (int p = 1; p <= il->count(); ++p) {
            if (il->at(p).key.startsWith(QStringLiteral("B "))) {
                c.listFarbe->addItem(il->at(p).key.mid(2));
            }
        }
        c.listMaske->addItem(kNoMask);
        for (int p = 1; p <= ilm->count(); ++p) {
            c.listMaske->addItem(ilm->at(p).key);
        }
    }

    void choose(const QString& scheme, const QString& mask, bool points = false,
                bool invert = false) {
        c.listFarbe->setCurrentText(scheme);
        c.listMaske->setCurrentText(mask);
        c.checkPunkt->setChecked(points);
        c.checkMaskeInvers->setChecked(invert);
        AnsichtEinstellen(c);
    }

    QImage stripPicture(const QString& key) const {
        const LookupResult r = il->find(key);
        return r.found() ? r.entry->picture.convertToFormat(QImage::Format_RGB32) : QImage();
    }
    QImage maskPicture(const QString& key) const {
        return ilm->find(key).entry->picture.convertToFormat(QImage::Format_RGB32);
    }

    // The strip with `mask` stamped over every frame as the composition must do it: mask column
    // m falls on strip column 17·i + m for m = 0…16, mask row r on strip row r + 1.
    static QImage stamped(QImage strip, const QImage& mask, bool invert) {
        for (int i = 0; i < 33; ++i) {
            for (int r = 0; r < 160; ++r) {
                for (int m = 0; m < 17; ++m) {
                    const bool white = (mask.pixel(m, r) & 0xFFFFFF) == 0xFFFFFF;
                    if (white == invert) {
                        strip.setPixel(17 * i + m, r + 1, qRgb(0, 0, 0));
                    }
                }
            }
        }
        return strip;
    }

    // Whether column `column` of the panel shows frame `frame` of `strip`.
    static bool panelShows(const QImage& panel, int column, const QImage& strip, int frame) {
        return panel.copy(13 + 21 * column, 10, 16, 160) == strip.copy(17 * frame + 1, 1, 16, 160);
    }

    QColor labelColour(int i) const {
        return c.label4[static_cast<std::size_t>(i)]->palette().color(QPalette::WindowText);
    }

    std::unique_ptr<ImageList> il, ilm;
    std::unique_ptr<QWidget> form;
    AppearanceControls c;
};

TEST_F(AppearanceTest, DefaultAppearanceStampsPunktOverTheBarStrip) {
    choose(kGreen, QStringLiteral("Punkt"));
    const QImage expected = stamped(stripPicture("B " + kGreen), maskPicture("Punkt"), false);
    EXPECT_EQ(c.picSrc->image(), expected);
    EXPECT_EQ(c.picSrc->size(), QSize(562, 162)) << "the box takes the strip's size";
    EXPECT_EQ(c.picM->image().size(), QSize(18, 160));
    EXPECT_TRUE(c.checkPunkt->isEnabled());
    // Rows 0 and 161 and the last grid column are never stamped.
    for (int x = 0; x < 562; ++x) {
        ASSERT_EQ(c.picSrc->image().pixel(x, 0), 0xFFFFFFFFu) << x;
        ASSERT_EQ(c.picSrc->image().pixel(x, 161), 0xFFFFFFFFu) << x;
    }
    EXPECT_EQ(c.picSrc->image().pixel(561, 80), 0xFFFFFFFFu);
    // Handed over: the band columns show frame 0 of the composed strip.
    const QImage panel = c.picVU->image();
    for (int band = 0; band < 31; ++band) {
        EXPECT_TRUE(panelShows(panel, band, expected, 0)) << band;
    }
    for (int i = 0; i < kLabelCount; ++i) {
        EXPECT_EQ(labelColour(i), QColor(0, 255, 0)) << i;
    }
}

TEST_F(AppearanceTest, EveryMaskWithAndWithoutInversion) {
    for (int p = 1; p <= ilm->count(); ++p) {
        const QString mask = ilm->at(p).key;
        for (const bool invert : {false, true}) {
            choose(QStringLiteral("Blau"), mask, false, invert);
            EXPECT_EQ(c.picSrc->image(), stamped(stripPicture("B Blau"), maskPicture(mask), invert))
                << mask.toStdString() << (invert ? " inverted" : "");
        }
    }
}

TEST_F(AppearanceTest, InvertedPunktLeavesBlocksWithAHole) {
    choose(QStringLiteral("Rot"), QStringLiteral("Punkt"), false, true);
    const QImage img = c.picSrc->image();
    // Frame 32 of the bar strip is lit everywhere: step s of it must be a 16 × 5 red block with
    // the 12 pixels of the dot cut out of its lower four rows.
    int black = 0;
    for (int y = 1; y <= 5; ++y) {
        for (int x = 17 * 32 + 1; x <= 17 * 32 + 16; ++x) {
            black += (img.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(black, 12);
}

TEST_F(AppearanceTest, NoMaskShowsTheStripAsStoredWhateverInvertSays) {
    for (const bool invert : {false, true}) {
        choose(kGreen, kNoMask, false, invert);
        EXPECT_EQ(c.picSrc->image(), stripPicture("B " + kGreen));
    }
}

TEST_F(AppearanceTest, StampsNeverPileUp) {
    choose(kGreen, QStringLiteral("Rechteck"));
    const QImage once = c.picSrc->image();
    AnsichtEinstellen(c);
    EXPECT_EQ(c.picSrc->image(), once);
    choose(kGreen, QStringLiteral("Rechteck"), false, true);
    choose(kGreen, QStringLiteral("Rechteck"), false, false);
    EXPECT_EQ(c.picSrc->image(), once) << "unticking the inversion returns to the plain mask";
}

TEST_F(AppearanceTest, PointDisplaySwitchesStrips) {
    choose(QStringLiteral("Verlauf Blau-Rot"), kNoMask, true);
    EXPECT_EQ(c.picSrc->image(), stripPicture("P Verlauf Blau-Rot"));
    choose(QStringLiteral("Verlauf Blau-Rot"), kNoMask, false);
    EXPECT_EQ(c.picSrc->image(), stripPicture("B Verlauf Blau-Rot"));
}

TEST_F(AppearanceTest, SchemeWithoutPointStripDisablesPunktanzeigeAndKeepsItsTick) {
    // A list in which "Solo" has only a bar strip.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile::copy(ImageList::embeddedFolder() + "/b-rot.png", dir.filePath("solo.png"));
    QFile::copy(ImageList::embeddedFolder() + "/b-blau.png", dir.filePath("b.png"));
    QFile::copy(ImageList::embeddedFolder() + "/p-blau.png", dir.filePath("p.png"));
    QFile index(dir.filePath("index.tsv"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(
        "IL\t1\tB Solo\tFF 00 00\tsolo.png\nIL\t2\tB Blau\t4F 4F FF\tb.png\n"
        "IL\t3\tP Blau\t4F 4F FF\tp.png\n");
    index.close();
    build(ImageList::load(QStringLiteral("IL"), dir.path()), ImageList::loadILM());
    ASSERT_EQ(il->count(), 3);

    choose(QStringLiteral("Solo"), kNoMask, true);
    EXPECT_FALSE(c.checkPunkt->isEnabled());
    EXPECT_TRUE(c.checkPunkt->isChecked()) << "the tick stays";
    EXPECT_EQ(c.picSrc->image(), stripPicture("B Solo"));
    EXPECT_EQ(labelColour(0), QColor(255, 0, 0));

    c.listFarbe->setCurrentText(QStringLiteral("Blau"));
    AnsichtEinstellen(c);
    EXPECT_TRUE(c.checkPunkt->isEnabled());
    EXPECT_EQ(c.picSrc->image(), stripPicture("P Blau")) << "the kept tick selects the point strip";
    EXPECT_EQ(labelColour(32), QColor(79, 79, 255));
}

TEST_F(AppearanceTest, FailedStripLoadStillHandsOverTheBoxes) {
    choose(kGreen, QStringLiteral("Punkt"));
    const QImage before = c.picSrc->image();
    const QColor colourBefore = labelColour(3);
    // No selection: there is no entry under "B ", the strip and the labels stay as they were…
    c.listFarbe->setCurrentIndex(-1);
    // …and the library is told about a new meter panel all the same.
    PictureBox freshPanel(form.get(), {738, 217}, Qt::black);
    c.picVU = &freshPanel;
    AnsichtEinstellen(c);
    EXPECT_FALSE(c.checkPunkt->isEnabled()) << "no point strip under \"P \" either";
    // The mask is stamped again over the kept image; with the same mask that changes nothing.
    EXPECT_EQ(c.picSrc->image(), before);
    EXPECT_EQ(labelColour(3), colourBefore);
    EXPECT_TRUE(panelShows(freshPanel.image(), 0, before, 0));
    EXPECT_TRUE(panelShows(freshPanel.image(), 30, before, 0));
}

TEST_F(AppearanceTest, MissingMaskReusesTheBoxsLastMask) {
    choose(kGreen, QStringLiteral("Rechteck"));
    const QImage rechteck = c.picSrc->image();
    c.listMaske->addItem(QStringLiteral("Unbekannt"));
    choose(kGreen, QStringLiteral("Unbekannt"));
    EXPECT_EQ(c.picSrc->image(), rechteck) << "stamped with the mask the box still holds";
}

TEST(ParseColourTag, ReadsLeadingHexDigitsAndClampsAt255) {
    struct Case {
        const char* tag;
        std::optional<QColor> colour;
    };
    const Case cases[] = {
        {"00 FF 00", QColor(0, 255, 0)},
        {"4F 4F FF", QColor(79, 79, 255)},
        {"AA AA AA", QColor(170, 170, 170)},
        {"ff 0a 1", QColor(255, 10, 1)},
        {"FFF 100 FFFFFFFFFFFF", QColor(255, 255, 255)},
        {"1G 0x12 zz", QColor(1, 0, 0)},
        {"00 FF 00 12 34", QColor(0, 255, 0)},
        {"00  FF 00", QColor(0, 0, 255)},  // a double blank makes an empty second part
        {" 10 20", QColor(0, 16, 32)},
        {"-1 +2 3", QColor(0, 0, 3)},
        {"00 FF", std::nullopt},
        {"", std::nullopt},
        {"00FF00", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseColourTag(QString::fromLatin1(c.tag)), c.colour) << c.tag;
    }
}

}  // namespace
}  // namespace frontend

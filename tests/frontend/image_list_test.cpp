// SPDX-License-Identifier: MIT
#include "qt_image_lists.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "embedded_lists.h"
#include "meter_layout.h"

namespace {

using frontend::ImageList;
using frontend::kErrKeyNotFound;
using frontend::kErrPictureUnusable;
using frontend::LookupStatus;

// The 1-based position, the exact key that must compare equal byte for byte, and the tag; masks
// carry an empty tag.
struct EntryCase {
    int position;
    const char* key;  // UTF-8
    const char* tag;
};

// list returns the embedded list by reference; every picture in it must be width by height, and
// entries holds one case per position in order, so its size must equal the list's count.
struct ListCase {
    const char* name;
    const ImageList& (*list)();
    int width;
    int height;
    std::vector<EntryCase> entries;
};

// Strips are checked at the strip size and masks at the mask size; in the strip list each B/P pair
// with the same name shares one tag.
const ListCase kLists[] = {
    {"IL",
     embeddedIL,
     meterlayout::kStripWidth,
     meterlayout::kStripHeight,
     {{1, "B Grün - Gelb - Rot", "00 FF 00"},
      {2, "P Grün - Gelb - Rot", "00 FF 00"},
      {3, "B Blau", "4F 4F FF"},
      {4, "P Blau", "4F 4F FF"},
      {5, "B Rot", "FF 00 00"},
      {6, "P Rot", "FF 00 00"},
      {7, "B Verlauf Blau-Rot", "00 00 FF"},
      {8, "P Verlauf Blau-Rot", "00 00 FF"},
      {9, "B Verlauf Schwarz-Weiß", "AA AA AA"},
      {10, "P Verlauf Schwarz-Weiß", "AA AA AA"}}},
    {"ILM",
     embeddedILM,
     meterlayout::kMaskWidth,
     meterlayout::kMaskHeight,
     {{1, "Doppel-Punkt", ""},
      {2, "Pfeil 2", ""},
      {3, "Rechteck", ""},
      {4, "Punkt", ""},
      {5, "Pfeil 1", ""}}},
};

// Makes gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class EmbeddedList : public ::testing::TestWithParam<ListCase> {};

TEST_P(EmbeddedList, PositionsKeysTagsAndPictures) {
    const ListCase& c = GetParam();
    const ImageList& list = c.list();
    EXPECT_EQ(list.loadError(), "");
    // Asserted, not expected, so the loop never calls at() beyond a list that is shorter than the
    // table.
    ASSERT_EQ(list.count(), static_cast<int>(c.entries.size()));
    for (const EntryCase& e : c.entries) {
        SCOPED_TRACE(e.position);
        const frontend::ImageEntry& entry = list.at(e.position);
        EXPECT_EQ(entry.key, e.key);
        EXPECT_EQ(entry.tag, e.tag);
        EXPECT_EQ(entry.picture.width, c.width);
        EXPECT_EQ(entry.picture.height, c.height);
        // One pixel value per picture pixel, e.g. a 3 by 2 picture holds 6.
        EXPECT_EQ(entry.picture.pixels.size(), static_cast<std::size_t>(c.width * c.height));
    }
}

// Valid positions run from 1 to count: at() throws out_of_range for 0 and for count + 1, while
// count itself is valid.
TEST_P(EmbeddedList, PositionsOutsideOneToCountAreRefused) {
    const ImageList& list = GetParam().list();
    EXPECT_THROW(list.at(0), std::out_of_range);
    EXPECT_THROW(list.at(list.count() + 1), std::out_of_range);
    EXPECT_NO_THROW(list.at(list.count()));
}

TEST_P(EmbeddedList, EveryKeyFindsItsOwnEntry) {
    const ListCase& c = GetParam();
    const ImageList& list = c.list();
    for (const EntryCase& e : c.entries) {
        const frontend::LookupResult result = list.find(e.key);
        EXPECT_EQ(result.status, LookupStatus::Found) << e.key;
        EXPECT_EQ(result.error(), 0) << e.key;
        // The found entry is compared by address, so find must point into the list itself rather
        // than return a copy.
        EXPECT_EQ(result.entry, &list.at(e.position)) << e.key;
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, EmbeddedList, ::testing::ValuesIn(kLists),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Keys that a caller could plausibly get slightly wrong: all must miss with 35601, never match
// loosely and never report the list as broken.
TEST(EmbeddedListLookup, NearMissesAreNotFound) {
    struct Miss {
        const ImageList& (*list)();
        const char* key;
    };
    const Miss misses[] = {
        {embeddedIL, "b Blau"},                   // case
        {embeddedIL, "B BLAU"},                   // case
        {embeddedIL, "B Grun - Gelb - Rot"},      // umlaut dropped
        {embeddedIL, "B Verlauf Schwarz-Weiss"},  // ß spelt out
        {embeddedIL, "B Blau "},                  // trailing space
        {embeddedIL, "Blau"},                     // without B/P
        {embeddedIL, "00 FF 00"},                 // a tag is not a key
        {embeddedIL, "Punkt"},                    // a mask key in the strip list
        {embeddedIL, ""},
        {embeddedILM, "punkt"},
        {embeddedILM, "Pfeil"},
        {embeddedILM, "B Blau"},  // a strip key in the mask list
    };
    // Every key misses, so lookups match exactly: no case folding, umlaut folding or trimming, and
    // no search in tags or in the other list.
    for (const Miss& miss : misses) {
        const frontend::LookupResult result = miss.list().find(miss.key);
        EXPECT_EQ(result.status, LookupStatus::KeyNotFound) << '"' << miss.key << '"';
        EXPECT_EQ(result.error(), kErrKeyNotFound) << '"' << miss.key << '"';
        EXPECT_EQ(result.entry, nullptr) << '"' << miss.key << '"';
    }
}

// Lists read from a scratch folder, to reach the failures the embedded lists never show.
class ListFolder : public ::testing::Test {
  protected:
    // An assertion failure in SetUp stops the test before its body runs, so no test writes into an
    // invalid folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    void write(const QString& name, const QByteArray& bytes) {
        QFile file(QDir(dir_.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A short write fails here; in this void helper a failed ASSERT ends only the helper and
        // the calling test continues.
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    ImageList load(const char* listName) const {
        // Loads the named list from the folder's index.tsv and returns it by value; each test
        // calls this after writing its files.
        return frontend::loadImageList(listName, dir_.path());
    }

    QTemporaryDir dir_;
};

// No index.tsv is written, so the load fails as a whole: an empty list, a non-empty loadError, and
// every key reported Unusable rather than KeyNotFound.
TEST_F(ListFolder, MissingIndexMakesEveryLookupUnusableNotNotFound) {
    const ImageList list = load("IL");
    EXPECT_EQ(list.count(), 0);
    EXPECT_NE(list.loadError(), "");
    const frontend::LookupResult result = list.find("B Blau");
    EXPECT_EQ(result.status, LookupStatus::Unusable);
    EXPECT_EQ(result.error(), kErrPictureUnusable);
    EXPECT_NE(result.error(), kErrKeyNotFound);
    EXPECT_EQ(result.entry, nullptr);
}

TEST_F(ListFolder, UndecodablePictureIsUnusableWhileTheOthersStillWork) {
    QImage good(3, 2, QImage::Format_RGB32);
    good.fill(0xFF123456u);
    ASSERT_TRUE(good.save(QDir(dir_.path()).filePath("good.png"), "PNG"));
    // Only the PNG signature followed by junk, so the file is recognised as a PNG but cannot be
    // decoded.
    write(QStringLiteral("bad.png"), QByteArray("\x89PNG\r\n\x1a\n but then nothing"));
    // Written out of order: positions, not line order, number the list.
    write(QStringLiteral("index.tsv"),
          "IL\t2\tBad\tx\tbad.png\n"
          "ILM\t1\tOther list\t\tgood.png\n"
          "IL\t1\tGood\ty\tgood.png\n");

    // The row for the other list is skipped, leaving two IL entries.
    const ImageList list = load("IL");
    ASSERT_EQ(list.count(), 2);
    // The failed picture is named in loadError, yet the rest of the list still loads.
    EXPECT_NE(list.loadError().find("bad.png"), std::string::npos) << list.loadError();
    EXPECT_EQ(list.at(1).key, "Good");
    EXPECT_EQ(list.at(1).tag, "y");
    EXPECT_EQ(list.at(1).picture.width, 3);
    EXPECT_EQ(list.at(1).picture.height, 2);
    EXPECT_EQ(list.at(1).picture.pixels, std::vector<std::uint32_t>(6, 0xFF123456u));
    EXPECT_EQ(list.at(2).key, "Bad");
    // The undecodable entry keeps its position with a null picture, so later positions do not
    // shift.
    EXPECT_TRUE(list.at(2).picture.isNull());

    // A key that exists but whose picture is null gives Unusable with no entry, never Found.
    const frontend::LookupResult bad = list.find("Bad");
    EXPECT_EQ(bad.status, LookupStatus::Unusable);
    EXPECT_EQ(bad.error(), kErrPictureUnusable);
    EXPECT_EQ(bad.entry, nullptr);
    EXPECT_EQ(list.find("Good").entry, &list.at(1));
    EXPECT_EQ(list.find("Missing").error(), kErrKeyNotFound);
    // A key from the ILM rows of the same index is not found in IL.
    EXPECT_EQ(list.find("Other list").error(), kErrKeyNotFound);
}

// A list with a hole or a shifted column would put the wrong picture at a position; such an index
// must load nothing rather than something.
TEST_F(ListFolder, MalformedIndexLoadsNothing) {
    // One valid 1 by 1 picture, so each index below fails because of the index, not the picture.
    QImage picture(1, 1, QImage::Format_RGB32);
    picture.fill(0xFF000000u);
    ASSERT_TRUE(picture.save(QDir(dir_.path()).filePath("a.png"), "PNG"));
    struct Malformed {
        const char* why;
        const char* index;
    };
    // A well-formed row has five tab-separated columns, list, position, key, tag and file, as in
    // the row written after the loop; positions must run 1, 2, … without gaps or repeats.
    const Malformed cases[] = {
        {"too few columns", "IL\t1\tA\ta.png\n"},
        {"too many columns", "IL\t1\tA\t\ta.png\textra\n"},
        {"position not a number", "IL\tone\tA\t\ta.png\n"},
        {"gap in positions", "IL\t1\tA\t\ta.png\nIL\t3\tB\t\ta.png\n"},
        {"position twice", "IL\t1\tA\t\ta.png\nIL\t1\tB\t\ta.png\n"},
        {"not starting at 1", "IL\t2\tA\t\ta.png\n"},
        {"no entries for the list", "ILM\t1\tA\t\ta.png\n"},
        {"empty", ""},
    };
    for (const Malformed& c : cases) {
        write(QStringLiteral("index.tsv"), QByteArray(c.index));
        // The same folder is reloaded after each rewrite, so each case starts from the index it
        // just wrote.
        const ImageList list = load("IL");
        EXPECT_EQ(list.count(), 0) << c.why;
        EXPECT_NE(list.loadError(), "") << c.why;
        // On a list that failed to load, find reports Unusable, as with a missing index.
        EXPECT_EQ(list.find("A").status, LookupStatus::Unusable) << c.why;
    }
    // The same folder with a well-formed index loads, so the cases above fail for their own reason.
    write(QStringLiteral("index.tsv"), "IL\t1\tA\t\ta.png\n");
    const ImageList list = load("IL");
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.loadError(), "");
    EXPECT_TRUE(list.find("A").found());
}

}  // namespace

// SPDX-License-Identifier: MIT
#include <string>

#include "capture_fixture.h"
#include "platform/message_box.h"

namespace capturetest {
namespace {

struct ShownBox {
    platform::HWND owner;
    std::string text;
    std::string caption;
    platform::UINT type;
};

TEST_F(CaptureTest, AboutShowsItsTextThroughTheRegisteredService) {
    std::vector<ShownBox> shown;
    platform::SetMessageBoxHandler(
        [&](platform::HWND owner, const char* text, const char* caption, platform::UINT type) {
            shown.push_back({owner, text, caption, type});
            return platform::IDOK;
        });
    library.about();
    platform::SetMessageBoxHandler({});

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].owner, 0u) << "no owner window";
    EXPECT_EQ(shown[0].caption, "About (DLL-Version 1.0)");
    EXPECT_EQ(shown[0].type, platform::MB_OK | platform::MB_ICONINFORMATION);
    const std::string& text = shown[0].text;
    EXPECT_LE(text.size(), 255u);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    ASSERT_EQ(lines.size(), 8u) << text;
    EXPECT_EQ(lines[0], "Hallo ihr Spezialisten.");
    EXPECT_EQ(lines[1],
              "Wenn ihr mehr \xFC"
              "ber den Pegelwerk und dessen Funktion");
    EXPECT_EQ(lines[2],
              "wissen wollt, oder Verbesserungsvorschl\xF6\xE4"
              "ge habt dann schreibt mir.");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4],
              "\tEs gr\xFC\xDF"
              "t euch");
    EXPECT_EQ(lines[5].substr(0, 2), "\t\t");
    EXPECT_GT(lines[5].size(), 2u) << "a signature follows the tabs";
    EXPECT_EQ(lines[6], "");
    EXPECT_FALSE(lines[7].empty());
    EXPECT_EQ(lines[7].find_first_not_of('-'), std::string::npos) << "a rule of dashes";
    EXPECT_EQ(text.find('\r'), std::string::npos) << "lines end in a line feed alone";
}

TEST_F(CaptureTest, AboutWithoutServiceWritesToStderrAndReturns) {
    platform::SetMessageBoxHandler({});
    ::testing::internal::CaptureStderr();
    library.about();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("About (DLL-Version 1.0)"), std::string::npos) << err;
    EXPECT_NE(err.find("Es gr\xC3\xBC\xC3\x9F"
                       "t euch"),
              std::string::npos)
        << "the umlauts come out in UTF-8: " << err;
}

TEST_F(CaptureTest, SetDisplayInfoReturnsTheMillisecondsOfItsPaint) {
    const std::int32_t ms = std::apply(library.setDisplayInfo, programDisplay());
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1000);
    for (int band = 0; band < 31; ++band) {
        EXPECT_EQ(frameShownIn(band), 0) << "all levels are 0 after load; band " << band;
    }
    EXPECT_EQ(frameShownIn(32), -1);
}

TEST_F(CaptureTest, LoadingAgainStartsFromZeroLevels) {
    handOverDisplay();
    ASSERT_EQ(library.waveInStart(static_cast<std::int32_t>(window), 44100), 0);
    ASSERT_TRUE(pumpBuffers(20));
    ASSERT_EQ(frameShownIn(17), 32);
    library.unload();
    drain();
    ASSERT_TRUE(library.load());
    handOverDisplay();
    EXPECT_EQ(frameShownIn(17), 0) << "the levels were cleared when the library came back";
}

TEST_F(CaptureTest, HostileArgumentsNeverCrash) {
    const std::int32_t values[] = {INT32_MIN, -1, 0, 1, INT32_MAX};
    for (const std::int32_t a : values) {
        for (const std::int32_t b : values) {
            library.setDisplayInfo(a, b, a, b, a, b, a, b);
            library.setDisplayInfo(static_cast<std::int32_t>(strip.dc()),
                                   static_cast<std::int32_t>(panel.dc()), a, b, a, b, b, a);
            EXPECT_EQ(library.waveInStart(a == 0 ? 0 : a ^ 0x5A5A5A5, b), -1) << a << " " << b;
        }
    }
    EXPECT_EQ(platform::GetWindowProc(window), ownProc);
}

}  // namespace
}  // namespace capturetest

// SPDX-License-Identifier: MIT
// The library's meters following a tone that a real sound server plays: capture paced in real
// time, starting anywhere in the tone, as it runs on a desktop.

#include <algorithm>
#include <iterator>
#include <sstream>
#include <thread>

#include "capture_fixture.h"
#include "sound_server.h"

namespace capturetest {
namespace {

class SoundServerCaptureTest : public CaptureTest {
  protected:
    void SetUp() override {
        CaptureTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        server = std::make_unique<soundserver::SoundServer>(scratch.path());
        const std::string error = server->start();
        ASSERT_TRUE(error.empty()) << error;
        testsupport::reloadAlsaConfiguration();
    }

    void TearDown() override {
        library.waveInStop();
        server.reset();
        CaptureTest::TearDown();
    }

    std::unique_ptr<soundserver::SoundServer> server;
};

TEST_F(SoundServerCaptureTest, MetersFollowThePlayedTone) {
    ASSERT_TRUE(server->play(testsignals::sine(1000.0, 32767.0, 30 * 44100)));

    handOverDisplay();
    // As the program starts: a freshly started server on a loaded machine may answer the first
    // open later than the library waits, and the next try then takes that open.
    const auto startBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int started = -1;
    while (started != 0 && std::chrono::steady_clock::now() < startBy) {
        started = library.waveInStart(static_cast<std::int32_t>(window), 44100);
        if (started != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ASSERT_EQ(started, 0);
    // Real time: 40 ms a buffer. The tone reaches the meters within a few seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (frameShownIn(17) != 32 && std::chrono::steady_clock::now() < deadline) {
        if (platform::WaitForPostedMessages(std::chrono::milliseconds(100))) {
            platform::DispatchPostedMessages();
        }
    }
    ASSERT_EQ(frameShownIn(17), 32) << "band 17 reaches the top";
    // The tone holds the meters, and the far bands settle low. A freshly started server's sink
    // glitches now and then in its first seconds (a recorder of the server's own sees it too),
    // and a glitch lights the far bands: at 0.4 dB a buffer from the top they need about 20
    // buffers to fall below frame 20 again. So the test waits for a moment when all hold.
    const int farBands[] = {0, 1, 2, 3, 29, 30};
    const auto settled = [&] {
        return frameShownIn(17) == 32 && frameShownIn(32) == 32 && frameShownIn(33) == 32 &&
               std::all_of(std::begin(farBands), std::end(farBands),
                           [&](int band) { return frameShownIn(band) < 20; });
    };
    const bool held = pumpUntil(settled);
    std::ostringstream frames;
    for (const int column : {0, 1, 2, 3, 17, 29, 30, 32, 33}) {
        frames << ' ' << column << ':' << frameShownIn(column);
    }
    EXPECT_TRUE(held) << "band 17 and both channels at the top (32), far bands below 20; column:"
                      << "frame" << frames.str();
}

}  // namespace
}  // namespace capturetest

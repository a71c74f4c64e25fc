// The library's meters following a tone that a real sound server plays: capture paced in real
// time, starting anywhere in the tone, as it runs on a desktop.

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
    ASSERT_EQ(library.waveInStart(static_cast<std::int32_t>(window), 44100), 0);
    // Real time: 40 ms a buffer. The tone reaches the meters within a few seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (frameShownIn(17) != 32 && std::chrono::steady_clock::now() < deadline) {
        if (platform::WaitForPostedMessages(std::chrono::milliseconds(100))) {
            platform::DispatchPostedMessages();
        }
    }
    ASSERT_EQ(frameShownIn(17), 32) << "band 17 reaches the top";
    // A second of buffers at the pace of the sound card; the tone holds the meters.
    EXPECT_TRUE(pumpBuffers(25));
    EXPECT_EQ(frameShownIn(17), 32);
    EXPECT_EQ(frameShownIn(32), 32) << "left channel";
    EXPECT_EQ(frameShownIn(33), 32) << "right channel";
    for (const int far : {0, 1, 2, 3, 29, 30}) {
        EXPECT_LT(frameShownIn(far), 20) << "band " << far;
    }
}

}  // namespace
}  // namespace capturetest

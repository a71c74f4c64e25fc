// SPDX-License-Identifier: MIT
// Wave input from a real-time source: a private PulseAudio server (testbed/sound-server.sh) plays a
// tone into a null sink whose monitor is ALSA's default capture device. Capture here is paced and
// starts at an arbitrary point of the tone, so the test looks for the tone, not for exact bytes.
// When the server cannot be started the test fails with the script's explanation.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "alsa_config.h"
#include "message_pump.h"
#include "platform/wave_in.h"
#include "platform/window.h"
#include "recording_window.h"
#include "scratch_dir.h"
#include "sound_server.h"
#include "test_signals.h"
#include "wave_buffers.h"

namespace {

using namespace testsupport;
using platform::HWAVEIN;
using platform::WAVEHDR;

constexpr unsigned kRateHz = 44100;
constexpr double kToneHz = 1000.0;
constexpr std::int16_t kTonePeak = 16384;
constexpr std::size_t kBufferFrames = kRateHz / 25;  // 40 ms, a whole number of tone periods
constexpr auto kHeaderSize = static_cast<platform::UINT>(sizeof(WAVEHDR));

class SoundServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        server_ = new soundserver::SoundServer(dir_->path());
        startError_ = new std::string(server_->start());
        reloadAlsaConfiguration();
    }

    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        delete startError_;
        startError_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(startError_->empty()) << *startError_;
        window_ = platform::CreateWindowHandle(&recordingProc);
        received().clear();
    }

    void TearDown() override {
        onMessage() = nullptr;
        server_->stopPlaying();
        platform::DispatchPostedMessages();
        platform::DestroyWindowHandle(window_);
        received().clear();
    }

    void startPlaying(const testsignals::Stereo& tone) { ASSERT_TRUE(server_->play(tone)); }

    static inline ScratchDir* dir_ = nullptr;
    static inline soundserver::SoundServer* server_ = nullptr;
    static inline std::string* startError_ = nullptr;
    platform::HWND window_ = 0;
};

struct ToneMeasure {
    double rms = 0;        // of all samples of one channel
    double toneShare = 0;  // the part of the signal's power at kToneHz, 0..1
};

// One channel (0 left, 1 right) of an interleaved stereo S16_LE buffer.
ToneMeasure measure(const WAVEHDR& header, int channel) {
    const std::size_t frames = header.dwBytesRecorded / 4;
    std::complex<double> bin = 0;
    double power = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        std::int16_t sample = 0;
        std::memcpy(&sample, header.lpData + i * 4 + static_cast<std::size_t>(channel) * 2, 2);
        const double x = sample;
        power += x * x;
        const double phase = 2.0 * std::numbers::pi * kToneHz * static_cast<double>(i) / kRateHz;
        bin += x * std::polar(1.0, -phase);
    }
    if (frames == 0 || power == 0) {
        return {};
    }
    const auto n = static_cast<double>(frames);
    // A sine of amplitude A gives |bin| = A·n/2 and power A²·n/2.
    return {std::sqrt(power / n), 2.0 * std::norm(bin) / n / power};
}

TEST_F(SoundServerTest, RecordsTheToneBeingPlayed) {
    // Long enough to outlast any start-up delay; the player is stopped at the end.
    startPlaying(testsignals::sine(kToneHz, kTonePeak, std::size_t{kRateHz} * 30));
    ASSERT_FALSE(HasFatalFailure());

    const platform::WAVEFORMATEX format = pcmFormat(2, kRateHz);
    HWAVEIN device = 0;
    // A freshly started server on a loaded machine may answer the first open late.
    ASSERT_EQ(openAsProgramsDo(&device, format, window_, platform::CALLBACK_WINDOW),
              platform::MMSYSERR_NOERROR);
    Buffers buffers(std::vector<std::size_t>(6, kBufferFrames * 4));

    // Stop after this many full buffers in a row carry the tone on both channels.
    constexpr int kWanted = 10;
    int toneBuffers = 0;
    int returned = 0;
    bool stopping = false;
    onMessage() = [&](const Message& m) {
        if (m.message != platform::MM_WIM_DATA || stopping) {
            return;
        }
        auto* header = reinterpret_cast<WAVEHDR*>(m.lParam);
        ++returned;
        EXPECT_EQ(m.wParam, device);
        EXPECT_EQ(header->dwBytesRecorded, header->dwBufferLength);
        const ToneMeasure left = measure(*header, 0);
        const ToneMeasure right = measure(*header, 1);
        const bool tone = left.rms > kTonePeak / 4.0 && right.rms > kTonePeak / 4.0 &&
                          left.toneShare > 0.9 && right.toneShare > 0.9;
        toneBuffers = tone ? toneBuffers + 1 : 0;
        EXPECT_EQ(platform::waveInAddBuffer(device, header, kHeaderSize),
                  platform::MMSYSERR_NOERROR);
    };
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        ASSERT_EQ(platform::waveInPrepareHeader(device, &buffers.header(i), kHeaderSize),
                  platform::MMSYSERR_NOERROR);
        ASSERT_EQ(platform::waveInAddBuffer(device, &buffers.header(i), kHeaderSize),
                  platform::MMSYSERR_NOERROR);
    }
    ASSERT_EQ(platform::waveInStart(device), platform::MMSYSERR_NOERROR);
    const bool heard = pumpUntil([&] { return toneBuffers >= kWanted; });
    stopping = true;
    ASSERT_EQ(platform::waveInReset(device), platform::MMSYSERR_NOERROR);
    platform::DispatchPostedMessages();
    EXPECT_EQ(platform::waveInClose(device), platform::MMSYSERR_NOERROR);
    EXPECT_TRUE(heard) << "buffers returned: " << returned
                       << ", last run of tone buffers: " << toneBuffers << "\nplayer log:\n"
                       << server_->playerLog();
}

}  // namespace

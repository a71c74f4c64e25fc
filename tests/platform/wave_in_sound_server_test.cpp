// Wave input from a real-time source: a private PulseAudio server (tools/sound-server.sh) plays a
// tone into a null sink whose monitor is ALSA's default capture device. Capture here is paced and
// starts at an arbitrary point of the tone, so the test looks for the tone, not for exact bytes.
// When the server cannot be started the test fails with the script's explanation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "capture_test_support.h"
#include "platform/wave_in.h"
#include "platform/wave_in_testing.h"
#include "platform/window.h"

extern char** environ;

namespace {

using namespace capture_test;
using platform::HWAVEIN;
using platform::WAVEHDR;

constexpr unsigned kRateHz = 44100;
constexpr double kToneHz = 1000.0;
constexpr std::int16_t kTonePeak = 16384;
constexpr std::size_t kBufferFrames = kRateHz / 25;  // 40 ms, a whole number of tone periods
constexpr auto kHeaderSize = static_cast<platform::UINT>(sizeof(WAVEHDR));

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Starts the script with `arguments`, its output going to `log`. Returns the process id or -1.
pid_t spawnScript(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
    std::vector<std::string> all{PEGELWERK_SOUND_SERVER_SCRIPT};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return err == 0 ? pid : -1;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Applies the `export NAME='value'` lines the script writes.
void applyEnvironmentFile(const std::filesystem::path& file) {
    std::istringstream lines(readAll(file));
    std::string line;
    while (std::getline(lines, line)) {
        constexpr std::string_view kPrefix = "export ";
        const auto equals = line.find('=');
        if (!line.starts_with(kPrefix) || equals == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(kPrefix.size(), equals - kPrefix.size());
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
            value = value.substr(1, value.size() - 2);
        }
        setenv(name.c_str(), value.c_str(), 1);
    }
}

class SoundServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        const std::filesystem::path log = dir_->path() / "script.log";
        const pid_t pid = spawnScript({"start", server().string()}, log);
        const int status = pid < 0 ? -1 : waitFor(pid);
        if (status != 0) {
            startError_ = new std::string("tools/sound-server.sh start failed (status " +
                                          std::to_string(status) + "):\n" + readAll(log));
            return;
        }
        applyEnvironmentFile(server() / "env");
        platform::testing::reloadAudioConfiguration();
    }

    static void TearDownTestSuite() {
        if (startError_ == nullptr) {
            const pid_t pid = spawnScript({"stop", server().string()}, dir_->path() / "script.log");
            if (pid > 0) {
                waitFor(pid);
            }
        }
        delete startError_;
        startError_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(startError_, nullptr) << *startError_;
        window_ = platform::CreateWindowHandle(&recordingProc);
        received().clear();
    }

    void TearDown() override {
        onMessage() = nullptr;
        if (player_ > 0) {
            kill(player_, SIGTERM);
            waitFor(player_);
        }
        platform::DispatchPostedMessages();
        platform::DestroyWindowHandle(window_);
        received().clear();
    }

    static std::filesystem::path server() { return dir_->path() / "server"; }

    void startPlaying(const std::vector<char>& tone) {
        const std::filesystem::path file = dir_->path() / "tone.raw";
        writeFile(file, {tone.data(), tone.size()});
        player_ =
            spawnScript({"play", server().string(), file.string()}, dir_->path() / "player.log");
        ASSERT_GT(player_, 0);
    }

    static inline ScratchDir* dir_ = nullptr;
    static inline std::string* startError_ = nullptr;
    platform::HWND window_ = 0;
    pid_t player_ = -1;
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
    startPlaying(sineBytes(std::size_t{kRateHz} * 30, kToneHz, kRateHz, kTonePeak));
    ASSERT_FALSE(HasFatalFailure());

    const platform::WAVEFORMATEX format = pcmFormat(2, kRateHz);
    HWAVEIN device = 0;
    ASSERT_EQ(platform::waveInOpen(&device, platform::WAVE_MAPPER, &format, window_, 0,
                                   platform::CALLBACK_WINDOW),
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
                       << readAll(dir_->path() / "player.log");
}

}  // namespace

// SPDX-License-Identifier: MIT
// Wave input end to end through real ALSA without a sound card: the default capture device is the
// file plugin over the null device, reading a raw file the test writes. That device is not paced:
// a read returns at once with as many frames as asked, so the file is used up in milliseconds and,
// past its end, reads return stale data. Exact-content checks therefore queue their buffers before
// waveInStart and stay well inside the file.
#include "platform/wave_in.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "alsa_config.h"
#include "faulty_capture_device.h"
#include "message_pump.h"
#include "platform/window.h"
#include "process_counters.h"
#include "recording_window.h"
#include "scratch_dir.h"
#include "wave_buffers.h"

namespace {

using namespace testsupport;
using platform::DWORD;
using platform::HWAVEIN;
using platform::WAVEFORMATEX;
using platform::WAVEHDR;

constexpr std::size_t kFileFrames = 2 * 44100;
constexpr std::size_t kFrameBytes = 4;
constexpr auto kHeaderSize = static_cast<platform::UINT>(sizeof(WAVEHDR));

class WaveInTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ramp_ = rampBytes(kFileFrames);
        infile_ = dir_.path() / "ramp.raw";
        writeFile(infile_, {ramp_.data(), ramp_.size()});
        useAlsaConfiguration(dir_ / "home", fileCaptureConfig(infile_));
        window_ = platform::CreateWindowHandle(&recordingProc);
        received().clear();
        onMessage() = nullptr;
    }

    void TearDown() override {
        faultinjection::setReadFaultPlan({});
        onMessage() = nullptr;
        platform::DispatchPostedMessages();
        platform::DestroyWindowHandle(window_);
        received().clear();
    }

    HWAVEIN open(DWORD flags = platform::CALLBACK_WINDOW) {
        const WAVEFORMATEX format = pcmFormat(2, 44100);
        HWAVEIN device = 0;
        EXPECT_EQ(openAsProgramsDo(&device, format, window_, flags), platform::MMSYSERR_NOERROR);
        return device;
    }

    static void queue(HWAVEIN device, Buffers& buffers) {
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            ASSERT_EQ(platform::waveInPrepareHeader(device, &buffers.header(i), kHeaderSize),
                      platform::MMSYSERR_NOERROR);
            ASSERT_EQ(platform::waveInAddBuffer(device, &buffers.header(i), kHeaderSize),
                      platform::MMSYSERR_NOERROR);
        }
    }

    static bool pumpUntilData(std::size_t count) {
        return pumpUntil([count] { return receivedOf(platform::MM_WIM_DATA).size() >= count; });
    }

    std::vector<char> filePrefix(std::size_t bytes) const {
        return {ramp_.begin(), ramp_.begin() + static_cast<std::ptrdiff_t>(bytes)};
    }

    // Each MM_WIM_DATA names the device and the next header in queue order.
    void expectDataMessagesInOrder(HWAVEIN device, Buffers& buffers) const {
        const std::vector<Message> data = receivedOf(platform::MM_WIM_DATA);
        ASSERT_EQ(data.size(), buffers.size());
        for (std::size_t i = 0; i < data.size(); ++i) {
            EXPECT_EQ(data[i].window, window_) << i;
            EXPECT_EQ(data[i].wParam, device) << i;
            EXPECT_EQ(reinterpret_cast<WAVEHDR*>(data[i].lParam), &buffers.header(i)) << i;
        }
    }

    static void expectReturned(WAVEHDR& header) {
        const DWORD flags = flagsOf(header);
        EXPECT_NE(flags & platform::WHDR_DONE, 0u);
        EXPECT_NE(flags & platform::WHDR_PREPARED, 0u);
        EXPECT_EQ(flags & platform::WHDR_INQUEUE, 0u);
    }

    ScratchDir dir_;
    std::filesystem::path infile_;
    std::vector<char> ramp_;
    platform::HWND window_ = 0;
};

TEST_F(WaveInTest, RecordsTheFileInOrderAcrossBuffers) {
    // Odd sizes on purpose: one that is not a whole number of frames, one smaller than any
    // period, one spanning many reads.
    Buffers buffers({4000, 4002, 8, 17640, 1000});
    const HWAVEIN device = open();
    ASSERT_NE(device, 0u);
    queue(device, buffers);
    ASSERT_EQ(platform::waveInStart(device), platform::MMSYSERR_NOERROR);
    EXPECT_EQ(platform::waveInStart(device), platform::MMSYSERR_NOERROR);
    ASSERT_TRUE(pumpUntilData(buffers.size()));

    std::size_t total = 0;
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        expectReturned(buffers.header(i));
        const auto whole =
            static_cast<DWORD>(buffers.header(i).dwBufferLength / kFrameBytes * kFrameBytes);
        EXPECT_EQ(buffers.header(i).dwBytesRecorded, whole) << i;
        total += whole;
    }
    EXPECT_EQ(buffers.recorded(), filePrefix(total));
    expectDataMessagesInOrder(device, buffers);

    ASSERT_EQ(platform::waveInReset(device), platform::MMSYSERR_NOERROR);
    ASSERT_EQ(platform::waveInClose(device), platform::MMSYSERR_NOERROR);
    platform::DispatchPostedMessages();
    ASSERT_GE(received().size(), 2u);
    EXPECT_EQ(received().front().message, platform::MM_WIM_OPEN);
    EXPECT_EQ(received().front().wParam, device);
    EXPECT_EQ(received().back().message, platform::MM_WIM_CLOSE);
    EXPECT_EQ(received().back().wParam, device);
}

// Without a window the caller learns of finished buffers from dwFlags alone, read on its own
// thread while the capture thread writes the header.
TEST_F(WaveInTest, BuffersComeBackWithoutAWindow) {
    Buffers buffers({1764, 1764, 3000});
    const HWAVEIN device = open(platform::CALLBACK_NULL);
    ASSERT_NE(device, 0u);
    queue(device, buffers);
    ASSERT_EQ(platform::waveInStart(device), platform::MMSYSERR_NOERROR);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((flagsOf(buffers.header(2)) & platform::WHDR_DONE) == 0 &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
    }
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        expectReturned(buffers.header(i));
    }
    EXPECT_EQ(buffers.recorded(), filePrefix(1764 + 1764 + 3000));
    ASSERT_EQ(platform::waveInReset(device), platform::MMSYSERR_NOERROR);
    ASSERT_EQ(platform::waveInClose(device), platform::MMSYSERR_NOERROR);
    platform::DispatchPostedMessages();
    EXPECT_TRUE(received().empty());
}

TEST_F(WaveInTest, ResetWithoutRecordingReturnsEmptyBuffers) {
    Buffers buffers({4000, 4000, 4000});
    const HWAVEIN device = open();
    ASSERT_NE(device, 0u);
    queue(device, buffers);
    ASSERT_EQ(platform::waveInReset(device), platform::MMSYSERR_NOERROR);
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        expectReturned(buffers.header(i));
        EXPECT_EQ(buffers.header(i).dwBytesRecorded, 0u);
    }
    platform::DispatchPostedMessages();
    expectDataMessagesInOrder(device, buffers);
    EXPECT_EQ(platform::waveInClose(device), platform::MMSYSERR_NOERROR);
}

// The device stops delivering after a few reads, so reset meets a partly filled buffer and
// untouched ones behind it.
TEST_F(WaveInTest, ResetWhileRecordingReturnsPartlyFilledBuffers) {
    constexpr std::uint64_t kGoodReads = 3;
    std::promise<void> stalled;
    std::once_flag stalledOnce;
    faultinjection::setReadFaultPlan([&](std::uint64_t read) {
        if (read < kGoodReads) {
            return 0;
        }
        std::call_once(stalledOnce, [&] { stalled.set_value(); });
        return -EAGAIN;
    });
    // Larger than three reads of any plausible period.
    Buffers buffers({1 << 20, 4000, 4000});
    const HWAVEIN device = open();
    ASSERT_NE(device, 0u);
    queue(device, buffers);
    ASSERT_EQ(platform::waveInStart(device), platform::MMSYSERR_NOERROR);
    ASSERT_EQ(stalled.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    platform::DispatchPostedMessages();
    EXPECT_TRUE(receivedOf(platform::MM_WIM_DATA).empty());
    EXPECT_NE(flagsOf(buffers.header(0)) & platform::WHDR_INQUEUE, 0u);

    ASSERT_EQ(platform::waveInReset(device), platform::MMSYSERR_NOERROR);
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        expectReturned(buffers.header(i));
    }
    const DWORD partial = buffers.header(0).dwBytesRecorded;
    EXPECT_GT(partial, 0u);
    EXPECT_LT(partial, buffers.header(0).dwBufferLength);
    EXPECT_EQ(partial % kFrameBytes, 0u);
    EXPECT_EQ(buffers.header(1).dwBytesRecorded, 0u);
    EXPECT_EQ(buffers.recorded(), filePrefix(partial));
    platform::DispatchPostedMessages();
    expectDataMessagesInOrder(device, buffers);
    EXPECT_EQ(platform::waveInClose(device), platform::MMSYSERR_NOERROR);
}

TEST_F(WaveInTest, QueuedHeadersAreTheServicesUntilReturned) {
    Buffers buffers({4000, 4000, 2});
    const HWAVEIN device = open();
    ASSERT_NE(device, 0u);
    WAVEHDR& queued = buffers.header(0);
    WAVEHDR& unprepared = buffers.header(1);
    WAVEHDR& tooShort = buffers.header(2);

    EXPECT_EQ(platform::waveInAddBuffer(device, &unprepared, kHeaderSize),
              platform::WAVERR_UNPREPARED);
    ASSERT_EQ(platform::waveInPrepareHeader(device, &tooShort, kHeaderSize),
              platform::MMSYSERR_NOERROR);
    EXPECT_EQ(platform::waveInAddBuffer(device, &tooShort, kHeaderSize),
              platform::MMSYSERR_INVALPARAM);

    ASSERT_EQ(platform::waveInPrepareHeader(device, &queued, kHeaderSize),
              platform::MMSYSERR_NOERROR);
    ASSERT_EQ(platform::waveInAddBuffer(device, &queued, kHeaderSize), platform::MMSYSERR_NOERROR);
    EXPECT_EQ(flagsOf(queued), platform::WHDR_PREPARED | platform::WHDR_INQUEUE);
    EXPECT_EQ(platform::waveInAddBuffer(device, &queued, kHeaderSize),
              platform::WAVERR_STILLPLAYING);
    EXPECT_EQ(platform::waveInUnprepareHeader(device, &queued, kHeaderSize),
              platform::WAVERR_STILLPLAYING);
    EXPECT_EQ(platform::waveInClose(device), platform::WAVERR_STILLPLAYING);
    EXPECT_EQ(flagsOf(queued), platform::WHDR_PREPARED | platform::WHDR_INQUEUE);

    // Still open and usable after the refused close.
    ASSERT_EQ(platform::waveInReset(device), platform::MMSYSERR_NOERROR);
    EXPECT_EQ(platform::waveInUnprepareHeader(device, &queued, kHeaderSize),
              platform::MMSYSERR_NOERROR);
    EXPECT_EQ(flagsOf(queued), platform::WHDR_DONE);
    ASSERT_EQ(platform::waveInClose(device), platform::MMSYSERR_NOERROR);
    EXPECT_EQ(platform::waveInClose(device), platform::MMSYSERR_INVALHANDLE);
}

TEST_F(WaveInTest, EveryFunctionRefusesUnknownAndClosedHandles) {
    const HWAVEIN closed = open();
    ASSERT_NE(closed, 0u);
    ASSERT_EQ(platform::waveInClose(closed), platform::MMSYSERR_NOERROR);
    Buffers buffers({4000});
    WAVEHDR* header = &buffers.header(0);
    for (const HWAVEIN bad : {HWAVEIN{0}, HWAVEIN{0xFFFFFF00u}, closed}) {
        EXPECT_EQ(platform::waveInPrepareHeader(bad, header, kHeaderSize),
                  platform::MMSYSERR_INVALHANDLE);
        EXPECT_EQ(platform::waveInUnprepareHeader(bad, header, kHeaderSize),
                  platform::MMSYSERR_INVALHANDLE);
        EXPECT_EQ(platform::waveInAddBuffer(bad, header, kHeaderSize),
                  platform::MMSYSERR_INVALHANDLE);
        EXPECT_EQ(platform::waveInStart(bad), platform::MMSYSERR_INVALHANDLE);
        EXPECT_EQ(platform::waveInReset(bad), platform::MMSYSERR_INVALHANDLE);
        EXPECT_EQ(platform::waveInClose(bad), platform::MMSYSERR_INVALHANDLE);
    }
    EXPECT_EQ(header->dwFlags, 0u);

    // Handles are not reused.
    const HWAVEIN next = open();
    EXPECT_NE(next, closed);
    EXPECT_EQ(platform::waveInClose(next), platform::MMSYSERR_NOERROR);
}

TEST_F(WaveInTest, HeaderFunctionsRefuseBadHeaders) {
    const HWAVEIN device = open();
    ASSERT_NE(device, 0u);
    Buffers buffers({4000});
    using HeaderFunction = platform::MMRESULT (*)(HWAVEIN, WAVEHDR*, platform::UINT);
    const HeaderFunction functions[] = {&platform::waveInPrepareHeader,
                                        &platform::waveInUnprepareHeader,
                                        &platform::waveInAddBuffer};
    for (const HeaderFunction f : functions) {
        EXPECT_EQ(f(device, nullptr, kHeaderSize), platform::MMSYSERR_INVALPARAM);
        EXPECT_EQ(f(device, &buffers.header(0), kHeaderSize - 1), platform::MMSYSERR_INVALPARAM);
    }
    EXPECT_EQ(buffers.header(0).dwFlags, 0u);
    EXPECT_EQ(platform::waveInClose(device), platform::MMSYSERR_NOERROR);
}

TEST_F(WaveInTest, OpenRefusesBadArguments) {
    const WAVEFORMATEX good = pcmFormat(2, 44100);
    const auto withChange = [&good](auto change) {
        WAVEFORMATEX f = good;
        change(f);
        return f;
    };
    const platform::HWND unknownWindow = 0xFFFFFF00u;
    struct Case {
        const char* what;
        bool nullOut;
        bool nullFormat;
        WAVEFORMATEX format;
        platform::UINT deviceId;
        std::uintptr_t callback;
        DWORD flags;
        platform::MMRESULT expected;
    };
    const std::uintptr_t w = window_;
    const DWORD cw = platform::CALLBACK_WINDOW;
    const Case cases[] = {
        {"null out", true, false, good, platform::WAVE_MAPPER, w, cw,
         platform::MMSYSERR_INVALPARAM},
        {"null format", false, true, good, platform::WAVE_MAPPER, w, cw,
         platform::MMSYSERR_INVALPARAM},
        {"unknown window", false, false, good, platform::WAVE_MAPPER, unknownWindow, cw,
         platform::MMSYSERR_INVALPARAM},
        {"no window", false, false, good, platform::WAVE_MAPPER, 0, cw,
         platform::MMSYSERR_INVALPARAM},
        {"function callback", false, false, good, platform::WAVE_MAPPER, w, 0x00030000,
         platform::MMSYSERR_INVALFLAG},
        {"format query flag", false, false, good, platform::WAVE_MAPPER, w, cw | 0x1,
         platform::MMSYSERR_INVALFLAG},
        {"second device", false, false, good, 1, w, cw, platform::MMSYSERR_BADDEVICEID},
        {"8-bit", false, false, withChange([](WAVEFORMATEX& f) {
             f.wBitsPerSample = 8;
             f.nBlockAlign = 2;
             f.nAvgBytesPerSec = 88200;
         }),
         platform::WAVE_MAPPER, w, cw, platform::WAVERR_BADFORMAT},
        {"0 channels", false, false, withChange([](WAVEFORMATEX& f) {
             f.nChannels = 0;
             f.nBlockAlign = 0;
             f.nAvgBytesPerSec = 0;
         }),
         platform::WAVE_MAPPER, w, cw, platform::WAVERR_BADFORMAT},
        {"0 Hz", false, false, withChange([](WAVEFORMATEX& f) {
             f.nSamplesPerSec = 0;
             f.nAvgBytesPerSec = 0;
         }),
         platform::WAVE_MAPPER, w, cw, platform::WAVERR_BADFORMAT},
        {"not PCM", false, false, withChange([](WAVEFORMATEX& f) { f.wFormatTag = 3; }),
         platform::WAVE_MAPPER, w, cw, platform::WAVERR_BADFORMAT},
        {"block align", false, false, withChange([](WAVEFORMATEX& f) { f.nBlockAlign = 2; }),
         platform::WAVE_MAPPER, w, cw, platform::WAVERR_BADFORMAT},
        {"byte rate", false, false, withChange([](WAVEFORMATEX& f) { f.nAvgBytesPerSec += 4; }),
         platform::WAVE_MAPPER, w, cw, platform::WAVERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        HWAVEIN device = 0x5EED;
        const platform::MMRESULT result =
            platform::waveInOpen(c.nullOut ? nullptr : &device, c.deviceId,
                                 c.nullFormat ? nullptr : &c.format, c.callback, 0, c.flags);
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_EQ(device, 0x5EEDu) << c.what;
    }
    platform::DispatchPostedMessages();
    EXPECT_TRUE(received().empty());
}

// A device that is not there and a format the device will not take are different failures.
struct DeviceCase {
    const char* name;
    const char* asoundrc;  // "INFILE" stands for the test's raw file
    std::uint16_t channels;
    platform::MMRESULT expected;
};

void PrintTo(const DeviceCase& c, std::ostream* out) {
    *out << c.name;
}

class WaveInDeviceTest : public WaveInTest, public ::testing::WithParamInterface<DeviceCase> {};

// The file plugin over a two-channel multi device: the multi plugin refuses any other channel
// count, and the plug layer is not in between to convert.
constexpr const char* kStereoOnly = R"(
pcm.!default {
    type file
    file "/dev/null"
    infile "INFILE"
    format "raw"
    slave.pcm {
        type multi
        slaves.a { pcm "null"; channels 2 }
        bindings.0 { slave a; channel 0 }
        bindings.1 { slave a; channel 1 }
    }
}
)";

TEST_P(WaveInDeviceTest, OpenReportsWhatWentWrong) {
    std::string config = GetParam().asoundrc;
    if (const auto at = config.find("INFILE"); at != std::string::npos) {
        config.replace(at, 6, infile_.string());
    }
    useAlsaConfiguration(dir_ / "home", config);
    const WAVEFORMATEX format = pcmFormat(GetParam().channels, 44100);
    HWAVEIN device = 0;
    EXPECT_EQ(platform::waveInOpen(&device, 0, &format, window_, 0, platform::CALLBACK_WINDOW),
              GetParam().expected);
    platform::DispatchPostedMessages();
    if (GetParam().expected == platform::MMSYSERR_NOERROR) {
        EXPECT_EQ(receivedOf(platform::MM_WIM_OPEN).size(), 1u);
        EXPECT_EQ(platform::waveInClose(device), platform::MMSYSERR_NOERROR);
    } else {
        EXPECT_EQ(device, 0u);
        EXPECT_TRUE(received().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, WaveInDeviceTest,
    ::testing::Values(
        DeviceCase{"CardOutOfRange", "pcm.!default { type hw; card 99 }\n", 2,
                   platform::MMSYSERR_BADDEVICEID},
        DeviceCase{"MissingCard", "pcm.!default { type hw; card 7 }\n", 2,
                   platform::MMSYSERR_BADDEVICEID},
        DeviceCase{"UnknownSlave", "pcm.!default { type plug; slave.pcm \"nowhere\" }\n", 2,
                   platform::MMSYSERR_BADDEVICEID},
        DeviceCase{"MissingInputFile",
                   "pcm.!default { type file; slave.pcm \"null\"; file \"/dev/null\"; "
                   "infile \"/nonexistent/pegelwerk.raw\"; format \"raw\" }\n",
                   2, platform::MMSYSERR_BADDEVICEID},
        DeviceCase{"ChannelsRefused", kStereoOnly, 1, platform::WAVERR_BADFORMAT},
        DeviceCase{"ChannelsAccepted", kStereoOnly, 2, platform::MMSYSERR_NOERROR}),
    [](const ::testing::TestParamInfo<DeviceCase>& c) { return std::string(c.param.name); });

// An overrun or a suspend in mid-recording is recovered on the real device, and recording goes
// on. The file plugin keeps its place in the file across the restart, so not a byte may be lost
// or repeated by the recovery.
class WaveInRecoveryTest : public WaveInTest, public ::testing::WithParamInterface<int> {};

TEST_P(WaveInRecoveryTest, RecordingGoesOn) {
    const int error = GetParam();
    constexpr std::uint64_t kFaultyRead = 2;
    std::atomic<std::uint64_t> reads{0};
    faultinjection::setReadFaultPlan([&](std::uint64_t read) {
        reads.store(read + 1, std::memory_order_relaxed);
        return read == kFaultyRead ? error : 0;
    });
    // A read takes what the device holds, up to its buffer (250 ms with the file plugin): the
    // buffers hold more than the two reads before the fault, and less than the 2 s file.
    Buffers buffers({4000, 200000, 4000});
    const HWAVEIN device = open();
    ASSERT_NE(device, 0u);
    queue(device, buffers);
    ASSERT_EQ(platform::waveInStart(device), platform::MMSYSERR_NOERROR);
    ASSERT_TRUE(pumpUntilData(buffers.size()));

    for (std::size_t i = 0; i < buffers.size(); ++i) {
        expectReturned(buffers.header(i));
        EXPECT_EQ(buffers.header(i).dwBytesRecorded, buffers.header(i).dwBufferLength) << i;
    }
    EXPECT_EQ(buffers.recorded(), filePrefix(208000));
    EXPECT_GT(reads.load(), kFaultyRead + 1);
    ASSERT_EQ(platform::waveInReset(device), platform::MMSYSERR_NOERROR);
    EXPECT_EQ(platform::waveInClose(device), platform::MMSYSERR_NOERROR);
}

INSTANTIATE_TEST_SUITE_P(Errors, WaveInRecoveryTest, ::testing::Values(-EPIPE, -ESTRPIPE),
                         [](const ::testing::TestParamInfo<int>& c) {
                             return std::string(c.param == -EPIPE ? "Overrun" : "Suspend");
                         });

// ---- A lost input ---------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A buffer as it came back to the window procedure.
struct Returned {
    Clock::time_point at;
    WAVEHDR* header;
    DWORD bytes;     // dwBytesRecorded
    bool inputLost;  // flagged WHDR_INPUT_LOST
    bool silent;     // every recorded byte is 0
};

bool allZero(const WAVEHDR& header) {
    return std::all_of(header.lpData, header.lpData + header.dwBytesRecorded,
                       [](char c) { return c == 0; });
}

// How far a recording has come: buffers returned, of them flagged as lost, opens tried.
struct Progress {
    std::size_t returned;
    std::size_t lost;
    std::size_t opens;
};

// Records as the library does: 40 ms buffers that the window procedure puts straight back. The
// fault plans decide what the device and its reopens do; calls left hanging are released and the
// devices are waited for at the end.
class WaveInLostInputTest : public WaveInTest {
  protected:
    static constexpr std::size_t kBufferBytes = 1764 * kFrameBytes;
    static constexpr milliseconds kBufferTime{40};

    void SetUp() override {
        WaveInTest::SetUp();
        // A sanitizer's runtime starts a helper thread of its own with the first thread of the
        // process; let that happen before counting.
        std::thread([] {}).join();
        threadsBefore_ = threadCount();
    }

    void TearDown() override {
        faultinjection::releaseBlockedCalls();
        EXPECT_TRUE(faultinjection::waitUntilNoDeviceIsLeft(std::chrono::seconds(10)))
            << "a thread left behind never came back";
        // Readers left behind count themselves back just before they end; the next test must
        // not find them counted against its own reopens.
        EXPECT_TRUE(
            pumpUntil([&] { return threadCount() == threadsBefore_; }, std::chrono::seconds(10)))
            << "a thread of the service is still running";
        WaveInTest::TearDown();
    }

    // Opens with a plan whose opens are written down in opens(), queues the buffers and starts.
    HWAVEIN startRequeueing(faultinjection::FaultPlan plan) {
        auto opens = plan.opens;
        plan.opens = [this, opens](std::uint64_t index) {
            {
                std::lock_guard lock(openMutex_);
                openTimes_.push_back(Clock::now());
            }
            return opens ? opens(index) : platform::MMSYSERR_NOERROR;
        };
        faultinjection::setFaultPlan(std::move(plan));
        const HWAVEIN device = open();
        onMessage() = [this, device](const Message& m) {
            if (m.message != platform::MM_WIM_DATA || stopping_) {
                return;
            }
            auto* header = reinterpret_cast<WAVEHDR*>(m.lParam);
            returned_.push_back({Clock::now(), header, header->dwBytesRecorded,
                                 (flagsOf(*header) & platform::WHDR_INPUT_LOST) != 0,
                                 allZero(*header)});
            EXPECT_EQ(platform::waveInAddBuffer(device, header, kHeaderSize),
                      platform::MMSYSERR_NOERROR);
        };
        queue(device, buffers_);
        EXPECT_EQ(platform::waveInStart(device), platform::MMSYSERR_NOERROR);
        return device;
    }

    // Reset and close, as the library stops; returns how long that took.
    milliseconds stop(HWAVEIN device) {
        stopping_ = true;
        const Clock::time_point begin = Clock::now();
        EXPECT_EQ(platform::waveInReset(device), platform::MMSYSERR_NOERROR);
        EXPECT_EQ(platform::waveInClose(device), platform::MMSYSERR_NOERROR);
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - begin);
        platform::DispatchPostedMessages();
        for (std::size_t i = 0; i < buffers_.size(); ++i) {
            expectReturned(buffers_.header(i));
        }
        return took;
    }

    Progress progress() { return {returned_.size(), lostCount(), openTimes().size()}; }

    std::size_t lostCount() const {
        return static_cast<std::size_t>(std::count_if(
            returned_.begin(), returned_.end(), [](const Returned& r) { return r.inputLost; }));
    }

    std::vector<Clock::time_point> openTimes() {
        std::lock_guard lock(openMutex_);
        return openTimes_;
    }

    Buffers buffers_{std::vector<std::size_t>(4, kBufferBytes)};
    std::vector<Returned> returned_;
    bool stopping_ = false;
    std::size_t threadsBefore_ = 0;
    std::mutex openMutex_;
    std::vector<Clock::time_point> openTimes_;  // opens run on the service's threads
};

// The device fails after three reads and every reopen fails: the buffers go on coming back,
// flagged and silent, at the pace of the recording, and the device is tried again about once a
// second, one attempt at a time. The rules themselves, to the millisecond, are checked in
// capture_timing_test.cpp; here the service is shown to follow them, with bounds that only a
// service ignoring them can miss, however loaded the machine.
TEST_F(WaveInLostInputTest, LostInputGivesPacedSilenceAndSpacedReopens) {
    const HWAVEIN device = startRequeueing(
        {[](std::uint64_t read) { return read < 3 ? 0 : -ENODEV; },
         [](std::uint64_t open) {
             return open == 0 ? platform::MMSYSERR_NOERROR : platform::MMSYSERR_BADDEVICEID;
         },
         {}});
    ASSERT_NE(device, 0u);
    constexpr std::size_t kSilentBuffers = 75;  // 3 s
    constexpr std::size_t kReopens = 3;
    std::size_t mostThreads = 0;
    ASSERT_TRUE(pumpUntil(
        [&] {
            mostThreads = std::max(mostThreads, threadCount());
            return lostCount() >= kSilentBuffers && openTimes().size() >= 1 + kReopens;
        },
        std::chrono::seconds(60)));
    const std::vector<Clock::time_point> opens = openTimes();
    stop(device);

    const auto firstLost = std::find_if(returned_.begin(), returned_.end(),
                                        [](const Returned& r) { return r.inputLost; });
    ASSERT_NE(firstLost, returned_.begin()) << "the device's own audio came first";
    EXPECT_FALSE(returned_.front().silent);
    for (auto r = firstLost + 1; r != returned_.end(); ++r) {
        EXPECT_TRUE(r->inputLost && r->silent) << "buffer " << r - returned_.begin();
        EXPECT_EQ(r->bytes, kBufferBytes);
    }
    // Never a flood: silence is due no faster than the clock runs, so between any two returned
    // buffers lies the time of the buffers in between, less those the four queued ones could
    // hold while the window procedure was held up. Never a trickle: at most twice the time, and
    // a second for a loaded machine.
    const auto span = returned_.back().at - firstLost->at;
    const auto between = static_cast<long>(returned_.end() - firstLost - 1);
    const auto queued = static_cast<long>(buffers_.size());
    EXPECT_GE(span, kBufferTime * (between - queued));
    EXPECT_LE(span, kBufferTime * between * 2 + std::chrono::seconds(1));

    // waveInOpen, then the reopens: spaced out, neither back to back nor forgotten.
    ASSERT_GE(opens.size(), 1 + kReopens);
    for (std::size_t i = 2; i < opens.size(); ++i) {
        EXPECT_GE(opens[i] - opens[i - 1], milliseconds(500)) << "reopen " << i;
        EXPECT_LE(opens[i] - opens[i - 1], milliseconds(5000)) << "reopen " << i;
    }
    // The capture thread and at most one reader, however many attempts were made.
    EXPECT_LE(mostThreads, threadsBefore_ + 2);
    EXPECT_EQ(threadCount(), threadsBefore_);
}

// Reads hang and so do the reopens, as when a sound server swallows every call: each hanging
// reader is left behind, and once two are out, no further reopen is tried however long the input
// stays lost. Recording goes on in silence meanwhile.
TEST_F(WaveInLostInputTest, NoReopenWhileTwoReadersAreLeftBehind) {
    const HWAVEIN device = startRequeueing(
        {[](std::uint64_t read) { return read < 3 ? 0 : faultinjection::kBlockRead; },
         [](std::uint64_t open) {
             return open == 0 ? platform::MMSYSERR_NOERROR : faultinjection::kBlockOpen;
         },
         {}});
    ASSERT_NE(device, 0u);
    // The first reader hangs in a read and is left behind; the reopen after it hangs in its open
    // and is left behind after its first-audio time.
    ASSERT_TRUE(pumpUntil([&] { return openTimes().size() >= 2; }, std::chrono::seconds(60)));
    // From the second open on, six seconds by the service's own clock, which paces the silence:
    // its reader is given up within four of them, and without the cap a reopen would follow
    // within a fifth.
    const std::size_t lostBefore = lostCount();
    constexpr std::size_t kSilentBuffers = 150;
    ASSERT_TRUE(pumpUntil([&] { return lostCount() >= lostBefore + kSilentBuffers; },
                          std::chrono::seconds(60)));
    EXPECT_EQ(openTimes().size(), 2u) << "a reopen while two readers were left behind";
    // The capture thread and the two readers left behind, nothing more.
    EXPECT_EQ(threadCount(), threadsBefore_ + 3);
    EXPECT_LT(stop(device), milliseconds(1500));
    EXPECT_GE(lostCount(), lostBefore + kSilentBuffers);
}

// waveInOpen waits only so long for the input, lest a stalled sound server hold the caller's
// window. An open that answers later is not wasted: the caller's next try takes it, and a try
// while it is still under way starts no second one. Each case blocks the first open until the
// test lets it go on, as a server does that is slow to answer.
class WaveInLateOpenTest : public WaveInLostInputTest {
  protected:
    void SetUp() override {
        WaveInLostInputTest::SetUp();
        auto gate = gate_;
        auto opens = opens_;
        faultinjection::setFaultPlan({{},
                                      [gate, opens](std::uint64_t index) {
                                          ++*opens;
                                          // Bounded, so that a failed test leaves nothing hung.
                                          for (int i = 0; index == 0 && !*gate && i < 4000; ++i) {
                                              std::this_thread::sleep_for(milliseconds(5));
                                          }
                                          return platform::MMSYSERR_NOERROR;
                                      },
                                      {}});
    }

    platform::MMRESULT tryOnce(HWAVEIN& device) {
        const WAVEFORMATEX format = pcmFormat(2, 44100);
        return platform::waveInOpen(&device, platform::WAVE_MAPPER, &format, window_, 0,
                                    platform::CALLBACK_WINDOW);
    }

    std::shared_ptr<std::atomic<bool>> gate_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> opens_ = std::make_shared<std::atomic<int>>(0);
};

TEST_F(WaveInLateOpenTest, TheNextTryTakesTheOpenThatAnsweredLate) {
    HWAVEIN device = 0;
    EXPECT_EQ(tryOnce(device), platform::MMSYSERR_BADDEVICEID);
    EXPECT_EQ(tryOnce(device), platform::MMSYSERR_BADDEVICEID) << "the server has not answered";
    EXPECT_EQ(*opens_, 1) << "a try while the open was under way began another";

    *gate_ = true;
    device = open();
    ASSERT_NE(device, 0u);
    EXPECT_EQ(*opens_, 1) << "the late open was not taken";
    // The stream it took records as any other.
    queue(device, buffers_);
    ASSERT_EQ(platform::waveInStart(device), platform::MMSYSERR_NOERROR);
    ASSERT_TRUE(pumpUntilData(1));
    stop(device);
    const WAVEHDR& first = buffers_.header(0);
    EXPECT_EQ(std::vector<char>(first.lpData, first.lpData + first.dwBytesRecorded),
              filePrefix(kBufferBytes));
}

// An open that answers after its caller gave up, and is not asked for again, closes what it
// opened; the next open starts afresh.
TEST_F(WaveInLateOpenTest, AnOpenNobodyComesBackForIsClosed) {
    HWAVEIN device = 0;
    EXPECT_EQ(tryOnce(device), platform::MMSYSERR_BADDEVICEID);
    *gate_ = true;
    EXPECT_TRUE(faultinjection::waitUntilNoDeviceIsLeft(std::chrono::seconds(10)));
    EXPECT_EQ(*opens_, 1);

    device = open();
    ASSERT_NE(device, 0u);
    EXPECT_EQ(*opens_, 2);
    EXPECT_EQ(platform::waveInClose(device), platform::MMSYSERR_NOERROR);
}

// The device fails, two reopens fail, the third succeeds: recording goes on into the same four
// headers, which the caller never stopped putting back.
TEST_F(WaveInLostInputTest, DeviceThatComesBackResumesTheSameHeaders) {
    auto lostOnce = std::make_shared<std::atomic<bool>>(false);
    const HWAVEIN device =
        startRequeueing({[lostOnce](std::uint64_t read) {
                             return read >= 3 && !lostOnce->exchange(true) ? -ENODEV : 0;
                         },
                         [](std::uint64_t open) {
                             return open == 1 || open == 2 ? platform::MMSYSERR_BADDEVICEID
                                                           : platform::MMSYSERR_NOERROR;
                         },
                         {}});
    ASSERT_NE(device, 0u);
    ASSERT_TRUE(pumpUntil([&] {
        return lostCount() > 0 && !returned_.back().inputLost && !returned_.back().silent;
    }));
    EXPECT_EQ(openTimes().size(), 4u) << "waveInOpen, two failed reopens, one that worked";
    stop(device);

    std::set<WAVEHDR*> headers;
    for (const Returned& r : returned_) {
        headers.insert(r.header);
    }
    std::set<WAVEHDR*> own;
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        own.insert(&buffers_.header(i));
    }
    EXPECT_EQ(headers, own);
    // Sound, then silence for the two seconds of failed reopens, then sound again.
    const auto firstLost = std::find_if(returned_.begin(), returned_.end(),
                                        [](const Returned& r) { return r.inputLost; });
    const auto back =
        std::find_if(firstLost, returned_.end(), [](const Returned& r) { return !r.inputLost; });
    ASSERT_NE(back, returned_.end());
    // Silence stood in for the whole outage: at least two reopen intervals, about 75 buffers,
    // of which a loaded machine may keep the window procedure from taking some.
    EXPECT_GE(back - firstLost, 25);
    EXPECT_FALSE(back->silent);
    EXPECT_EQ(back->bytes, kBufferBytes);
}

// A stream started again after an overrun may take its time for its first audio, as a sound
// server's does: a second without audio then is not a lost input, unlike in a running stream.
TEST_F(WaveInLostInputTest, SlowRestartAfterAnOverrunIsNotALostInput) {
    auto quietUntil = std::make_shared<std::atomic<Clock::rep>>(0);
    const HWAVEIN device = startRequeueing(
        {[quietUntil](std::uint64_t read) {
             if (read == 3) {
                 quietUntil->store((Clock::now() + milliseconds(1000)).time_since_epoch().count());
                 return -EPIPE;
             }
             const bool quiet =
                 read > 3 && Clock::now().time_since_epoch().count() < quietUntil->load();
             return quiet ? -EAGAIN : 0;
         },
         {},
         {}});
    ASSERT_NE(device, 0u);
    ASSERT_TRUE(pumpUntil([&] {
        return quietUntil->load() != 0 &&
               Clock::now().time_since_epoch().count() > quietUntil->load() &&
               returned_.size() >= 40;
    }));
    stop(device);
    EXPECT_EQ(lostCount(), 0u);
    EXPECT_EQ(openTimes().size(), 1u) << "no reopen";
}

// However the input is doing, stopping waits for no call into the device: it takes the half second
// a reader is given to quit, and with room for a loaded machine still less than the two seconds
// the program has to end in. No thread of the service is left running once hung calls return.
struct StopCase {
    const char* name;
    int readFault;  // from the fourth read on
    platform::MMRESULT reopen;
    bool (*reached)(const Progress& progress);  // the state to stop in
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class WaveInStopTest : public WaveInLostInputTest,
                       public ::testing::WithParamInterface<StopCase> {};

INSTANTIATE_TEST_SUITE_P(
    States, WaveInStopTest,
    ::testing::Values(StopCase{"Recording", 0, platform::MMSYSERR_NOERROR,
                               [](const Progress& p) { return p.returned >= 8; }},
                      // The read hangs, as inside a sound server's client library that lost its
                      // server: the stop comes before the watch over the input has noticed.
                      StopCase{"ReadHangs", faultinjection::kBlockRead, platform::MMSYSERR_NOERROR,
                               [](const Progress& p) { return p.returned >= 3; }},
                      // The same after silence has taken over and the hung reader was left behind.
                      StopCase{"ReadHangsWhileSilent", faultinjection::kBlockRead,
                               platform::MMSYSERR_NOERROR,
                               [](const Progress& p) { return p.lost >= 3; }},
                      StopCase{"BetweenReopens", -ENODEV, platform::MMSYSERR_BADDEVICEID,
                               [](const Progress& p) { return p.opens >= 3; }},
                      StopCase{"ReopenHangs", -ENODEV, faultinjection::kBlockOpen,
                               [](const Progress& p) { return p.opens >= 2; }}),
    [](const ::testing::TestParamInfo<StopCase>& c) { return std::string(c.param.name); });

TEST_P(WaveInStopTest, StopReturnsPromptly) {
    const StopCase& c = GetParam();
    const int fault = c.readFault;
    const platform::MMRESULT reopen = c.reopen;
    const HWAVEIN device = startRequeueing(
        {[fault](std::uint64_t read) { return read < 3 ? 0 : fault; },
         [reopen](std::uint64_t open) { return open == 0 ? platform::MMSYSERR_NOERROR : reopen; },
         {}});
    ASSERT_NE(device, 0u);
    ASSERT_TRUE(pumpUntil([&] { return c.reached(progress()); }));
    EXPECT_LT(stop(device), milliseconds(1500));

    faultinjection::releaseBlockedCalls();
    EXPECT_TRUE(faultinjection::waitUntilNoDeviceIsLeft(std::chrono::seconds(10)));
    // A reader left behind ends once its call returns.
    EXPECT_TRUE(
        pumpUntil([&] { return threadCount() == threadsBefore_; }, std::chrono::seconds(5)));
}

// The usual way to record: the window procedure puts each returned buffer back while the capture
// thread goes on. Two buffers must then alternate strictly.
TEST_F(WaveInTest, BuffersRequeuedFromTheWindowProcedureAlternate) {
    constexpr std::size_t kRounds = 40;
    Buffers buffers({1764, 1764});
    const HWAVEIN device = open();
    ASSERT_NE(device, 0u);
    std::vector<WAVEHDR*> order;
    bool stopping = false;
    onMessage() = [&](const Message& m) {
        if (m.message != platform::MM_WIM_DATA) {
            return;
        }
        auto* header = reinterpret_cast<WAVEHDR*>(m.lParam);
        order.push_back(header);
        if (!stopping) {
            EXPECT_EQ(header->dwBytesRecorded, header->dwBufferLength);
            EXPECT_EQ(platform::waveInAddBuffer(device, header, kHeaderSize),
                      platform::MMSYSERR_NOERROR);
        }
    };
    queue(device, buffers);
    ASSERT_EQ(platform::waveInStart(device), platform::MMSYSERR_NOERROR);
    ASSERT_TRUE(pumpUntil([&] { return order.size() >= kRounds; }));
    stopping = true;
    ASSERT_EQ(platform::waveInReset(device), platform::MMSYSERR_NOERROR);
    platform::DispatchPostedMessages();

    ASSERT_GE(order.size(), kRounds + 2);
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i], &buffers.header(i % 2)) << i;
    }
    expectReturned(buffers.header(0));
    expectReturned(buffers.header(1));
    EXPECT_EQ(platform::waveInClose(device), platform::MMSYSERR_NOERROR);
}

TEST_F(WaveInTest, ManyCyclesLeaveNoThreadsDescriptorsOrMemoryBehind) {
    // Every other cycle closes while still recording (no buffer queued), so that both reset and
    // close have to end the capture thread.
    const auto cycle = [this](bool closeWhileRecording) {
        Buffers buffers({4000});
        const HWAVEIN device = open();
        ASSERT_NE(device, 0u);
        if (!closeWhileRecording) {
            queue(device, buffers);
        }
        ASSERT_EQ(platform::waveInStart(device), platform::MMSYSERR_NOERROR);
        if (!closeWhileRecording) {
            ASSERT_EQ(platform::waveInReset(device), platform::MMSYSERR_NOERROR);
            expectReturned(buffers.header(0));
        }
        ASSERT_EQ(platform::waveInClose(device), platform::MMSYSERR_NOERROR);
        received().clear();
        // Open, the buffer if there was one, close.
        ASSERT_EQ(platform::DispatchPostedMessages(), closeWhileRecording ? 2u : 3u);
    };
    // The first opens load plugins and configuration that stay for the life of the process.
    for (int i = 0; i < 20; ++i) {
        cycle(i % 2 == 1);
        ASSERT_FALSE(HasFatalFailure());
    }
    const std::size_t threads = threadCount();
    const std::size_t descriptors = descriptorCount();
    const std::size_t resident = residentBytes();
    for (int i = 0; i < 1000; ++i) {
        cycle(i % 2 == 1);
        ASSERT_FALSE(HasFatalFailure()) << "cycle " << i;
    }
    EXPECT_EQ(threadCount(), threads);
    EXPECT_EQ(descriptorCount(), descriptors);
    if (kResidentMemoryMeaningful) {
        // A leaked device costs at least its ALSA buffer (tens of kilobytes); 1000 of them would
        // stand out far above this allowance for allocator noise.
        EXPECT_LT(residentBytes(), resident + (8u << 20));
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
#include <cerrno>
#include <set>
#include <string>

#include "capture_fixture.h"
#include "faulty_capture_device.h"

namespace capturetest {
namespace {

using platform::MM_WIM_DATA;

TEST_F(CaptureTest, ToneReachesTheMetersAndEveryBufferIsQueuedAgain) {
    handOverDisplay();
    library.initDll();
    ASSERT_EQ(library.waveInStart(static_cast<std::int32_t>(window), 44100), 0);
    EXPECT_NE(platform::GetWindowProc(window), ownProc) << "the library's procedure is in front";

    // Another message passes through the library's procedure unchanged.
    ASSERT_TRUE(platform::PostMessageA(window, 0x0401, 77, -5));
    ASSERT_TRUE(pumpBuffers(60)) << "buffers stopped arriving";
    bool sawOther = false;
    for (const Message& r : received()) {
        sawOther |= r.message == 0x0401 && r.wParam == 77 && r.lParam == -5;
    }
    EXPECT_TRUE(sawOther);

    EXPECT_EQ(frameShownIn(17), 32) << "1 kHz at full scale lights band 17 to the top";
    for (const int far : {0, 1, 2, 3, 4, 5, 29, 30}) {
        EXPECT_LT(frameShownIn(far), 20) << "band " << far;
        EXPECT_GE(frameShownIn(far), 0) << "band " << far;
    }
    EXPECT_EQ(frameShownIn(32), 32) << "left channel peak 32767 is 90.3 dB";
    EXPECT_EQ(frameShownIn(33), 32) << "right channel";
    EXPECT_EQ(frameShownIn(31), -1) << "column 31 stays a gap";

    // Each buffer-done message re-queued its buffer exactly once: after the stop all 20 buffers
    // come back from the device, each once, and reach the window's own procedure.
    std::set<platform::LPARAM> ownHeaders;
    for (const Message& r : received()) {
        if (r.message == MM_WIM_DATA) {
            ownHeaders.insert(r.lParam);
        }
    }
    EXPECT_EQ(ownHeaders.size(), 20u);
    const std::size_t before = count(MM_WIM_DATA);
    library.waveInStop();
    EXPECT_EQ(platform::GetWindowProc(window), ownProc);
    drain();
    const std::size_t handedBack = count(MM_WIM_DATA) - before;
    EXPECT_EQ(handedBack, 20u);
    std::set<platform::LPARAM> returned;
    for (std::size_t i = before; i < received().size(); ++i) {
        if (received()[i].message == MM_WIM_DATA) {
            returned.insert(received()[i].lParam);
        }
    }
    EXPECT_EQ(returned, ownHeaders);
    EXPECT_EQ(threadCount(), baselineThreads) << "no capture thread outlives the stop";
}

TEST_F(CaptureTest, StartGuards) {
    EXPECT_EQ(library.waveInStart(0, 44100), -1) << "window 0";
    EXPECT_EQ(platform::GetWindowProc(window), ownProc);
    EXPECT_EQ(library.waveInStart(static_cast<std::int32_t>(window) + 1000, 44100), -1)
        << "no such window";

    ASSERT_EQ(library.waveInStart(static_cast<std::int32_t>(window), 44100), 0);
    const platform::WNDPROC libraryProc = platform::GetWindowProc(window);
    EXPECT_EQ(library.waveInStart(static_cast<std::int32_t>(window), 44100), -1) << "second start";
    EXPECT_EQ(platform::GetWindowProc(window), libraryProc);
    EXPECT_TRUE(pumpBuffers(10)) << "the first recording runs on";
    library.waveInStop();
    EXPECT_EQ(platform::GetWindowProc(window), ownProc);
}

// Every way the device can fail at the start gives -1 and leaves the window as it was.
struct StartFailure {
    const char* name;
    void (*arrange)(CaptureTest& test);
};

void PrintTo(const StartFailure& c, std::ostream* out) {
    *out << c.name;
}

class StartFailureTest : public CaptureTest, public ::testing::WithParamInterface<StartFailure> {
  public:
    void TearDown() override {
        faultinjection::setFaultPlan({});
        CaptureTest::TearDown();
    }
};

INSTANTIATE_TEST_SUITE_P(
    Devices, StartFailureTest,
    ::testing::Values(
        StartFailure{"MissingDevice", [](CaptureTest& test) { test.useMissingDevice(); }},
        // It opens and takes the buffers, but its start fails: no buffer would ever come back.
        StartFailure{"DeviceWillNotStart",
                     [](CaptureTest&) {
                         faultinjection::setFaultPlan({{}, {}, [](std::uint64_t) { return -EIO; }});
                     }}),
    [](const ::testing::TestParamInfo<StartFailure>& c) { return std::string(c.param.name); });

TEST_P(StartFailureTest, FailsAndLeavesTheWindowAsItWas) {
    GetParam().arrange(*this);
    const std::size_t threads = threadCount();
    EXPECT_EQ(library.waveInStart(static_cast<std::int32_t>(window), 44100), -1);
    EXPECT_EQ(platform::GetWindowProc(window), ownProc);
    EXPECT_EQ(threadCount(), threads);
    // And a later start with a device works: the failed one left nothing behind.
    faultinjection::setFaultPlan({});
    useSoundFile(testsignals::sine(1000.0, 32767.0, 44100));
    EXPECT_EQ(library.waveInStart(static_cast<std::int32_t>(window), 44100), 0);
    EXPECT_TRUE(pumpBuffers(5));
}

TEST_F(CaptureTest, StopBeforeStartAndRepeatedInitChangeNothing) {
    library.waveInStop();
    library.initDll();
    library.initDll();
    library.waveInStop();
    EXPECT_EQ(platform::GetWindowProc(window), ownProc);
    EXPECT_EQ(threadCount(), baselineThreads);
    EXPECT_TRUE(received().empty());
}

TEST_F(CaptureTest, RestartBuildsAFreshBankForTheNewRate) {
    handOverDisplay();
    ASSERT_EQ(library.waveInStart(static_cast<std::int32_t>(window), 44100), 0);
    ASSERT_TRUE(pumpBuffers(30));
    EXPECT_EQ(frameShownIn(17), 32);
    EXPECT_LT(frameShownIn(14), 25) << "500 Hz is far from a 1 kHz tone";
    library.waveInStop();

    // The same samples, taken as 22,050 frames a second, are a 500 Hz tone: only a bank built
    // for the new rate puts them in band 14.
    ASSERT_EQ(library.waveInStart(static_cast<std::int32_t>(window), 22050), 0);
    ASSERT_TRUE(pumpBuffers(30));
    EXPECT_EQ(frameShownIn(14), 32);
    library.waveInStop();
}

TEST_F(CaptureTest, StaleAndForeignBufferMessagesAreIgnored) {
    ASSERT_EQ(library.waveInStart(static_cast<std::int32_t>(window), 44100), 0);
    ASSERT_TRUE(pumpBuffers(5));
    platform::LPARAM oldHeader = 0;
    for (const Message& r : received()) {
        if (r.message == MM_WIM_DATA) {
            oldHeader = r.lParam;
        }
    }
    library.waveInStop();
    drain();
    ASSERT_EQ(library.waveInStart(static_cast<std::int32_t>(window), 44100), 0);

    // The old header is queued on the new device now; a foreign one is no buffer at all.
    platform::WAVEHDR foreign{};
    char data[16] = {};
    foreign.lpData = data;
    foreign.dwBufferLength = sizeof data;
    foreign.dwFlags = platform::WHDR_DONE | platform::WHDR_PREPARED;
    const platform::LPARAM bogus[] = {oldHeader, 0, reinterpret_cast<platform::LPARAM>(&foreign),
                                      static_cast<platform::LPARAM>(0xDEADBEEF)};
    for (const platform::LPARAM lParam : bogus) {
        ASSERT_TRUE(platform::PostMessageA(window, MM_WIM_DATA, 0, lParam));
    }
    ASSERT_TRUE(pumpBuffers(10)) << "recording carries on";
    EXPECT_EQ(foreign.dwFlags, platform::WHDR_DONE | platform::WHDR_PREPARED)
        << "a foreign header is never queued";

    const std::size_t before = count(MM_WIM_DATA);
    library.waveInStop();
    drain();
    EXPECT_EQ(count(MM_WIM_DATA) - before, 20u) << "all 20 buffers still come back once";
}

TEST_F(CaptureTest, UnloadWhileRecordingRestoresTheWindow) {
    handOverDisplay();
    ASSERT_EQ(library.waveInStart(static_cast<std::int32_t>(window), 44100), 0);
    ASSERT_TRUE(pumpBuffers(5));
    EXPECT_GT(threadCount(), baselineThreads);
    library.unload();
    EXPECT_EQ(platform::GetWindowProc(window), ownProc);
    EXPECT_EQ(threadCount(), baselineThreads);
    // The reset's messages go to the window's own procedure; none reaches the unloaded code.
    drain();
}

TEST_F(CaptureTest, ThousandStartStopCyclesLeaveNoThreadsOrMemoryBehind) {
    // A first round warms ALSA's caches and the allocator.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(library.waveInStart(static_cast<std::int32_t>(window), 44100), 0);
        library.waveInStop();
        platform::DispatchPostedMessages();
    }
    const std::size_t before = testsupport::residentBytes();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(library.waveInStart(static_cast<std::int32_t>(window), 44100), 0) << i;
        if (i % 100 == 0) {
            ASSERT_TRUE(pumpBuffers(2)) << i;
        }
        library.waveInStop();
        platform::DispatchPostedMessages();
    }
    EXPECT_EQ(threadCount(), baselineThreads);
    EXPECT_EQ(platform::GetWindowProc(window), ownProc);
    if (testsupport::kResidentMemoryMeaningful) {
        // 1,000 leaked sets of buffers would be 1000 × 20 × 7 KB = 140 MB.
        EXPECT_LT(testsupport::residentBytes(), before + (8u << 20)) << "resident memory grew";
    }
}

}  // namespace
}  // namespace capturetest

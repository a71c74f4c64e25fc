// SPDX-License-Identifier: MIT
#pragma once

// Drives libanalyser.so the way the program does, with ALSA's `default` device made a `file`
// capture plugin that reads a sound file of the test's own: no sound card is needed, and the
// sound arrives through the real ALSA library and the real wave-input service.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <tuple>

#include "alsa_config.h"
#include "loaded_library.h"
#include "message_pump.h"
#include "meter_layout.h"
#include "numbered_strip.h"
#include "platform/surface.h"
#include "platform/wave_in.h"
#include "platform/window.h"
#include "process_counters.h"
#include "recording_window.h"
#include "scratch_dir.h"
#include "test_signals.h"

namespace capturetest {

namespace ml = meterlayout;
using testsupport::countOf;
using testsupport::Message;
using testsupport::received;
using testsupport::threadCount;

// What the window's own procedure returns, so that a test can tell it passed through.
inline constexpr platform::LRESULT kOwnResult = 0x1234;
inline constexpr platform::WNDPROC ownProc = &testsupport::recordingProc;
inline constexpr platform::Pixel kPanelColour = platform::rgb(0x12, 0x34, 0x56);

class CaptureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        useSoundFile(testsignals::sine(1000.0, 32767.0, 4 * 44100));
        testsupport::resetRecording();
        testsupport::recordingResult() = kOwnResult;
        // A sanitizer's runtime starts a helper thread of its own with the first thread of the
        // process; let that happen before counting.
        std::thread([] {}).join();
        baselineThreads = threadCount();
        ASSERT_TRUE(library.load()) << ::dlerror();
        window = platform::CreateWindowHandle(ownProc);
        ASSERT_NE(window, 0u);
        numberedstrip::paint(strip);
    }

    void TearDown() override {
        library.unload();
        platform::DestroyWindowHandle(window);
        platform::DispatchPostedMessages();
        testsupport::resetRecording();
    }

    // Makes ALSA's default capture device read `signal`, from the start of the file.
    void useSoundFile(const testsignals::Stereo& signal) {
        const std::filesystem::path raw = scratch / "input.raw";
        testsupport::writeRaw(raw, signal);
        testsupport::useAlsaConfiguration(scratch / "home", testsupport::fileCaptureConfig(raw));
    }

  public:
    // No capture device at all.
    void useMissingDevice() {
        testsupport::useAlsaConfiguration(scratch / "home", testsupport::kMissingDeviceConfig);
    }

  protected:
    // The eight arguments of SetDisplayInfo for the program's geometry, with the test's numbered
    // strip and its panel.
    using DisplayArguments = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                        std::int32_t, std::int32_t, std::int32_t, std::int32_t>;
    DisplayArguments programDisplay() const {
        return ml::displayFor<DisplayArguments>(static_cast<std::int32_t>(strip.dc()),
                                                static_cast<std::int32_t>(panel.dc()));
    }

    void handOverDisplay() { std::apply(library.setDisplayInfo, programDisplay()); }

    // Dispatches messages until `done` says so or five seconds pass; returns whether done.
    static bool pumpUntil(const std::function<bool()>& done) {
        return testsupport::pumpUntil(done, std::chrono::seconds(5));
    }

    static void drain() { testsupport::drainMessages(); }

    static std::size_t count(platform::UINT message) { return countOf(message); }

    static bool pumpBuffers(std::size_t buffers) {
        const std::size_t target = count(platform::MM_WIM_DATA) + buffers;
        return pumpUntil([&] { return count(platform::MM_WIM_DATA) >= target; });
    }

    int frameShownIn(int column) const { return numberedstrip::frameShownIn(panel, column); }

    testsupport::ScratchDir scratch;
    testsupport::LoadedLibrary library;
    platform::HWND window = 0;
    std::size_t baselineThreads = 0;
    platform::ImageSurface strip{ml::kStripWidth, ml::kStripHeight,
                                 platform::rgb(0xFF, 0xFF, 0xFF)};
    platform::ImageSurface panel{ml::kPanelWidth, ml::kPanelHeight, kPanelColour};
};

}  // namespace capturetest

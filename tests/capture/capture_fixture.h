#pragma once

// Drives libanalyser.so the way the program does, with ALSA's `default` device made a `file`
// capture plugin that reads a sound file of the test's own: no sound card is needed, and the
// sound arrives through the real ALSA library and the real wave-input service.

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "analyser/analyser.h"
#include "numbered_strip.h"
#include "platform/surface.h"
#include "platform/wave_in.h"
#include "platform/window.h"
#include "test_signals.h"

namespace capturetest {

namespace fs = std::filesystem;

// The library loaded by name and bound by name, as a caller does.
struct Library {
    void* handle = nullptr;
    InitDLLFn initDll = nullptr;
    WaveInStartFn waveInStart = nullptr;
    WaveInStopFn waveInStop = nullptr;
    SetDisplayInfoFn setDisplayInfo = nullptr;
    AboutFn about = nullptr;

    // The library beside the test program, by its absolute path, as the program loads it. (A bare
    // name would be searched along the caller's RUNPATH, and under a sanitizer the caller of
    // dlopen is the sanitizer's runtime.)
    bool load() {
        const fs::path path = fs::read_symlink("/proc/self/exe").parent_path() / "libanalyser.so";
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return false;
        }
        initDll = reinterpret_cast<InitDLLFn>(::dlsym(handle, "InitDLL"));
        waveInStart = reinterpret_cast<WaveInStartFn>(::dlsym(handle, "WaveInStart"));
        waveInStop = reinterpret_cast<WaveInStopFn>(::dlsym(handle, "WaveInStop"));
        setDisplayInfo = reinterpret_cast<SetDisplayInfoFn>(::dlsym(handle, "SetDisplayInfo"));
        about = reinterpret_cast<AboutFn>(::dlsym(handle, "About"));
        return initDll && waveInStart && waveInStop && setDisplayInfo && about;
    }
    void unload() {
        if (handle != nullptr) {
            ::dlclose(handle);
            handle = nullptr;
        }
    }
};

// What reached the window's own procedure.
struct Received {
    platform::UINT message;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
};

inline std::vector<Received>& received() {
    static std::vector<Received> log;
    return log;
}

inline platform::LRESULT ownProc(platform::HWND, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) {
    received().push_back({message, wParam, lParam});
    return 0x1234;
}

inline std::size_t threadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) {
        ++n;
    }
    return n;
}

inline constexpr platform::Pixel kPanelColour = platform::rgb(0x12, 0x34, 0x56);
class CaptureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("pegelwerk-capture-" + std::to_string(::getpid()));
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        useSoundFile(testsignals::sine(1000.0, 32767.0, 4 * 44100));
        received().clear();
        // A sanitizer's runtime starts a helper thread of its own with the first thread of the
        // process; let that happen before counting.
        std::thread([] {}).join();
        baselineThreads = threadCount();
        ASSERT_TRUE(library.load()) << ::dlerror();
        window = platform::CreateWindowHandle(&ownProc);
        ASSERT_NE(window, 0u);
        numberedstrip::paint(strip);
    }

    void TearDown() override {
        library.unload();
        platform::DestroyWindowHandle(window);
        platform::DispatchPostedMessages();
        fs::remove_all(home);
    }

    // Makes ALSA's default capture device read `signal`, from the start of the file.
    void useSoundFile(const testsignals::Stereo& signal) {
        const fs::path raw = home / "input.raw";
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(signal.samples.data()),
                   static_cast<std::streamsize>(signal.samples.size() * 2));
        writeAlsaConfig(
            "pcm.!default { type file; slave.pcm \"null\"; file \"/dev/null\"; infile \"" +
            raw.string() + "\"; format \"raw\" }\n");
    }

    // No capture device at all.
    void useMissingDevice() { writeAlsaConfig("pcm.!default { type hw; card 99; device 0 }\n"); }

    void writeAlsaConfig(const std::string& text) {
        std::ofstream(home / ".asoundrc") << text;
        // ALSA keeps its configuration once read; drop it so the next open reads ours.
        snd_config_update_free_global();
    }

    void handOverDisplay() {
        library.setDisplayInfo(static_cast<std::int32_t>(strip.dc()),
                               static_cast<std::int32_t>(panel.dc()), 13, 10, 5, 16, 160, 33);
    }

    // Dispatches messages until `done` says so or five seconds pass; returns whether done.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            if (platform::WaitForPostedMessages(std::chrono::milliseconds(50))) {
                platform::DispatchPostedMessages();
            }
        }
        return true;
    }

    // Dispatches until no message has come for 100 ms: what a stop posted has then arrived.
    void drain() {
        while (platform::WaitForPostedMessages(std::chrono::milliseconds(100))) {
            platform::DispatchPostedMessages();
        }
    }

    std::size_t count(platform::UINT message) const {
        std::size_t n = 0;
        for (const Received& r : received()) {
            n += r.message == message ? 1 : 0;
        }
        return n;
    }

    bool pumpBuffers(std::size_t buffers) {
        const std::size_t target = count(platform::MM_WIM_DATA) + buffers;
        return pumpUntil([&] { return count(platform::MM_WIM_DATA) >= target; });
    }

    int frameShownIn(int column) const { return numberedstrip::frameShownIn(panel, column); }

    fs::path home;
    Library library;
    platform::HWND window = 0;
    std::size_t baselineThreads = 0;
    platform::ImageSurface strip{562, 162, platform::rgb(0xFF, 0xFF, 0xFF)};
    platform::ImageSurface panel{738, 217, kPanelColour};
};

}  // namespace capturetest

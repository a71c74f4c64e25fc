#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wave_in.h"
#include "platform/window.h"

// Helpers shared by the wave-input tests: scratch folders, ALSA configurations pointed to through
// the test process's own environment, test signals, and a window that records its messages.
namespace capture_test {

// A fresh folder under the test temporary directory, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& file, std::string_view contents);

// Makes `asoundrc` the user's ALSA configuration for this process: HOME moves to a folder inside
// `dir`, variables that would bring in other configuration files are cleared, and ALSA is told to
// read its configuration again. Only while no device is open.
void useAlsaConfiguration(const ScratchDir& dir, std::string_view asoundrc);

// A configuration whose default capture device reads the raw file `infile` (through the file
// plugin over the null device).
std::string fileCaptureConfig(const std::filesystem::path& infile);

// Interleaved S16_LE stereo frames in which no two frames are alike: the left sample is the frame
// number's low 16 bits, the right one its high bits mixed with a constant.
std::vector<char> rampBytes(std::size_t frames);

// `frames` stereo frames of a sine of `frequencyHz` at `rateHz`, amplitude `peak` (S16_LE).
std::vector<char> sineBytes(std::size_t frames, double frequencyHz, unsigned rateHz,
                            std::int16_t peak);

platform::WAVEFORMATEX pcmFormat(std::uint16_t channels, std::uint32_t rateHz);

// Prepared-header bookkeeping: owns the headers (at stable addresses) and their data.
class Buffers {
  public:
    explicit Buffers(const std::vector<std::size_t>& lengthsInBytes);
    std::size_t size() const { return headers_.size(); }
    platform::WAVEHDR& header(std::size_t i) { return *headers_[i]; }
    // The recorded bytes of every buffer, in order.
    std::vector<char> recorded() const;

  private:
    std::vector<std::unique_ptr<platform::WAVEHDR>> headers_;
    std::vector<std::vector<char>> data_;
};

// dwFlags as the caller may read it at any moment.
platform::DWORD flagsOf(platform::WAVEHDR& header);

struct Message {
    platform::HWND window;
    platform::UINT message;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
};

// The window procedure of the test windows: records every message in received(), then runs
// onMessage() if set. Both are touched only on the test's thread.
platform::LRESULT recordingProc(platform::HWND window, platform::UINT message,
                                platform::WPARAM wParam, platform::LPARAM lParam);
std::vector<Message>& received();
std::function<void(const Message&)>& onMessage();

// The messages in received() with the given id.
std::vector<Message> receivedOf(platform::UINT message);

// Dispatches posted messages until `done` holds. Gives up after `limit`, which only guards
// against a hang, and returns whether `done` held.
bool pumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace capture_test

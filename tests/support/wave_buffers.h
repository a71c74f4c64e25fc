// SPDX-License-Identifier: MIT
#pragma once

// Buffers and formats for tests that drive the wave-input service directly.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/wave_in.h"

namespace testsupport {

platform::WAVEFORMATEX pcmFormat(std::uint16_t channels, std::uint32_t rateHz);

// waveInOpen of the default input as the programs call it: an input that cannot be opened now
// (MMSYSERR_BADDEVICEID, also when the sound system is slower to answer than the service waits)
// is tried again, so that an open still under way is taken once it is done, for up to `limit`.
// Returns the last result.
platform::MMRESULT openAsProgramsDo(platform::HWAVEIN* device, const platform::WAVEFORMATEX& format,
                                    platform::HWND window, platform::DWORD flags,
                                    std::chrono::milliseconds limit = std::chrono::seconds(20));

// Interleaved S16_LE stereo frames in which no two frames are alike: the left sample is the frame
// number's low 16 bits, the right one its high bits mixed with a constant.
std::vector<char> rampBytes(std::size_t frames);

// Headers (at stable addresses) with their data, not yet prepared.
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

}  // namespace testsupport

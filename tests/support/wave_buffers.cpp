// SPDX-License-Identifier: MIT
#include "wave_buffers.h"

#include <atomic>
#include <thread>

namespace testsupport {

platform::WAVEFORMATEX pcmFormat(std::uint16_t channels, std::uint32_t rateHz) {
    const auto blockAlign = static_cast<std::uint16_t>(channels * 2);
    return platform::WAVEFORMATEX{
        platform::WAVE_FORMAT_PCM, channels, rateHz, rateHz * blockAlign, blockAlign, 16, 0};
}

platform::MMRESULT openAsProgramsDo(platform::HWAVEIN* device, const platform::WAVEFORMATEX& format,
                                    platform::HWND window, platform::DWORD flags,
                                    std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const platform::MMRESULT result =
            platform::waveInOpen(device, platform::WAVE_MAPPER, &format, window, 0, flags);
        if (result != platform::MMSYSERR_BADDEVICEID ||
            std::chrono::steady_clock::now() >= deadline) {
            return result;
        }
        // An open that failed outright returns at once; not a busy loop then.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

namespace {

void putSample(std::vector<char>& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

}  // namespace

std::vector<char> rampBytes(std::size_t frames) {
    std::vector<char> bytes;
    bytes.reserve(frames * 4);
    for (std::size_t i = 0; i < frames; ++i) {
        putSample(bytes, static_cast<std::uint16_t>(i & 0xFFFF));
        putSample(bytes, static_cast<std::uint16_t>((i >> 16) ^ 0x5A5A));
    }
    return bytes;
}

Buffers::Buffers(const std::vector<std::size_t>& lengthsInBytes) {
    for (const std::size_t length : lengthsInBytes) {
        data_.emplace_back(length, '\0');
        auto header = std::make_unique<platform::WAVEHDR>();
        header->lpData = data_.back().data();
        header->dwBufferLength = static_cast<platform::DWORD>(length);
        headers_.push_back(std::move(header));
    }
}

std::vector<char> Buffers::recorded() const {
    std::vector<char> all;
    for (std::size_t i = 0; i < headers_.size(); ++i) {
        all.insert(all.end(), data_[i].begin(),
                   data_[i].begin() + static_cast<std::ptrdiff_t>(headers_[i]->dwBytesRecorded));
    }
    return all;
}

platform::DWORD flagsOf(platform::WAVEHDR& header) {
    return std::atomic_ref<platform::DWORD>(header.dwFlags).load(std::memory_order_acquire);
}

}  // namespace testsupport

#include "capture_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "platform/wave_in_testing.h"

namespace capture_test {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "pegelwerk-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch folder from " + pattern);
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& file, std::string_view contents) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void useAlsaConfiguration(const ScratchDir& dir, std::string_view asoundrc) {
    const std::filesystem::path home = dir.path() / "home";
    std::filesystem::create_directories(home);
    writeFile(home / ".asoundrc", asoundrc);
    // ALSA reads ~/.asoundrc and then $XDG_CONFIG_HOME/alsa/asoundrc; ALSA_CONFIG_PATH would
    // replace the system configuration that defines the plugins.
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("ALSA_CONFIG_PATH");
    platform::testing::reloadAudioConfiguration();
}

std::string fileCaptureConfig(const std::filesystem::path& infile) {
    return "pcm.!default {\n"
           "    type file\n"
           "    slave.pcm \"null\"\n"
           "    file \"/dev/null\"\n"
           "    infile \"" +
           infile.string() +
           "\"\n"
           "    format \"raw\"\n"
           "}\n";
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

std::vector<char> sineBytes(std::size_t frames, double frequencyHz, unsigned rateHz,
                            std::int16_t peak) {
    std::vector<char> bytes;
    bytes.reserve(frames * 4);
    for (std::size_t i = 0; i < frames; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequencyHz * static_cast<double>(i) /
                             static_cast<double>(rateHz);
        const auto sample = static_cast<std::int16_t>(std::lround(peak * std::sin(phase)));
        putSample(bytes, static_cast<std::uint16_t>(sample));
        putSample(bytes, static_cast<std::uint16_t>(sample));
    }
    return bytes;
}

platform::WAVEFORMATEX pcmFormat(std::uint16_t channels, std::uint32_t rateHz) {
    const auto blockAlign = static_cast<std::uint16_t>(channels * 2);
    return platform::WAVEFORMATEX{
        platform::WAVE_FORMAT_PCM, channels, rateHz, rateHz * blockAlign, blockAlign, 16, 0};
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

std::vector<Message>& received() {
    static std::vector<Message> messages;
    return messages;
}

std::function<void(const Message&)>& onMessage() {
    static std::function<void(const Message&)> hook;
    return hook;
}

platform::LRESULT recordingProc(platform::HWND window, platform::UINT message,
                                platform::WPARAM wParam, platform::LPARAM lParam) {
    const Message m{window, message, wParam, lParam};
    received().push_back(m);
    if (onMessage()) {
        onMessage()(m);
    }
    return 0;
}

std::vector<Message> receivedOf(platform::UINT message) {
    std::vector<Message> matching;
    for (const Message& m : received()) {
        if (m.message == message) {
            matching.push_back(m);
        }
    }
    return matching;
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        platform::WaitForPostedMessages(std::chrono::milliseconds(20));
        platform::DispatchPostedMessages();
    }
    return true;
}

}  // namespace capture_test

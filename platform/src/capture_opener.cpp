// SPDX-License-Identifier: MIT
#include "capture_opener.h"

#include <mutex>
#include <utility>

#include "alsa_capture_device.h"
#include "default_output_monitor.h"
#include "platform/wave_in_testing.h"
#include "platform/wave_input.h"

namespace platform {

namespace {

// How long an open waits for the sound server to name its default output. The open runs on a
// thread of its own, which the caller does not wait for beyond its own limit.
constexpr int kServerAnswerWaitMs = 1000;

struct OpenerSlot {
    std::mutex mutex;  // set by a test's thread, read by whoever opens a device
    testing::CaptureOpener opener;
    std::uint64_t generation = 0;
};

OpenerSlot& openerSlot() {
    static OpenerSlot slot;
    return slot;
}

}  // namespace

MMRESULT openCaptureDevice(unsigned channels, unsigned rateHz,
                           std::unique_ptr<CaptureDevice>& out) {
    testing::CaptureOpener opener;
    {
        OpenerSlot& slot = openerSlot();
        std::lock_guard lock(slot.mutex);
        opener = slot.opener;
    }
    if (opener) {
        return opener(channels, rateHz, out);
    }
    const WaveInputChoice choice = CurrentWaveInput();
    switch (choice.kind) {
        case WaveInputChoice::Kind::Playback:
            // The monitor by its name: PipeWire's PulseAudio protocol (0.3.65) takes the
            // protocol's name for it as the default source, and records the microphone. The
            // name is asked for at each open, so a reopen after the default output changed finds
            // the new one; a server that does not answer in time gets the protocol's name.
            return openServerSourceCaptureDevice(
                defaultOutputMonitor(kServerAnswerWaitMs).value_or("@DEFAULT_MONITOR@"), channels,
                rateHz, out);
        case WaveInputChoice::Kind::ServerSource:
            return openServerSourceCaptureDevice(choice.name, channels, rateHz, out);
        case WaveInputChoice::Kind::AlsaDevice:
            return openAlsaCaptureDevice(choice.name.c_str(), channels, rateHz, out);
        case WaveInputChoice::Kind::Default:
            break;
    }
    return openAlsaCaptureDevice("default", channels, rateHz, out);
}

std::uint64_t captureOpenerGeneration() {
    OpenerSlot& slot = openerSlot();
    std::lock_guard lock(slot.mutex);
    return slot.generation;
}

namespace testing {

void setCaptureOpener(CaptureOpener opener) {
    OpenerSlot& slot = openerSlot();
    std::lock_guard lock(slot.mutex);
    std::swap(slot.opener, opener);
    ++slot.generation;
}

MMRESULT openDefaultCaptureDevice(unsigned channels, unsigned rateHz,
                                  std::unique_ptr<CaptureDevice>& out) {
    return openAlsaCaptureDevice("default", channels, rateHz, out);
}

void reloadAudioConfiguration() {
    reloadAlsaConfiguration();
}

}  // namespace testing

}  // namespace platform

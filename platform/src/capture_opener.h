// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "platform/capture_device.h"
#include "platform/wave_in.h"

namespace platform {

// Opens the stream behind a wave-input device: through the opener a test has set, or else the
// process's choice of input (wave_input.h), ALSA's "default" PCM unless another was chosen. Returns
// the codes of platform::testing::openDefaultCaptureDevice. Any thread (the caller's, or a reader
// of the wave-input service reopening a lost input); may block while ALSA loads its configuration
// and plugins and connects to a sound server.
MMRESULT openCaptureDevice(unsigned channels, unsigned rateHz, std::unique_ptr<CaptureDevice>& out);

// Changes with every opener a test sets, so that an open begun under one opener is never handed
// to a caller under the next. Any thread.
std::uint64_t captureOpenerGeneration();

}  // namespace platform

#pragma once

#include <memory>

#include "platform/capture_device.h"
#include "platform/wave_in.h"

namespace platform {

// Opens the stream behind a wave-input device: through the opener a test has set, or else ALSA's
// "default" PCM. Returns the codes of platform::testing::openDefaultCaptureDevice. Caller's thread;
// may block briefly while ALSA loads its configuration and plugins.
MMRESULT openCaptureDevice(unsigned channels, unsigned rateHz, std::unique_ptr<CaptureDevice>& out);

}  // namespace platform

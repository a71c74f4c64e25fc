// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

#include "platform/capture_device.h"
#include "platform/export.h"
#include "platform/wave_in.h"

// The seam through which tests put a capture stream of their own behind the wave-input service.
// Production code never calls these; with no opener set, waveInOpen opens ALSA's "default" PCM.
namespace platform::testing {

// Opens the stream behind a wave-input device for interleaved 16-bit frames of `channels` at
// `rateHz`: on success stores it in `out` and returns MMSYSERR_NOERROR, otherwise returns the error
// waveInOpen reports (see openDefaultCaptureDevice). Called on the thread that calls waveInOpen or
// waveInStart, and on the service's reader threads when it opens a lost input again.
using CaptureOpener = std::function<MMRESULT(unsigned channels, unsigned rateHz,
                                             std::unique_ptr<CaptureDevice>& out)>;

// Makes waveInOpen use `opener` from now on; an empty function goes back to ALSA. Any thread, but
// not while a waveInOpen runs. A copy is taken for each open, so a reopen running meanwhile
// finishes with the opener it started with.
PLATFORM_API void setCaptureOpener(CaptureOpener opener);

// What waveInOpen uses without an opener: ALSA's "default" PCM, non-blocking. Returns
// MMSYSERR_BADDEVICEID (missing or unopenable device), MMSYSERR_ALLOCATED (busy),
// WAVERR_BADFORMAT (format refused), MMSYSERR_NOMEM or MMSYSERR_ERROR. For openers that wrap the
// real device.
PLATFORM_API MMRESULT openDefaultCaptureDevice(unsigned channels, unsigned rateHz,
                                               std::unique_ptr<CaptureDevice>& out);

// Makes the sound system read its configuration again at the next open, for tests that point the
// default device somewhere else through the environment. Only while no device is open.
PLATFORM_API void reloadAudioConfiguration();

}  // namespace platform::testing

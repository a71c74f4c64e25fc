// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/capture_device.h"
#include "platform/wave_in.h"

namespace platform {

// How long the caller of waveInOpen or waveInStart waits for the input to open. A sound server
// that is stopped or hung accepts the connection and then never answers; the caller (normally
// the user-interface thread) must not wait with it.
inline constexpr int kOpenWaitLimitMs = 300;

// Opens the stream behind a wave-input device (openCaptureDevice) on a thread of its own, waiting
// for it no longer than kOpenWaitLimitMs. An open that takes longer goes on by itself and counts
// among the readers left behind until it ends. It is not lost: the next call asking for the same
// channels, rate and input takes its stream once it is there, and until then returns at once
// instead of starting another open; so a slow server is still recorded from, and a stalled one
// holds neither the caller at each try nor more than one thread. An open nobody takes within
// capture_timing::kLateOpenKept of its answer closes what it opened; one without an answer that
// long is given up on, and a call after that opens afresh. While as many readers are left behind
// as the service allows, no new open is tried at all. An open not done in time, or not tried,
// reports MMSYSERR_BADDEVICEID: the input cannot be opened now. Any thread; allocates.
MMRESULT openWithinLimit(unsigned channels, unsigned rateHz, std::unique_ptr<CaptureDevice>& out);

}  // namespace platform

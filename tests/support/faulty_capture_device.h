// SPDX-License-Identifier: MIT
#pragma once

// A capture stream that fails on a plan, put behind the wave-input service through its test seam,
// so that tests reach the service's recovery paths with the real ALSA device underneath: reads
// that fail or hang, opens that fail or hang (also the service's own reopens of a lost input),
// starts that fail.

#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>

#include "platform/wave_in.h"

namespace faultinjection {

// Decides, on the thread that reads, what read number `readIndex` of a device returns: 0 lets the
// read go to the real device; a negative errno value (-EPIPE for an overrun, -ESTRPIPE for a
// suspend, -ENODEV for a lost device, ...) is returned instead, without touching the device;
// kBlockRead makes the read hang, as a call into a sound server that went away can, until
// releaseBlockedCalls(), and then fail with -ENODEV. An injected -EPIPE or -ESTRPIPE also stops
// the real stream, as a real overrun or suspend does, so the service has to bring it back. Reads
// count from 0 for each device and include every read attempt, also ones that find nothing to
// read. Must not call the wave-input functions.
using ReadFaultPlan = std::function<int(std::uint64_t readIndex)>;
inline constexpr int kBlockRead = INT_MIN;

// Decides what open number `openIndex` gives: MMSYSERR_NOERROR opens the real device, another
// result is returned as the failure, kBlockOpen hangs until releaseBlockedCalls() and then fails.
// Opens count from 0 from the setting of the plan, across devices: the first is normally
// waveInOpen's, the later ones the service's reopens. Called on the opening thread.
using OpenFaultPlan = std::function<platform::MMRESULT(std::uint64_t openIndex)>;
inline constexpr platform::MMRESULT kBlockOpen = 0xFFFFFFFFu;

struct FaultPlan {
    ReadFaultPlan reads;  // empty: every read goes to the real device
    OpenFaultPlan opens;  // empty: every open goes to the real device
    // What start() of the device of open number `openIndex` returns: 0 starts the real stream,
    // a negative errno value fails without starting it. Empty: every start is real.
    std::function<int(std::uint64_t openIndex)> starts;
};

// Applies `plan` to the devices opened after this call, each with its own copy of the plans and
// its own read count; closes the gate of blocked calls again. An empty plan (all three empty) lets
// later devices be ALSA's own again. Not while a device is being opened.
void setFaultPlan(FaultPlan plan);
// The same with reads alone.
void setReadFaultPlan(ReadFaultPlan plan);

// Lets every blocked call, and every later one, fail instead of hanging.
void releaseBlockedCalls();

// Waits until every device made under a plan has been destroyed and no open is in progress, for
// at most `limit`; returns whether that happened. With the blocked calls released, a service
// that left a thread behind has then seen it finish.
bool waitUntilNoDeviceIsLeft(std::chrono::milliseconds limit);

}  // namespace faultinjection

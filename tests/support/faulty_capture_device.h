#pragma once

// A capture stream whose reads fail on a plan, put behind the wave-input service through its test
// seam, so that tests reach the service's recovery paths with the real ALSA device underneath.

#include <cstdint>
#include <functional>

namespace faultinjection {

// Decides, on the capture thread, what read number `readIndex` of a device returns: 0 lets the
// read go to the real device; a negative errno value (-EPIPE for an overrun, -ESTRPIPE for a
// suspend, -ENODEV for a lost device, ...) is returned instead, without touching the device.
// An injected -EPIPE or -ESTRPIPE also stops the real stream, as a real overrun or suspend does,
// so the service has to bring it back. Reads count from 0 for each device and include every read
// attempt, also ones that find nothing to read. Must not call the wave-input functions.
using ReadFaultPlan = std::function<int(std::uint64_t readIndex)>;

// Applies `plan` to the devices opened after this call, each with its own copy and count; an empty
// plan lets later devices be ALSA's own again. Not while a device is being opened.
void setReadFaultPlan(ReadFaultPlan plan);

}  // namespace faultinjection

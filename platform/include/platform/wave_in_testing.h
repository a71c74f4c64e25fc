#pragma once

#include <cstdint>
#include <functional>

#include "platform/export.h"

// Hooks for tests of the wave-input service. Production code never calls these; with no plan set,
// devices are used directly and a read costs nothing extra.
namespace platform::testing {

// Decides, on the capture thread, what read number `readIndex` of a device returns: 0 lets the
// read go to the real device; a negative errno value (-EPIPE for an overrun, -ESTRPIPE for a
// suspend, -ENODEV for a lost device, ...) is returned instead, without touching the device.
// An injected -EPIPE or -ESTRPIPE also stops the real stream, as a real overrun or suspend does,
// so the service has to bring it back. Reads count from 0 for each device and include every read
// attempt, also ones that find nothing to read. Must not call the wave-input functions.
using ReadFaultPlan = std::function<int(std::uint64_t readIndex)>;

// Applies `plan` to the devices opened after this call, each with its own copy and count; an empty
// plan ends fault injection for devices opened later. Any thread.
PLATFORM_API void setReadFaultPlan(ReadFaultPlan plan);

// Makes the sound system read its configuration again at the next waveInOpen, for tests that
// point the default device somewhere else through the environment. Only while no device is open.
PLATFORM_API void reloadAudioConfiguration();

}  // namespace platform::testing

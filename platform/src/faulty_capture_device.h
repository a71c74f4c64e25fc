#pragma once

#include <memory>

#include "capture_device.h"

namespace platform {

// Returns `device` wrapped so that its reads follow the fault plan set through
// platform::testing::setReadFaultPlan, or `device` itself when no plan is set. Caller's thread, at
// open; allocates.
std::unique_ptr<CaptureDevice> applyReadFaultPlan(std::unique_ptr<CaptureDevice> device);

}  // namespace platform

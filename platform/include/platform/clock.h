// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace platform {

// Milliseconds from a monotonic clock, wrapping at 2^32; only differences are meaningful.
// Any thread; never blocks.
PLATFORM_API std::uint32_t timeGetTime();

}  // namespace platform

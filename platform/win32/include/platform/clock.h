// SPDX-License-Identifier: MIT
#pragma once

#include "platform/win32_api.h"

namespace platform {

// Milliseconds since Windows started, wrapping at 2^32; only differences are meaningful.
inline std::uint32_t timeGetTime() {
    return ::timeGetTime();
}

}  // namespace platform

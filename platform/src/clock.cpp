// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <chrono>

namespace platform {

std::uint32_t timeGetTime() {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
    // Wrapping is the contract: callers subtract two readings in unsigned arithmetic.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

}  // namespace platform

// SPDX-License-Identifier: MIT
#pragma once

// What this process holds, for tests that check that nothing piles up.

#include <cstddef>

namespace testsupport {

std::size_t threadCount();
std::size_t descriptorCount();
std::size_t residentBytes();

// Sanitizer allocators hold on to freed memory, so resident memory says nothing under them; their
// leak checker watches the memory instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kResidentMemoryMeaningful = false;
#else
inline constexpr bool kResidentMemoryMeaningful = true;
#endif

}  // namespace testsupport

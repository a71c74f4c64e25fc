// SPDX-License-Identifier: MIT
#pragma once

// The Windows mapping is header-only: nothing is exported from a library of its own.
#define PLATFORM_API

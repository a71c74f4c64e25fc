// SPDX-License-Identifier: MIT
#pragma once

// Symbols of the platform library that its users may call; everything else stays hidden.
#define PLATFORM_API __attribute__((visibility("default")))

// SPDX-License-Identifier: MIT
#pragma once

// Device contexts and the rectangle copy between them: GDI's own.

#include "platform/win32_api.h"

namespace platform {

using HDC = ::HDC;

// The device context whose handle value a caller passed as a 32-bit integer. GDI handles are
// 32-bit values also in 64-bit processes, sign-extended to the width of a pointer.
inline HDC DcFromInt32(std::int32_t value) {
    return reinterpret_cast<HDC>(static_cast<std::intptr_t>(value));
}

// The handle value of a device context as a 32-bit integer, the form callers pass it in.
inline std::int32_t DcToInt32(HDC dc) {
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(dc));
}

inline constexpr std::uint32_t SRCCOPY = win32::kSrcCopy;
inline constexpr std::uint32_t SRCAND = win32::kSrcAnd;
inline constexpr std::uint32_t NOTSRCCOPY = win32::kNotSrcCopy;

// GDI's BitBlt; false where GDI refuses the copy (a null or stale context).
inline bool BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int xSrc, int ySrc,
                   std::uint32_t rop) {
    return ::BitBlt(dst, x, y, cx, cy, src, xSrc, ySrc, rop) != FALSE;
}

}  // namespace platform

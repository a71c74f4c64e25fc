// SPDX-License-Identifier: MIT
#pragma once

#include "platform/window.h"

namespace platform {

inline constexpr UINT MB_OK = win32::kMbOk;
inline constexpr UINT MB_ICONINFORMATION = win32::kMbIconInformation;
inline constexpr int IDOK = win32::kIdOk;

// The Windows message box; texts in the Windows Western code page.
inline int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    return ::MessageBoxA(owner, text, caption, type);
}

}  // namespace platform

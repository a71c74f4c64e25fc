// SPDX-License-Identifier: MIT
#pragma once

// Window handles, window procedures and their replacement: the Win32 API's own.

#include "platform/win32_api.h"

namespace platform {

using HWND = ::HWND;
using UINT = ::UINT;
using WPARAM = ::WPARAM;
using LPARAM = ::LPARAM;
using LRESULT = ::LRESULT;
using LONG_PTR = ::LONG_PTR;
using WNDPROC = ::WNDPROC;

// The calling convention of window procedures.
#define PLATFORM_CALLBACK CALLBACK

inline constexpr int GWL_WNDPROC = win32::kWndProcIndex;

// The window whose handle value a caller passed as a 32-bit integer. Window handles are 32-bit
// values also in 64-bit processes, sign-extended to the width of a pointer.
inline HWND WindowFromInt32(std::int32_t value) {
    return reinterpret_cast<HWND>(static_cast<std::intptr_t>(value));
}

// The handle value of a window as a 32-bit integer, the form callers pass it in.
inline std::int32_t WindowToInt32(HWND window) {
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(window));
}

// A window as the callback target of a device that notifies it by message.
inline DWORD_PTR WindowCallbackTarget(HWND window) {
    return reinterpret_cast<DWORD_PTR>(window);
}

// Replaces the window's procedure (index GWL_WNDPROC) and returns the previous one; 0 when
// Windows refuses. On 64-bit Windows the pointer-sized form of the call.
inline LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR newValue) {
#if defined(_WIN64)
    return ::SetWindowLongPtrA(window, index, newValue);
#else
    return ::SetWindowLongA(window, index, newValue);
#endif
}

inline LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam,
                               LPARAM lParam) {
    return ::CallWindowProcA(proc, window, message, wParam, lParam);
}

}  // namespace platform

// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/export.h"
#include "platform/window.h"

namespace platform {

// Message boxes: shown by whoever registered a handler (the program registers one of its
// toolkit); with none registered, the text goes to stderr.

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr int IDOK = 1;

// Shows `text` under `caption` and returns the button pressed. Both are NUL-terminated texts in
// the Windows Western code page (Windows-1252); lines are separated by a line feed. `owner` 0
// means no owner window. Called on the user-interface thread; blocks until the box is closed
// (a handler may run a nested event loop meanwhile). Null texts count as empty.
using MessageBoxHandler =
    std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;

// Registers the handler for all later boxes; an empty function removes it. User-interface thread.
PLATFORM_API void SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a box through the registered handler and returns its result. Without a handler it writes
// the caption and the text to stderr, in UTF-8, and returns IDOK at once.
PLATFORM_API int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// The text in UTF-8. Windows-1252 maps every byte except five unassigned ones (0x81, 0x8D, 0x8F,
// 0x90, 0x9D), which become U+FFFD.
PLATFORM_API std::string Windows1252ToUtf8(std::string_view text);

}  // namespace platform

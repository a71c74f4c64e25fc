// SPDX-License-Identifier: MIT
#pragma once

// A window of the platform's whose procedure writes down every message it receives, as a window's
// own procedure behind the library's does.

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/window.h"

namespace testsupport {

struct Message {
    platform::HWND window;
    platform::UINT message;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
};

// The procedure of recording windows: appends every message to received(), runs onMessage() if
// set, and returns recordingResult(). Window procedures are plain function pointers, so what they
// record is process-wide; tests clear it in their set-up. Touched only on the test's thread.
platform::LRESULT recordingProc(platform::HWND window, platform::UINT message,
                                platform::WPARAM wParam, platform::LPARAM lParam);
std::vector<Message>& received();
std::function<void(const Message&)>& onMessage();
platform::LRESULT& recordingResult();

// Clears received(), onMessage() and recordingResult() (to 0).
void resetRecording();

// The messages in received() with the given id, and how many there are.
std::vector<Message> receivedOf(platform::UINT message);
std::size_t countOf(platform::UINT message);

}  // namespace testsupport

// SPDX-License-Identifier: MIT
#include "recording_window.h"

namespace testsupport {

std::vector<Message>& received() {
    static std::vector<Message> messages;
    return messages;
}

std::function<void(const Message&)>& onMessage() {
    static std::function<void(const Message&)> hook;
    return hook;
}

platform::LRESULT& recordingResult() {
    static platform::LRESULT result = 0;
    return result;
}

void resetRecording() {
    received().clear();
    onMessage() = nullptr;
    recordingResult() = 0;
}

platform::LRESULT recordingProc(platform::HWND window, platform::UINT message,
                                platform::WPARAM wParam, platform::LPARAM lParam) {
    const Message m{window, message, wParam, lParam};
    received().push_back(m);
    if (onMessage()) {
        onMessage()(m);
    }
    return recordingResult();
}

std::vector<Message> receivedOf(platform::UINT message) {
    std::vector<Message> matching;
    for (const Message& m : received()) {
        if (m.message == message) {
            matching.push_back(m);
        }
    }
    return matching;
}

std::size_t countOf(platform::UINT message) {
    std::size_t n = 0;
    for (const Message& m : received()) {
        n += m.message == message ? 1 : 0;
    }
    return n;
}

}  // namespace testsupport

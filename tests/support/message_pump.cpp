// SPDX-License-Identifier: MIT
#include "message_pump.h"

#include "platform/window.h"

namespace testsupport {

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        platform::WaitForPostedMessages(std::chrono::milliseconds(20));
        platform::DispatchPostedMessages();
    }
    return true;
}

void drainMessages(std::chrono::milliseconds quiet) {
    while (platform::WaitForPostedMessages(quiet)) {
        platform::DispatchPostedMessages();
    }
}

}  // namespace testsupport

// SPDX-License-Identifier: MIT
#pragma once

// Delivering the platform's posted messages in a test, as a program's event loop would.

#include <chrono>
#include <functional>

namespace testsupport {

// Dispatches posted messages until `done` holds. Gives up after `limit`, which only guards against
// a hang, and returns whether `done` held.
bool pumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// Dispatches until no message has come for `quiet`: what a stop posted has then arrived.
void drainMessages(std::chrono::milliseconds quiet = std::chrono::milliseconds(100));

}  // namespace testsupport

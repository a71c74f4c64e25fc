// SPDX-License-Identifier: MIT
#pragma once

// Running Qt's event loop in a test, which also delivers the platform's posted messages once the
// program's platform services are installed.

#include <chrono>
#include <functional>

namespace testsupport {

// Runs the event loop for `time`.
void pumpEvents(std::chrono::milliseconds time);

// Runs the event loop until `done` or `limit`; returns whether done.
bool pumpEventsUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace testsupport

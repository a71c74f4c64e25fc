// SPDX-License-Identifier: MIT
#pragma once

namespace frontend {

// Connects the platform's services to Qt on the calling (user-interface) thread:
// - posted window messages are delivered from Qt's event loop: a post from any thread schedules
//   one drain on this thread;
// - message boxes are Qt boxes with no owner. A box blocks its caller but not the program: its
//   own event loop keeps the meters moving and the main window usable, so a second box can open
//   over the first.
// Needs a QApplication.
void installQtPlatformServices();

// Undoes installQtPlatformServices; call before the QApplication goes, since the library posts
// its last messages when it leaves the process.
void removeQtPlatformServices();

}  // namespace frontend

// SPDX-License-Identifier: MIT
// The library's life in the process on a system with ELF constructors and destructors.

#include "library_state.h"

namespace {

// Load: all state zero. Runs before dlopen returns (or before main for a linked program).
__attribute__((constructor)) void onLoad() {
    pegelwerk::CreateLibraryState();
}

// Unload, by dlclose or at process exit: recording stops, the buffers go back, the window gets
// its own procedure back and the capture thread is joined.
//
// This runs inside exit() when the program ends, so it must never wait without a limit: a wait
// here that does not end keeps the process alive after its window has closed, deaf to SIGTERM.
// The wait that could hang was the join of a thread stuck inside ALSA's pulse plugin, which
// deadlocks when its sound server goes away at the wrong moment. The wave-input service therefore
// does every ALSA call of a running stream on a reader thread of its own, joins only its capture
// thread, which never calls ALSA, and gives a reader half a second before it leaves it behind;
// such a reader touches none of our buffers and runs only the platform library's code, which then
// stays loaded. So this returns promptly and frees the buffers, whatever the sound system does.
__attribute__((destructor)) void onUnload() {
    pegelwerk::DestroyLibraryState();
}

}  // namespace

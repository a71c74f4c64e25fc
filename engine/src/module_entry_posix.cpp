// The library's life in the process on a system with ELF constructors and destructors.

#include "library_state.h"

namespace {

// Load: all state zero. Runs before dlopen returns (or before main for a linked program).
__attribute__((constructor)) void onLoad() {
    pegelwerk::CreateLibraryState();
}

// Unload, by dlclose or at process exit: recording stops, the buffers go back, the window gets
// its own procedure back and the capture thread is joined.
__attribute__((destructor)) void onUnload() {
    pegelwerk::DestroyLibraryState();
}

}  // namespace

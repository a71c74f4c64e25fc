// The library's boundary: its five exported functions and its life in the process.

#include <cstdint>
#include <new>

#include "about_box.h"
#include "analyser/analyser.h"
#include "library_state.h"

namespace pegelwerk {
namespace {

// The state lives in raw storage whose lifetime the module entry controls: it is made when the
// library is loaded and destroyed by the unload handling, not by the C++ run time's own exit
// sequence, whose order relative to the unload handling is not ours to choose.
alignas(LibraryState) unsigned char stateStorage[sizeof(LibraryState)];
LibraryState* state = nullptr;

// Load: all state zero. Runs before dlopen returns (or before main for a linked program).
__attribute__((constructor)) void onLoad() {
    state = new (stateStorage) LibraryState{};
}

// Unload, by dlclose or at process exit: recording stops, the buffers go back, the window gets
// its own procedure back and the capture thread is joined.
__attribute__((destructor)) void onUnload() {
    if (state != nullptr) {
        StopCapture(*state);
        state->~LibraryState();
        state = nullptr;
    }
}

}  // namespace

LibraryState& libraryState() {
    return *state;
}

}  // namespace pegelwerk

using pegelwerk::libraryState;

extern "C" {

void InitDLL(void) {}

int32_t WaveInStart(int32_t window, int32_t sampleRateHz) {
    return pegelwerk::StartCapture(libraryState(), static_cast<platform::HWND>(window),
                                   sampleRateHz);
}

void WaveInStop(void) {
    pegelwerk::StopCapture(libraryState());
}

int32_t SetDisplayInfo(int32_t sourceDc, int32_t destDc, int32_t x0, int32_t y0, int32_t gap,
                       int32_t width, int32_t height, int32_t steps) {
    pegelwerk::LibraryState& s = libraryState();
    return pegelwerk::SetDisplayInfo(
        s.display, {sourceDc, destDc, x0, y0, gap, width, height, steps}, s.levels);
}

void About(void) {
    pegelwerk::ShowAboutBox();
}
}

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

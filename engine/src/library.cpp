// SPDX-License-Identifier: MIT
// The library's boundary: its five exported functions and the state they share.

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

}  // namespace

void CreateLibraryState() {
    state = new (stateStorage) LibraryState{};
}

void DestroyLibraryState() {
    if (state != nullptr) {
        StopCapture(*state);
        state->~LibraryState();
        state = nullptr;
    }
}

void ReleaseLibraryState() {
    if (state != nullptr) {
        AbandonCapture(*state);
        state->~LibraryState();
        state = nullptr;
    }
}

LibraryState& libraryState() {
    return *state;
}

}  // namespace pegelwerk

using pegelwerk::libraryState;

extern "C" {

void ANALYSER_CALL InitDLL(void) {}

int32_t ANALYSER_CALL WaveInStart(int32_t window, int32_t sampleRateHz) {
    return pegelwerk::StartCapture(libraryState(), platform::WindowFromInt32(window), sampleRateHz);
}

void ANALYSER_CALL WaveInStop(void) {
    pegelwerk::StopCapture(libraryState());
}

int32_t ANALYSER_CALL SetDisplayInfo(int32_t sourceDc, int32_t destDc, int32_t x0, int32_t y0,
                                     int32_t gap, int32_t width, int32_t height, int32_t steps) {
    pegelwerk::LibraryState& s = libraryState();
    return pegelwerk::SetDisplayInfo(
        s.display, {sourceDc, destDc, x0, y0, gap, width, height, steps}, s.levels);
}

void ANALYSER_CALL About(void) {
    pegelwerk::ShowAboutBox();
}
}

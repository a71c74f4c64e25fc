#include <cstdint>
#include <new>

#include "analyser/analyser.h"
#include "band_analyser.h"
#include "meter_renderer.h"

namespace pegelwerk {
namespace {

// Everything the library knows, once per process.
struct LibraryState {
    DisplayInfo display;
    LevelTable levels{};
    FilterBank bank;
};

// The state lives in raw storage whose lifetime the module entry controls: it is made when the
// library is loaded and destroyed by the unload handling, not by the C++ run time's own exit
// sequence, whose order relative to the unload handling is not ours to choose.
alignas(LibraryState) unsigned char stateStorage[sizeof(LibraryState)];
LibraryState* state = nullptr;

__attribute__((constructor)) void onLoad() { state = new (stateStorage) LibraryState{}; }

__attribute__((destructor)) void onUnload() {
    WaveInStop();
    state->~LibraryState();
    state = nullptr;
}

}  // namespace
}  // namespace pegelwerk

using pegelwerk::state;

extern "C" {

void InitDLL(void) {}

int32_t WaveInStart(int32_t /*window*/, int32_t /*sampleRateHz*/) { return -1; }

void WaveInStop(void) {}

int32_t SetDisplayInfo(int32_t sourceDc, int32_t destDc, int32_t x0, int32_t y0, int32_t gap,
                       int32_t width, int32_t height, int32_t steps) {
    return pegelwerk::SetDisplayInfo(state->display,
                                     {sourceDc, destDc, x0, y0, gap, width, height, steps},
                                     state->levels);
}

void About(void) {}
}

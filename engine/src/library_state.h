#pragma once

#include "audio_capture.h"
#include "band_analyser.h"
#include "meter_renderer.h"

namespace pegelwerk {

// Everything the library knows, once per process. Only the user-interface thread touches it.
struct LibraryState {
    CaptureState capture;
    DisplayInfo display;
    LevelTable levels{};
    FilterBank bank;
};

// The process-wide state; exists from the library's load to its unload.
LibraryState& libraryState();

}  // namespace pegelwerk

// SPDX-License-Identifier: MIT
#pragma once

// libanalyser.so as a caller binds it: loaded by its absolute path from the test program's folder
// (as the program loads it from its own) and its five routines bound by name.

#include <filesystem>

#include "analyser/analyser.h"

namespace testsupport {

// The folder of the running test program, where the build puts the libraries too.
std::filesystem::path testProgramFolder();

// libanalyser.so in that folder. (A bare name would be searched along the caller's RUNPATH, and
// under a sanitizer the caller of dlopen is the sanitizer's runtime.)
std::filesystem::path libraryBesideTest();

struct LoadedLibrary {
    void* handle = nullptr;
    InitDLLFn initDll = nullptr;
    WaveInStartFn waveInStart = nullptr;
    WaveInStopFn waveInStop = nullptr;
    SetDisplayInfoFn setDisplayInfo = nullptr;
    AboutFn about = nullptr;

    // Loads the library and binds all five routines; false, with dlerror() telling why, otherwise.
    bool load();
    // Unloads it, which stops a recording it runs.
    void unload();
};

// Stops the recording of the library if this process has it loaded (through any handle).
void stopRecordingIfLoaded();

}  // namespace testsupport

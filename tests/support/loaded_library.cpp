// SPDX-License-Identifier: MIT
#include "loaded_library.h"

#include <dlfcn.h>

namespace testsupport {

std::filesystem::path testProgramFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::filesystem::path libraryBesideTest() {
    return testProgramFolder() / "libanalyser.so";
}

bool LoadedLibrary::load() {
    handle = ::dlopen(libraryBesideTest().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return false;
    }
    initDll = reinterpret_cast<InitDLLFn>(::dlsym(handle, "InitDLL"));
    waveInStart = reinterpret_cast<WaveInStartFn>(::dlsym(handle, "WaveInStart"));
    waveInStop = reinterpret_cast<WaveInStopFn>(::dlsym(handle, "WaveInStop"));
    setDisplayInfo = reinterpret_cast<SetDisplayInfoFn>(::dlsym(handle, "SetDisplayInfo"));
    about = reinterpret_cast<AboutFn>(::dlsym(handle, "About"));
    return initDll && waveInStart && waveInStop && setDisplayInfo && about;
}

void LoadedLibrary::unload() {
    if (handle != nullptr) {
        ::dlclose(handle);
        handle = nullptr;
    }
}

void stopRecordingIfLoaded() {
    void* const loaded = ::dlopen(libraryBesideTest().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (loaded == nullptr) {
        return;
    }
    if (const auto stop = reinterpret_cast<WaveInStopFn>(::dlsym(loaded, "WaveInStop"))) {
        stop();
    }
    ::dlclose(loaded);
}

}  // namespace testsupport

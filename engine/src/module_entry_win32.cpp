// SPDX-License-Identifier: MIT
// The library's life in a Windows process: DllMain in place of ELF constructors and destructors.

#include "platform/win32_api.h"

#include "library_state.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            // Nothing to do when threads come and go.
            ::DisableThreadLibraryCalls(module);
            pegelwerk::CreateLibraryState();
            break;
        case DLL_PROCESS_DETACH:
            if (reserved != nullptr) {
                // The process is ending: its windows, devices and memory go with it, and the
                // threads that would complete a stop are already gone.
                break;
            }
            pegelwerk::ReleaseLibraryState();
            break;
        default:
            break;
    }
    return TRUE;
}

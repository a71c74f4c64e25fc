// SPDX-License-Identifier: MIT
// Analyser.exe: the program with its window, on Windows.

#include "platform/win32_api.h"
// After windows.h.
#include <objbase.h>

#include <cstdio>

#include "analyser_library.h"
#include "embedded_pictures.h"
#include "form.h"
#include "platform/message_box.h"
#include "text.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    // The pictures are decoded by the Windows Imaging Component, a COM service.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const frontend::ImageList il = frontend::win32::LoadEmbeddedList("IL");
    const frontend::ImageList ilm = frontend::win32::LoadEmbeddedList("ILM");
    frontend::win32::AnalyserLibrary library;

    int status = 0;
    {
        frontend::win32::Form hf(instance, library, il, ilm);
        std::optional<std::string> failure;
        if (!hf.created()) {
            failure = "Das Fenster kann nicht angelegt werden.";
        } else {
            failure = hf.runStartUp();
        }
        if (failure) {
            // On stderr as well, for whoever started the program from a console.
            std::fprintf(stderr, "Analyser: %s\n", failure->c_str());
            ::MessageBoxW(nullptr, frontend::win32::Wide(*failure).c_str(),
                          frontend::win32::Wide(frontend::kProgramName).c_str(),
                          MB_ICONERROR | platform::MB_OK);
            status = 1;
        } else {
            ::ShowWindow(hf.window(), showCommand);
            ::UpdateWindow(hf.window());
            MSG message;
            while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
                if (!hf.handleDialogKeys(message)) {
                    ::TranslateMessage(&message);
                    ::DispatchMessageW(&message);
                }
            }
            status = static_cast<int>(message.wParam);
        }
    }
    ::CoUninitialize();
    return status;
}

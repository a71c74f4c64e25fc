// SPDX-License-Identifier: MIT
#pragma once

// analyser.dll, loaded from the program's own folder by its absolute path (never from the current
// folder or a search path) and bound by name. User-interface thread. It is never unloaded here:
// it stops recording by itself when it leaves the process.

#include <optional>
#include <string>

#include "analyser/analyser.h"
#include "platform/win32_api.h"

namespace frontend::win32 {

class AnalyserLibrary {
  public:
    // analyser.dll beside this program.
    AnalyserLibrary();

    // Loads the library and binds all five routines. False with error() naming the file or the
    // first missing routine, in the form's words.
    bool bindAll();

    // Each does nothing and returns nothing when the library cannot be loaded or lacks the
    // routine (a composition skips the hand-over then).
    std::optional<std::int32_t> setDisplayInfo(std::int32_t sourceDc, std::int32_t destDc,
                                               std::int32_t x0, std::int32_t y0, std::int32_t gap,
                                               std::int32_t width, std::int32_t height,
                                               std::int32_t steps);
    void initDll();
    std::optional<std::int32_t> waveInStart(std::int32_t window, std::int32_t sampleRateHz);
    void about();

    const std::string& error() const { return error_; }

  private:
    bool load();

    std::wstring path_;
    HMODULE module_ = nullptr;
    InitDLLFn initDll_ = nullptr;
    WaveInStartFn waveInStart_ = nullptr;
    WaveInStopFn waveInStop_ = nullptr;
    SetDisplayInfoFn setDisplayInfo_ = nullptr;
    AboutFn about_ = nullptr;
    std::string error_;
};

}  // namespace frontend::win32

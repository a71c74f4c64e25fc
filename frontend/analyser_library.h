// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "analyser/analyser.h"

namespace frontend {

// The analysis library, loaded from one fixed file at the first call of one of its routines and
// bound by name. Only an absolute path is accepted: a library is never looked up in the current
// directory or along a search path taken from the environment.
//
// User-interface thread only. The library is never unloaded by this object: it stops recording
// by itself when it leaves the process.
class AnalyserLibrary {
  public:
    explicit AnalyserLibrary(QString path);
    AnalyserLibrary(const AnalyserLibrary&) = delete;
    AnalyserLibrary& operator=(const AnalyserLibrary&) = delete;

    // libanalyser.so in the program's own folder.
    static QString besideProgram();

    // Loads the library and binds all five routines, so that an incomplete library is found out
    // at start-up rather than by a control that later does nothing. False when the library cannot
    // be loaded or lacks a routine; error() then names the file or the first missing routine.
    bool bindAll();

    // Each returns nothing when the library cannot be loaded or lacks the routine; error() then
    // says why, naming the file or the routine.
    std::optional<std::int32_t> setDisplayInfo(std::int32_t sourceDc, std::int32_t destDc,
                                               std::int32_t x0, std::int32_t y0, std::int32_t gap,
                                               std::int32_t width, std::int32_t height,
                                               std::int32_t steps);
    bool initDll();
    std::optional<std::int32_t> waveInStart(std::int32_t window, std::int32_t sampleRateHz);
    bool about();

    const QString& error() const { return error_; }

  private:
    void* bind(const char* routine);

    QString path_;
    void* handle_ = nullptr;
    QString error_;
};

}  // namespace frontend

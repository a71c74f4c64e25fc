// SPDX-License-Identifier: MIT
#include "analyser_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <utility>

#include "form_description.h"
#include "qt_text.h"

namespace frontend {

AnalyserLibrary::AnalyserLibrary(QString path) : path_(std::move(path)) {}

QString AnalyserLibrary::besideProgram() {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("libanalyser.so");
}

void* AnalyserLibrary::bind(const char* routine) {
    if (handle_ == nullptr) {
        if (!QFileInfo(path_).isAbsolute()) {
            error_ = toQString(LibraryPathNotAbsoluteMessage(path_.toStdString()));
            return nullptr;
        }
        // A path with a slash is opened as it stands; no search takes place.
        handle_ = ::dlopen(QFile::encodeName(path_).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            error_ = toQString(LibraryNotLoadedMessage(
                path_.toStdString(), QString::fromLocal8Bit(::dlerror()).toStdString()));
            return nullptr;
        }
    }
    void* address = ::dlsym(handle_, routine);
    if (address == nullptr) {
        error_ = toQString(RoutineMissingMessage(path_.toStdString(), routine));
    }
    return address;
}

bool AnalyserLibrary::bindAll() {
    for (const char* routine :
         {"InitDLL", "WaveInStart", "WaveInStop", "SetDisplayInfo", "About"}) {
        if (bind(routine) == nullptr) {
            return false;
        }
    }
    return true;
}

std::optional<std::int32_t> AnalyserLibrary::setDisplayInfo(std::int32_t sourceDc,
                                                            std::int32_t destDc, std::int32_t x0,
                                                            std::int32_t y0, std::int32_t gap,
                                                            std::int32_t width, std::int32_t height,
                                                            std::int32_t steps) {
    const auto routine = reinterpret_cast<SetDisplayInfoFn>(bind("SetDisplayInfo"));
    if (routine == nullptr) {
        return std::nullopt;
    }
    return routine(sourceDc, destDc, x0, y0, gap, width, height, steps);
}

bool AnalyserLibrary::initDll() {
    const auto routine = reinterpret_cast<InitDLLFn>(bind("InitDLL"));
    if (routine == nullptr) {
        return false;
    }
    routine();
    return true;
}

std::optional<std::int32_t> AnalyserLibrary::waveInStart(std::int32_t window,
                                                         std::int32_t sampleRateHz) {
    const auto routine = reinterpret_cast<WaveInStartFn>(bind("WaveInStart"));
    if (routine == nullptr) {
        return std::nullopt;
    }
    return routine(window, sampleRateHz);
}

bool AnalyserLibrary::about() {
    const auto routine = reinterpret_cast<AboutFn>(bind("About"));
    if (routine == nullptr) {
        return false;
    }
    routine();
    return true;
}

}  // namespace frontend

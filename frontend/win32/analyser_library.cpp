// SPDX-License-Identifier: MIT
#include "analyser_library.h"

#include "form_description.h"
#include "text.h"

namespace frontend::win32 {

namespace {

std::wstring besideProgram(const wchar_t* fileName) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return folder + fileName;
}

// The system's description of the last error, in one line.
std::string lastErrorText() {
    const DWORD code = ::GetLastError();
    wchar_t* text = nullptr;
    ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text != nullptr ? text : L"";
    ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : Utf8(message);
}

template <class Function>
Function bind(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

AnalyserLibrary::AnalyserLibrary() : path_(besideProgram(L"analyser.dll")) {}

bool AnalyserLibrary::load() {
    if (module_ != nullptr) {
        return true;
    }
    // The absolute path, and the DLL's own dependencies from its folder and the system's: no
    // library is taken from the current folder.
    module_ = ::LoadLibraryExW(path_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module_ == nullptr) {
        error_ = LibraryNotLoadedMessage(Utf8(path_), lastErrorText());
        return false;
    }
    initDll_ = bind<InitDLLFn>(module_, "InitDLL");
    waveInStart_ = bind<WaveInStartFn>(module_, "WaveInStart");
    waveInStop_ = bind<WaveInStopFn>(module_, "WaveInStop");
    setDisplayInfo_ = bind<SetDisplayInfoFn>(module_, "SetDisplayInfo");
    about_ = bind<AboutFn>(module_, "About");
    return true;
}

bool AnalyserLibrary::bindAll() {
    if (!load()) {
        return false;
    }
    const struct {
        const char* name;
        const void* address;
    } routines[] = {{"InitDLL", reinterpret_cast<const void*>(initDll_)},
                    {"WaveInStart", reinterpret_cast<const void*>(waveInStart_)},
                    {"WaveInStop", reinterpret_cast<const void*>(waveInStop_)},
                    {"SetDisplayInfo", reinterpret_cast<const void*>(setDisplayInfo_)},
                    {"About", reinterpret_cast<const void*>(about_)}};
    for (const auto& routine : routines) {
        if (routine.address == nullptr) {
            error_ = RoutineMissingMessage(Utf8(path_), routine.name);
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
    if (!load() || setDisplayInfo_ == nullptr) {
        return std::nullopt;
    }
    return setDisplayInfo_(sourceDc, destDc, x0, y0, gap, width, height, steps);
}

void AnalyserLibrary::initDll() {
    if (load() && initDll_ != nullptr) {
        initDll_();
    }
}

std::optional<std::int32_t> AnalyserLibrary::waveInStart(std::int32_t window,
                                                         std::int32_t sampleRateHz) {
    if (!load() || waveInStart_ == nullptr) {
        return std::nullopt;
    }
    return waveInStart_(window, sampleRateHz);
}

void AnalyserLibrary::about() {
    if (load() && about_ != nullptr) {
        about_();
    }
}

}  // namespace frontend::win32

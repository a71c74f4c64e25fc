// SPDX-License-Identifier: MIT
#include "audio_capture.h"

#include <atomic>
#include <new>

#include "library_state.h"

namespace pegelwerk {

namespace {

constexpr platform::UINT kHeaderSize = sizeof(platform::WAVEHDR);

platform::WAVEFORMATEX recordingFormat(std::int32_t sampleRateHz) {
    platform::WAVEFORMATEX format{};
    format.wFormatTag = platform::WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<std::uint32_t>(sampleRateHz);
    format.nAvgBytesPerSec = static_cast<std::uint32_t>(sampleRateHz) * 4u;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    return format;
}

// The capture thread publishes a header's flags with a release store once it has written the
// data; this acquire load pairs with it, so the data is complete when DONE is seen.
platform::DWORD flagsOf(platform::WAVEHDR& header) {
    return std::atomic_ref<platform::DWORD>(header.dwFlags).load(std::memory_order_acquire);
}

// A buffer-done message may be stale: posted by a device that has since been reset, possibly
// before a restart re-queued the same header. Only a header of ours that the device has handed
// back (done, no longer queued) may be read.
platform::WAVEHDR* ownFinishedBuffer(CaptureState& capture, platform::LPARAM lParam) {
    for (platform::WAVEHDR& header : capture.headers) {
        if (reinterpret_cast<platform::LPARAM>(&header) != lParam) {
            continue;
        }
        const platform::DWORD flags = flagsOf(header);
        const bool handedBack = (flags & platform::WHDR_DONE) != 0 &&
                                (flags & platform::WHDR_PREPARED) != 0 &&
                                (flags & platform::WHDR_INQUEUE) == 0;
        return handedBack && header.lpData != nullptr && header.dwBufferLength == kBufferBytes
                   ? &header
                   : nullptr;
    }
    return nullptr;
}

std::int32_t failStart(LibraryState& state) {
    StopCapture(state);
    return -1;
}

}  // namespace

std::int32_t StartCapture(LibraryState& state, platform::HWND window, std::int32_t sampleRateHz) {
    CaptureState& capture = state.capture;
    if (capture.window != platform::HWND{} || window == platform::HWND{}) {
        return -1;
    }
    // The replaced bank is released here: nothing uses it again.
    if (!BuildFilterBank(state.bank, sampleRateHz)) {
        return -1;
    }

    capture.window = window;
    capture.savedProc = reinterpret_cast<platform::WNDPROC>(platform::SetWindowLongA(
        window, platform::GWL_WNDPROC, reinterpret_cast<platform::LONG_PTR>(&CaptureWindowProc)));
    if (capture.savedProc == nullptr) {
        // No such window: its buffers would never come back to be queued again.
        return failStart(state);
    }

    capture.format = recordingFormat(sampleRateHz);
    if (platform::waveInOpen(&capture.device, platform::WAVE_MAPPER, &capture.format,
                             platform::WindowCallbackTarget(window), 0,
                             platform::CALLBACK_WINDOW) != platform::MMSYSERR_NOERROR) {
        capture.device = platform::HWAVEIN{};
        return failStart(state);
    }

    for (platform::WAVEHDR& header : capture.headers) {
        header = platform::WAVEHDR{};
        header.lpData = new (std::nothrow) char[kBufferBytes]{};
        if (header.lpData == nullptr) {
            return failStart(state);
        }
        header.dwBufferLength = kBufferBytes;
        if (platform::waveInPrepareHeader(capture.device, &header, kHeaderSize) !=
                platform::MMSYSERR_NOERROR ||
            platform::waveInAddBuffer(capture.device, &header, kHeaderSize) !=
                platform::MMSYSERR_NOERROR) {
            return failStart(state);
        }
    }

    // A device that opens but will not start would never return a buffer: it fails the start
    // like every other step, rather than leave meters that stand still behind a success.
    if (platform::waveInStart(capture.device) != platform::MMSYSERR_NOERROR) {
        return failStart(state);
    }
    return 0;
}

void StopCapture(LibraryState& state) {
    CaptureState& capture = state.capture;
    platform::waveInReset(capture.device);
    for (platform::WAVEHDR& header : capture.headers) {
        platform::waveInUnprepareHeader(capture.device, &header, kHeaderSize);
        // A buffer still queued on a device that refused the reset would be written into
        // later: better to lose it than to free it under the device.
        if ((flagsOf(header) & platform::WHDR_INQUEUE) == 0) {
            delete[] header.lpData;
        }
    }
    if (capture.device != platform::HWAVEIN{}) {
        platform::waveInClose(capture.device);
    }
    if (capture.savedProc != nullptr) {
        platform::SetWindowLongA(capture.window, platform::GWL_WNDPROC,
                                 reinterpret_cast<platform::LONG_PTR>(capture.savedProc));
    }
    capture = CaptureState{};
}

void AbandonCapture(LibraryState& state) {
    CaptureState& capture = state.capture;
    if (capture.savedProc != nullptr) {
        platform::SetWindowLongA(capture.window, platform::GWL_WNDPROC,
                                 reinterpret_cast<platform::LONG_PTR>(capture.savedProc));
    }
    if (capture.device != platform::HWAVEIN{}) {
        platform::waveInReset(capture.device);
    }
    for (platform::WAVEHDR& header : capture.headers) {
        if ((flagsOf(header) & platform::WHDR_INQUEUE) == 0) {
            platform::waveInUnprepareHeader(capture.device, &header, kHeaderSize);
            delete[] header.lpData;
        }
    }
    capture = CaptureState{};
}

platform::LRESULT PLATFORM_CALLBACK CaptureWindowProc(platform::HWND window, platform::UINT message,
                                                      platform::WPARAM wParam,
                                                      platform::LPARAM lParam) {
    LibraryState& state = libraryState();
    if (message == platform::MM_WIM_DATA) {
        if (platform::WAVEHDR* header = ownFinishedBuffer(state.capture, lParam)) {
            ProcessBuffer(
                state.bank, state.levels,
                SampleBuffer(reinterpret_cast<const std::byte*>(header->lpData), kBufferBytes));
            PaintColumns(state.display, state.levels);
            platform::waveInAddBuffer(state.capture.device, header, kHeaderSize);
        }
    }
    return platform::CallWindowProcA(state.capture.savedProc, window, message, wParam, lParam);
}

}  // namespace pegelwerk

#include "platform/wave_in.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "capture_opener.h"
#include "platform/capture_device.h"

namespace platform {

namespace {

constexpr DWORD kCallbackTypeMask = 0x00070000;

// How long a suspended device is left alone before asking it again whether it is back.
constexpr int kResumeRetryMilliseconds = 100;

// dwFlags is shared with the caller, who may poll it while the capture thread completes the buffer
// (see wave_in.h). Acquire/release pairs with the caller's acquire load: whoever sees WHDR_DONE
// also sees the data and dwBytesRecorded written before it.
DWORD loadFlags(WAVEHDR* header) {
    return std::atomic_ref<DWORD>(header->dwFlags).load(std::memory_order_acquire);
}
void storeFlags(WAVEHDR* header, DWORD flags) {
    std::atomic_ref<DWORD>(header->dwFlags).store(flags, std::memory_order_release);
}

struct WaveInDevice {
    HWAVEIN handle = 0;
    HWND window = 0;  // 0: nobody is notified
    std::unique_ptr<CaptureDevice> stream;
    int stopEvent = -1;  // eventfd: the caller writes to it to end the capture thread's poll

    // Serialises the caller-side functions for this device. It is held across the join of the
    // capture thread, which is safe because that thread never takes it.
    std::mutex control;
    std::thread capture;  // guarded by `control`; joinable exactly while recording
    bool closed = false;  // guarded by `control`

    // The caller appends buffers and the capture thread takes them from the front, so the queue
    // has its own short lock. Never held while calling the device or posting.
    std::mutex queueMutex;
    std::deque<WAVEHDR*> queue;  // guarded by `queueMutex`

    WaveInDevice() = default;
    WaveInDevice(const WaveInDevice&) = delete;
    WaveInDevice& operator=(const WaveInDevice&) = delete;
    ~WaveInDevice() {
        if (stopEvent >= 0) {
            ::close(stopEvent);
        }
    }
};

struct Registry {
    std::mutex mutex;  // guards the map and the handle count; held for lookups and inserts only
    std::unordered_map<HWAVEIN, std::shared_ptr<WaveInDevice>> devices;
    HWAVEIN last = 0;

    std::shared_ptr<WaveInDevice> find(HWAVEIN handle) {
        std::lock_guard lock(mutex);
        const auto it = devices.find(handle);
        return it == devices.end() ? nullptr : it->second;
    }
};

// Never destroyed, like the window state: a device left open at exit keeps its thread.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

bool isSupportedFormat(const WAVEFORMATEX& f) {
    // Only consistent 16-bit PCM: a wrong block alignment or byte rate is a caller's mistake that
    // would otherwise show up as garbled audio much later.
    const std::uint64_t frameBytes = std::uint64_t{f.nChannels} * 2;
    return f.wFormatTag == WAVE_FORMAT_PCM && f.wBitsPerSample == 16 && f.nChannels > 0 &&
           f.nSamplesPerSec > 0 && f.nBlockAlign == frameBytes &&
           f.nAvgBytesPerSec == std::uint64_t{f.nSamplesPerSec} * frameBytes;
}

MMRESULT checkHeader(const WAVEHDR* header, UINT headerSize) {
    return header == nullptr || headerSize < sizeof(WAVEHDR) ? MMSYSERR_INVALPARAM
                                                             : MMSYSERR_NOERROR;
}

void notify(const WaveInDevice& device, UINT message, LPARAM lParam) {
    if (device.window != 0) {
        PostMessageA(device.window, message, device.handle, lParam);
    }
}

// Blocks until the stop event is signalled (without consuming it).
void waitForStop(int stopEvent) {
    pollfd stop{stopEvent, POLLIN, 0};
    while (poll(&stop, 1, -1) < 0 && errno == EINTR) {
    }
}

enum class Recovery { kRunning, kLost, kStopRequested };

Recovery recoverStream(CaptureDevice& stream, int stopEvent, int error) {
    for (;;) {
        const int result = stream.recover(error);
        if (result == 0) {
            return Recovery::kRunning;
        }
        if (result != -EAGAIN) {
            return Recovery::kLost;
        }
        // Still suspended: ask again after a while, unless told to stop meanwhile.
        pollfd stop{stopEvent, POLLIN, 0};
        if (poll(&stop, 1, kResumeRetryMilliseconds) > 0) {
            return Recovery::kStopRequested;
        }
    }
}

// Hands a full buffer back. Only the capture thread calls it, for the front buffer.
void completeFront(WaveInDevice& device, WAVEHDR* header) {
    {
        // The capture thread is the only one that removes from the queue while recording.
        std::lock_guard lock(device.queueMutex);
        device.queue.pop_front();
    }
    // Off the queue before it is marked done: a caller who sees WHDR_DONE may queue it again at
    // once. After this store the header is the caller's, so it is not touched again here.
    storeFlags(header, (loadFlags(header) & ~WHDR_INQUEUE) | WHDR_DONE);
    notify(device, MM_WIM_DATA, reinterpret_cast<LPARAM>(header));
}

// The descriptors the capture thread waits on: the stream's, then the stop event.
struct Polling {
    std::vector<pollfd> fds;
    std::size_t streamFds = 0;

    // False when the stream offers nothing to wait on (or no memory is left for the list).
    bool setUp(CaptureDevice& stream, int stopEvent) {
        try {
            fds = stream.pollDescriptors();
            streamFds = fds.size();
            if (streamFds == 0) {
                return false;
            }
            fds.push_back(pollfd{stopEvent, POLLIN, 0});
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
};

enum class Wake { kReadable, kNothing, kStopRequested, kLost };

// Waits for audio or the stop event.
Wake waitForAudio(CaptureDevice& stream, Polling& polling, unsigned short& events) {
    if (poll(polling.fds.data(), polling.fds.size(), -1) < 0) {
        return errno == EINTR ? Wake::kNothing : Wake::kLost;
    }
    if (polling.fds.back().revents != 0) {
        return Wake::kStopRequested;
    }
    events = 0;
    if (stream.pollEvents(polling.fds.data(), polling.streamFds, &events) < 0) {
        return Wake::kLost;
    }
    return (events & (POLLIN | POLLERR)) != 0 ? Wake::kReadable : Wake::kNothing;
}

// Where the next read goes: the free part of the front buffer, or the discard area when no buffer
// is queued, so that the device does not overrun while the caller is between buffers.
struct ReadTarget {
    WAVEHDR* header = nullptr;
    char* data = nullptr;
    std::size_t frames = 0;
};

ReadTarget nextTarget(WaveInDevice& device, std::vector<char>& discard, std::size_t frameBytes,
                      std::size_t periodFrames) {
    WAVEHDR* header = nullptr;
    {
        // Only the front is looked at; the caller may append meanwhile.
        std::lock_guard lock(device.queueMutex);
        if (!device.queue.empty()) {
            header = device.queue.front();
        }
    }
    if (header == nullptr) {
        return {nullptr, discard.data(), periodFrames};
    }
    const std::size_t room = (header->dwBufferLength - header->dwBytesRecorded) / frameBytes;
    return {header, header->lpData + header->dwBytesRecorded, std::min(room, periodFrames)};
}

enum class ReadOutcome { kRead, kRetry, kStopRequested, kLost };

// Reads into `target`; a stream that overran or was suspended is brought back here.
ReadOutcome readInto(CaptureDevice& stream, int stopEvent, const ReadTarget& target,
                     unsigned short events, long& got) {
    got = stream.read(target.data, target.frames);
    if (got == -EAGAIN) {
        if ((events & POLLERR) == 0) {
            return ReadOutcome::kRetry;
        }
        // An error report with nothing to read: find out why instead of polling the same report
        // again and again.
        got = stream.streamError();
        if (got == 0) {
            got = -EIO;
        }
    }
    if (got == -EPIPE || got == -ESTRPIPE) {
        switch (recoverStream(stream, stopEvent, static_cast<int>(got))) {
            case Recovery::kRunning:
                return ReadOutcome::kRetry;
            case Recovery::kStopRequested:
                return ReadOutcome::kStopRequested;
            case Recovery::kLost:
                return ReadOutcome::kLost;
        }
    }
    return got < 0 ? ReadOutcome::kLost : ReadOutcome::kRead;
}

// The capture thread. All device reads happen here; the caller's thread only starts, stops and
// joins it. Returns when the stop event is signalled; after a device failure it just waits for
// that (buffers stay queued for waveInReset).
void captureLoop(WaveInDevice& device) {
    CaptureDevice& stream = *device.stream;
    const std::size_t frameBytes = stream.bytesPerFrame();
    const std::size_t periodFrames = stream.periodFrames();

    Polling polling;
    std::vector<char> discard;
    bool lost = !polling.setUp(stream, device.stopEvent);
    if (!lost) {
        try {
            discard.resize(periodFrames * frameBytes);
        } catch (const std::bad_alloc&) {
            lost = true;
        }
    }

    while (!lost) {
        unsigned short events = 0;
        const Wake wake = waitForAudio(stream, polling, events);
        if (wake == Wake::kStopRequested) {
            return;
        }
        lost = wake == Wake::kLost;
        if (wake != Wake::kReadable) {
            continue;
        }

        const ReadTarget target = nextTarget(device, discard, frameBytes, periodFrames);
        long got = 0;
        const ReadOutcome outcome = readInto(stream, device.stopEvent, target, events, got);
        if (outcome == ReadOutcome::kStopRequested) {
            return;
        }
        lost = outcome == ReadOutcome::kLost;
        if (outcome != ReadOutcome::kRead || target.header == nullptr) {
            continue;
        }
        // The thread owns the header while it is queued; the caller reads this only after seeing
        // WHDR_DONE.
        WAVEHDR* const header = target.header;
        header->dwBytesRecorded += static_cast<DWORD>(static_cast<std::size_t>(got) * frameBytes);
        if (header->dwBufferLength - header->dwBytesRecorded < frameBytes) {
            completeFront(device, header);
        }
    }
    waitForStop(device.stopEvent);
}

// Ends the capture thread, if any, and stops the stream. Caller's thread, `control` held.
void stopCapture(WaveInDevice& device) {
    if (!device.capture.joinable()) {
        return;
    }
    const std::uint64_t one = 1;
    while (write(device.stopEvent, &one, sizeof one) < 0 && errno == EINTR) {
    }
    device.capture.join();
    // Reset the event for the next start; it is non-blocking, so this cannot hang.
    std::uint64_t count = 0;
    while (read(device.stopEvent, &count, sizeof count) < 0 && errno == EINTR) {
    }
    device.stream->stop();
}

// Runs `operation` on the open device behind `handle` while holding its `control` lock, which
// serialises the caller-side operations (start, reset, close, queueing) with each other; the
// capture thread never takes it, so it may be held across a join. An unknown or closed handle
// gives MMSYSERR_INVALHANDLE.
template <typename Operation>
MMRESULT withOpenDevice(HWAVEIN handle, Operation operation) {
    const std::shared_ptr<WaveInDevice> device = registry().find(handle);
    if (device == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    std::lock_guard control(device->control);
    if (device->closed) {
        return MMSYSERR_INVALHANDLE;
    }
    return operation(*device);
}

}  // namespace

MMRESULT waveInOpen(HWAVEIN* out, UINT deviceId, const WAVEFORMATEX* format,
                    std::uintptr_t callback, [[maybe_unused]] std::uintptr_t instance,
                    DWORD flags) {
    if (out == nullptr || format == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    const DWORD callbackType = flags & kCallbackTypeMask;
    if ((flags & ~kCallbackTypeMask) != 0 ||
        (callbackType != CALLBACK_NULL && callbackType != CALLBACK_WINDOW)) {
        return MMSYSERR_INVALFLAG;
    }
    HWND window = 0;
    if (callbackType == CALLBACK_WINDOW) {
        if (callback > UINT32_MAX || GetWindowProc(static_cast<HWND>(callback)) == nullptr) {
            return MMSYSERR_INVALPARAM;
        }
        window = static_cast<HWND>(callback);
    }
    if (deviceId != WAVE_MAPPER && deviceId != 0) {
        return MMSYSERR_BADDEVICEID;
    }
    if (!isSupportedFormat(*format)) {
        return WAVERR_BADFORMAT;
    }

    std::shared_ptr<WaveInDevice> device;
    try {
        device = std::make_shared<WaveInDevice>();
        const MMRESULT opened =
            openCaptureDevice(format->nChannels, format->nSamplesPerSec, device->stream);
        if (opened != MMSYSERR_NOERROR) {
            return opened;
        }
        device->stopEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (device->stopEvent < 0) {
            return MMSYSERR_NOMEM;
        }
        device->window = window;

        Registry& r = registry();
        // Handle choice and insertion in one step, so two opens cannot pick the same handle.
        std::lock_guard lock(r.mutex);
        // Counting up and skipping live handles: a stale handle can only miss.
        HWAVEIN next = r.last;
        do {
            ++next;
        } while (next == 0 || r.devices.contains(next));
        device->handle = next;
        r.devices.emplace(next, device);
        r.last = next;
    } catch (const std::bad_alloc&) {
        return MMSYSERR_NOMEM;
    }
    *out = device->handle;
    notify(*device, MM_WIM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT headerSize) {
    if (registry().find(handle) == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (const MMRESULT bad = checkHeader(header, headerSize); bad != MMSYSERR_NOERROR) {
        return bad;
    }
    const DWORD flags = loadFlags(header);
    // A prepared header may be queued, and then the capture thread may be writing its flags: it
    // is left alone.
    if ((flags & WHDR_PREPARED) == 0) {
        storeFlags(header, flags | WHDR_PREPARED);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT headerSize) {
    if (registry().find(handle) == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (const MMRESULT bad = checkHeader(header, headerSize); bad != MMSYSERR_NOERROR) {
        return bad;
    }
    const DWORD flags = loadFlags(header);
    if ((flags & WHDR_INQUEUE) != 0) {
        return WAVERR_STILLPLAYING;
    }
    if ((flags & WHDR_PREPARED) != 0) {
        storeFlags(header, flags & ~WHDR_PREPARED);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT headerSize) {
    // Under `control` so that a concurrent waveInClose cannot see an empty queue and then lose
    // this buffer with the device.
    return withOpenDevice(handle, [&](WaveInDevice& device) -> MMRESULT {
        if (const MMRESULT bad = checkHeader(header, headerSize); bad != MMSYSERR_NOERROR) {
            return bad;
        }
        const DWORD flags = loadFlags(header);
        if ((flags & WHDR_PREPARED) == 0) {
            return WAVERR_UNPREPARED;
        }
        if ((flags & WHDR_INQUEUE) != 0) {
            return WAVERR_STILLPLAYING;
        }
        if (header->lpData == nullptr || header->dwBufferLength < device.stream->bytesPerFrame()) {
            return MMSYSERR_INVALPARAM;
        }
        // Marked queued before the capture thread can reach it, so that its WHDR_DONE cannot be
        // overwritten by this store.
        header->dwBytesRecorded = 0;
        storeFlags(header, (flags & ~WHDR_DONE) | WHDR_INQUEUE);
        try {
            // Published to the capture thread by this lock: it reads the header only after taking
            // it.
            std::lock_guard lock(device.queueMutex);
            device.queue.push_back(header);
        } catch (const std::bad_alloc&) {
            storeFlags(header, flags);
            return MMSYSERR_NOMEM;
        }
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveInStart(HWAVEIN handle) {
    // Serialised with reset and close: the thread object is only touched under `control`.
    return withOpenDevice(handle, [](WaveInDevice& device) -> MMRESULT {
        if (device.capture.joinable()) {
            return MMSYSERR_NOERROR;
        }
        if (device.stream->start() < 0) {
            device.stream->stop();
            return MMSYSERR_ERROR;
        }
        try {
            device.capture = std::thread(captureLoop, std::ref(device));
        } catch (const std::system_error&) {
            device.stream->stop();
            return MMSYSERR_NOMEM;
        }
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveInReset(HWAVEIN handle) {
    return withOpenDevice(handle, [](WaveInDevice& device) -> MMRESULT {
        stopCapture(device);
        // The capture thread is gone, so the headers are this thread's to finish.
        std::deque<WAVEHDR*> returned;
        {
            // Nobody competes now the thread is joined; taken because the queue is only ever used
            // under it.
            std::lock_guard lock(device.queueMutex);
            returned.swap(device.queue);
        }
        for (WAVEHDR* header : returned) {
            storeFlags(header, (loadFlags(header) & ~WHDR_INQUEUE) | WHDR_DONE);
            notify(device, MM_WIM_DATA, reinterpret_cast<LPARAM>(header));
        }
        return MMSYSERR_NOERROR;
    });
}

MMRESULT waveInClose(HWAVEIN handle) {
    return withOpenDevice(handle, [handle](WaveInDevice& device) -> MMRESULT {
        {
            // Only callers append, and they need `control`: an empty queue stays empty until we are
            // done.
            std::lock_guard lock(device.queueMutex);
            if (!device.queue.empty()) {
                return WAVERR_STILLPLAYING;
            }
        }
        stopCapture(device);
        device.closed = true;
        {
            Registry& r = registry();
            // Lookups from now on miss; callers still holding the device see `closed`.
            std::lock_guard lock(r.mutex);
            r.devices.erase(handle);
        }
        device.stream.reset();
        notify(device, MM_WIM_CLOSE, 0);
        return MMSYSERR_NOERROR;
    });
}

}  // namespace platform

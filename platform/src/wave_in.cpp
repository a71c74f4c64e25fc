// SPDX-License-Identifier: MIT
#include "platform/wave_in.h"

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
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

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr DWORD kCallbackTypeMask = 0x00070000;

// How long a suspended device is left alone before asking it again whether it is back.
constexpr int kResumeRetryMilliseconds = 100;

// A running stream that delivers nothing for this long is lost: a sound server that went away
// may leave the stream silent rather than failed. Periods are 40 ms, so this is some 17 missed
// ones, and short enough that silence takes over within a second.
constexpr milliseconds kStallLimit{700};
// A stream just started, or started again after an overrun, may take longer for its first
// audio: a sound server whose sink was idle renders in large blocks until the new recording
// makes it switch (about 1.5 s seen).
constexpr milliseconds kFirstAudioLimit{3000};
// While the input is lost, how often it is opened again.
constexpr milliseconds kReopenInterval{1000};
// How long a stop waits for a reader to leave ALSA before it leaves the reader behind.
constexpr milliseconds kReaderQuitLimit{500};
// With no buffer queued, silence is still counted off at this tick while the input is lost.
constexpr milliseconds kSilenceTick{40};
// Readers left behind inside ALSA and not yet returned, in the whole process. While this many are
// out, no further reopen is tried, so that a sound system that swallows every thread cannot make
// them pile up.
constexpr int kMaxStrandedReaders = 2;
// The audio a reader may hold for the capture thread, in stream buffers.
constexpr std::size_t kHandOverBuffers = 4;

std::atomic<int> strandedReaders{0};

// dwFlags is shared with the caller, who may poll it while the capture thread completes the buffer
// (see wave_in.h). Acquire/release pairs with the caller's acquire load: whoever sees WHDR_DONE
// also sees the data and dwBytesRecorded written before it.
DWORD loadFlags(WAVEHDR* header) {
    return std::atomic_ref<DWORD>(header->dwFlags).load(std::memory_order_acquire);
}
void storeFlags(WAVEHDR* header, DWORD flags) {
    std::atomic_ref<DWORD>(header->dwFlags).store(flags, std::memory_order_release);
}

void signalEvent(int event) {
    const std::uint64_t one = 1;
    while (write(event, &one, sizeof one) < 0 && errno == EINTR) {
    }
}
// The events are non-blocking, so this cannot hang.
void clearEvent(int event) {
    std::uint64_t count = 0;
    while (read(event, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

class EventFd {
  public:
    EventFd() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~EventFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    EventFd(const EventFd&) = delete;
    EventFd& operator=(const EventFd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// What one reader and the capture thread share: the audio the reader has read and the capture
// thread has not yet taken, and how the reader is doing. Kept alive by both, so a reader that is
// left behind keeps it as long as it needs it.
struct StreamLink {
    EventFd wake;  // reader → capture thread: audio arrived, or the reader failed or ended
    EventFd quit;  // capture thread → reader: stop reading, close the stream and return
    EventFd room;  // capture thread → reader: audio taken, there is room again

    std::mutex mutex;         // guards everything below; never held while calling ALSA or posting
    std::vector<char> audio;  // a ring of kHandOverPeriods periods
    std::size_t audioStart = 0;
    std::size_t audioBytes = 0;
    std::uint64_t restarts = 0;  // the stream was started again after an overrun or a suspend
    bool failed = false;         // the stream is gone: no more audio will come
    bool ended = false;          // the reader has closed its stream and is returning
    bool abandoned = false;      // the capture thread has stopped waiting for this reader

    bool ready() const { return wake.get() >= 0 && quit.get() >= 0 && room.get() >= 0; }
};

struct WaveInDevice {
    HWAVEIN handle = 0;
    HWND window = 0;  // 0: nobody is notified
    unsigned channels = 0;
    unsigned rateHz = 0;
    std::size_t frameBytes = 0;
    // The opened stream until waveInStart hands it to a reader; guarded by `control`.
    std::unique_ptr<CaptureDevice> stream;
    int stopEvent = -1;  // eventfd: the caller writes to it to end the capture thread

    // Serialises the caller-side functions for this device. It is held across the join of the
    // capture thread, which is safe because that thread never takes it and never waits without
    // a limit.
    std::mutex control;
    std::thread capture;  // guarded by `control`; joinable exactly while recording
    bool closed = false;  // guarded by `control`

    // The caller appends buffers and the capture thread takes them from the front, so the queue
    // has its own short lock. Never held while calling the device or posting.
    std::mutex queueMutex;
    std::deque<WAVEHDR*> queue;  // guarded by `queueMutex`
    // The front buffer when silence has gone into it; it comes back with WHDR_INPUT_LOST.
    WAVEHDR* silenced = nullptr;  // guarded by `queueMutex`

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

// A thread left inside ALSA runs this library's code when it comes back, possibly long after its
// caller has unloaded everything it loaded: from the first such thread on, the library stays
// mapped for the rest of the process.
void keepThisLibraryLoaded() {
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<const void*>(&keepThisLibraryLoaded), &info) != 0 &&
            info.dli_fname != nullptr) {
            // Takes a reference that is never given back; NOLOAD: it is loaded already.
            dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
    });
}

// ---- The reader: the only thread that calls the stream after it has started ------------------

enum class Recovery { kRunning, kLost, kStopRequested };

Recovery recoverStream(CaptureDevice& stream, int quitEvent, int error) {
    for (;;) {
        const int result = stream.recover(error);
        if (result == 0) {
            return Recovery::kRunning;
        }
        if (result != -EAGAIN) {
            return Recovery::kLost;
        }
        // Still suspended: ask again after a while, unless told to stop meanwhile.
        pollfd quit{quitEvent, POLLIN, 0};
        if (poll(&quit, 1, kResumeRetryMilliseconds) > 0) {
            return Recovery::kStopRequested;
        }
    }
}

// The descriptors a reader waits on: the stream's, then its quit event.
struct Polling {
    std::vector<pollfd> fds;
    std::size_t streamFds = 0;

    // False when the stream offers nothing to wait on (or no memory is left for the list).
    bool setUp(CaptureDevice& stream, int quitEvent) {
        try {
            fds = stream.pollDescriptors();
            streamFds = fds.size();
            if (streamFds == 0) {
                return false;
            }
            fds.push_back(pollfd{quitEvent, POLLIN, 0});
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
};

enum class Wake { kReadable, kNothing, kStopRequested, kLost };

// Waits for audio or the quit event.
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

enum class ReadOutcome { kRead, kRetry, kRestarted, kStopRequested, kLost };

// Reads into `data`; a stream that overran or was suspended is brought back here.
ReadOutcome readInto(CaptureDevice& stream, int quitEvent, char* data, std::size_t frames,
                     unsigned short events, long& got) {
    got = stream.read(data, frames);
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
        switch (recoverStream(stream, quitEvent, static_cast<int>(got))) {
            case Recovery::kRunning:
                return ReadOutcome::kRestarted;
            case Recovery::kStopRequested:
                return ReadOutcome::kStopRequested;
            case Recovery::kLost:
                return ReadOutcome::kLost;
        }
    }
    return got < 0 ? ReadOutcome::kLost : ReadOutcome::kRead;
}

// The whole frames of audio the capture thread has room for.
std::size_t roomFor(StreamLink& link, std::size_t frameBytes) {
    std::lock_guard lock(link.mutex);
    return (link.audio.size() - link.audioBytes) / frameBytes;
}

// Waits until the capture thread has taken audio, or the quit event. False on quit.
bool waitForRoom(StreamLink& link) {
    pollfd fds[2] = {{link.room.get(), POLLIN, 0}, {link.quit.get(), POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    clearEvent(link.room.get());
    return fds[1].revents == 0;
}

// Appends audio for the capture thread, which the reader has made room for.
void handOver(StreamLink& link, const char* data, std::size_t bytes) {
    {
        std::lock_guard lock(link.mutex);
        const std::size_t capacity = link.audio.size();
        std::size_t end = (link.audioStart + link.audioBytes) % capacity;
        for (std::size_t done = 0; done < bytes;) {
            const std::size_t piece = std::min(bytes - done, capacity - end);
            std::memcpy(link.audio.data() + end, data + done, piece);
            done += piece;
            end = (end + piece) % capacity;
        }
        link.audioBytes += bytes;
    }
    signalEvent(link.wake.get());
}

// Names the calling thread as tools that list threads (top -H, ps -L, /proc) show it: at most 15
// characters.
void nameThisThread(const char* name) {
    ::pthread_setname_np(::pthread_self(), name);
}

// Reads `stream` until it fails or the quit event is signalled, then stops and closes it. With no
// stream, opens and starts one first (a reopen). Every ALSA call of a started stream happens on
// this thread, which the capture thread may leave behind when a call never returns: it then
// touches nothing but the link and its own stream, and keeps both alive itself.
void readerLoop(std::shared_ptr<StreamLink> link, std::unique_ptr<CaptureDevice> stream,
                unsigned channels, unsigned rateHz) {
    nameThisThread("wavein-reader");
    bool failed = false;
    if (stream == nullptr) {
        if (openCaptureDevice(channels, rateHz, stream) != MMSYSERR_NOERROR) {
            stream.reset();
            failed = true;
        } else if (stream->start() < 0) {
            failed = true;
        }
    }

    Polling polling;
    std::vector<char> data;
    if (!failed) {
        failed = !polling.setUp(*stream, link->quit.get());
    }
    const std::size_t frameBytes = failed ? 0 : stream->bytesPerFrame();
    // Everything the stream holds is read at once: a read that takes only part of what a sound
    // server delivered leaves the rest of that block held inside ALSA's pulse plugin, and a
    // server that goes away just then deadlocks the plugin for good.
    const std::size_t readFrames = failed ? 0 : stream->bufferFrames();
    if (!failed) {
        try {
            data.resize(readFrames * frameBytes);
            std::lock_guard lock(link->mutex);
            link->audio.resize(readFrames * kHandOverBuffers * frameBytes);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    }

    while (!failed) {
        unsigned short events = 0;
        const Wake wake = waitForAudio(*stream, polling, events);
        if (wake == Wake::kStopRequested) {
            break;
        }
        failed = wake == Wake::kLost;
        if (wake != Wake::kReadable) {
            continue;
        }
        // Only what the capture thread has room for: it takes everything at each wake-up, so
        // this waits only while it falls behind a stream faster than real time (or the room,
        // four stream buffers, fills because it is held up; the stream then overruns instead).
        const std::size_t frames = std::min(readFrames, roomFor(*link, frameBytes));
        if (frames == 0) {
            if (!waitForRoom(*link)) {
                break;
            }
            continue;
        }
        long got = 0;
        const ReadOutcome outcome =
            readInto(*stream, link->quit.get(), data.data(), frames, events, got);
        if (outcome == ReadOutcome::kStopRequested) {
            break;
        }
        failed = outcome == ReadOutcome::kLost;
        if (outcome == ReadOutcome::kRead) {
            handOver(*link, data.data(), static_cast<std::size_t>(got) * frameBytes);
        } else if (outcome == ReadOutcome::kRestarted) {
            {
                std::lock_guard lock(link->mutex);
                ++link->restarts;
            }
            signalEvent(link->wake.get());
        }
    }
    if (failed) {
        {
            std::lock_guard lock(link->mutex);
            link->failed = true;
        }
        signalEvent(link->wake.get());
    }

    if (stream != nullptr) {
        stream->stop();
        stream.reset();
    }
    bool abandoned = false;
    {
        std::lock_guard lock(link->mutex);
        link->ended = true;
        abandoned = link->abandoned;
    }
    if (abandoned) {
        strandedReaders.fetch_sub(1, std::memory_order_relaxed);
    } else {
        signalEvent(link->wake.get());
    }
}

// A reader as the capture thread sees it.
struct Reader {
    std::thread thread;
    std::shared_ptr<StreamLink> link;
    Clock::time_point started{};
    bool delivered = false;  // audio has come from this reader since it (re)started its stream
    Clock::time_point lastAudio{};
    std::uint64_t restartsSeen = 0;
    Clock::time_point quitBy{};  // set once it has been asked to quit

    bool active() const { return link != nullptr; }
};

// When a reader that has brought nothing since counts as lost.
Clock::time_point quietLimit(const Reader& reader) {
    return reader.delivered ? reader.lastAudio + kStallLimit : reader.started + kFirstAudioLimit;
}

// Starts a reader on `stream` (or, with none, on a stream it opens itself). False when no
// thread or no memory could be had; `stream` is then empty if it went into the failed thread.
bool startReader(Reader& reader, std::unique_ptr<CaptureDevice>& stream, unsigned channels,
                 unsigned rateHz) {
    try {
        auto link = std::make_shared<StreamLink>();
        if (!link->ready()) {
            return false;
        }
        std::thread thread(readerLoop, link, std::move(stream), channels, rateHz);
        reader.thread = std::move(thread);
        reader.link = std::move(link);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::system_error&) {
        return false;
    }
    reader.started = Clock::now();
    reader.delivered = false;
    return true;
}

// Tells the reader to stop reading, close its stream and return, within kReaderQuitLimit.
void askToQuit(Reader& reader, Clock::time_point now) {
    if (reader.active() && reader.quitBy == Clock::time_point{}) {
        signalEvent(reader.link->quit.get());
        reader.quitBy = now + kReaderQuitLimit;
    }
}

// For a reader asked to quit: joins it once it has ended, or leaves it behind once its time is up
// (it is then still inside ALSA, and returns, or not, on its own). Returns whether the reader is
// done with; never waits.
bool settle(Reader& reader, Clock::time_point now) {
    if (!reader.active()) {
        return true;
    }
    bool ended = false;
    {
        // Counted under the lock that the reader takes to see that it was left, so that its
        // count-down cannot come first.
        std::lock_guard lock(reader.link->mutex);
        ended = reader.link->ended;
        if (!ended && now >= reader.quitBy) {
            reader.link->abandoned = true;
            strandedReaders.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (ended) {
        reader.thread.join();  // prompt: the reader has ended and only has to return
    } else if (now >= reader.quitBy) {
        keepThisLibraryLoaded();
        reader.thread.detach();
    } else {
        return false;
    }
    reader = Reader{};
    return true;
}

// Stops both readers, waiting for them no longer than their quit limits.
void retireReaders(Reader& first, Reader& second) {
    askToQuit(first, Clock::now());
    askToQuit(second, Clock::now());
    for (;;) {
        const Clock::time_point now = Clock::now();
        const bool firstDone = settle(first, now);
        const bool secondDone = settle(second, now);
        if (firstDone && secondDone) {
            return;
        }
        Clock::time_point until = Clock::time_point::max();
        pollfd fds[2] = {{-1, POLLIN, 0}, {-1, POLLIN, 0}};
        std::size_t i = 0;
        for (Reader* reader : {&first, &second}) {
            if (reader->active()) {
                until = std::min(until, reader->quitBy);
                fds[i].fd = reader->link->wake.get();
            }
            ++i;
        }
        const auto left = std::chrono::ceil<milliseconds>(until - now);
        poll(fds, 2, static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 1, 1000)));
        for (const pollfd& fd : fds) {
            if (fd.fd >= 0) {
                clearEvent(fd.fd);
            }
        }
    }
}

void retireReader(Reader& reader) {
    Reader none;
    retireReaders(reader, none);
}

// ---- The capture thread: buffers, pacing and the watch over the input ------------------------

// Hands the front buffer back. Only the capture thread calls it.
void completeFront(WaveInDevice& device, WAVEHDR* header) {
    DWORD lost = 0;
    {
        // The capture thread is the only one that removes from the queue while recording.
        std::lock_guard lock(device.queueMutex);
        device.queue.pop_front();
        if (device.silenced == header) {
            device.silenced = nullptr;
            lost = WHDR_INPUT_LOST;
        }
    }
    // Off the queue before it is marked done: a caller who sees WHDR_DONE may queue it again at
    // once. After this store the header is the caller's, so it is not touched again here.
    storeFlags(header, (loadFlags(header) & ~WHDR_INQUEUE) | WHDR_DONE | lost);
    notify(device, MM_WIM_DATA, reinterpret_cast<LPARAM>(header));
}

WAVEHDR* frontBuffer(WaveInDevice& device) {
    // Only the front is looked at; the caller may append meanwhile.
    std::lock_guard lock(device.queueMutex);
    return device.queue.empty() ? nullptr : device.queue.front();
}

// Writes `bytes` (whole frames) into the queued buffers in order, completing each that fills;
// with `source` null, writes silence and marks the buffers it touches. Audio for which no buffer
// is queued is dropped.
void fillBuffers(WaveInDevice& device, const char* source, std::size_t bytes) {
    while (bytes > 0) {
        WAVEHDR* const header = frontBuffer(device);
        if (header == nullptr) {
            return;
        }
        // The thread owns the header while it is queued; the caller reads this only after seeing
        // WHDR_DONE.
        const std::size_t room = (header->dwBufferLength - header->dwBytesRecorded) /
                                 device.frameBytes * device.frameBytes;
        const std::size_t piece = std::min(room, bytes);
        char* const target = header->lpData + header->dwBytesRecorded;
        if (source != nullptr) {
            std::memcpy(target, source, piece);
            source += piece;
        } else {
            std::memset(target, 0, piece);
            std::lock_guard lock(device.queueMutex);
            device.silenced = header;
        }
        header->dwBytesRecorded += static_cast<DWORD>(piece);
        bytes -= piece;
        if (header->dwBufferLength - header->dwBytesRecorded < device.frameBytes) {
            completeFront(device, header);
        }
    }
}

// Moves what the reader has handed over into the buffers. Returns whether there was any.
bool takeAudio(WaveInDevice& device, StreamLink& link, std::vector<char>& scratch) {
    std::size_t taken = 0;
    {
        std::lock_guard lock(link.mutex);
        taken = link.audioBytes - link.audioBytes % device.frameBytes;
        if (taken == 0) {
            return false;
        }
        const std::size_t capacity = link.audio.size();
        const std::size_t first = std::min(taken, capacity - link.audioStart);
        std::memcpy(scratch.data(), link.audio.data() + link.audioStart, first);
        std::memcpy(scratch.data() + first, link.audio.data(), taken - first);
        link.audioStart = (link.audioStart + taken) % capacity;
        link.audioBytes -= taken;
    }
    signalEvent(link.room.get());
    fillBuffers(device, scratch.data(), taken);
    return true;
}

// Silence paced by the clock, standing in for a lost input.
struct Silence {
    bool on = false;
    Clock::time_point origin{};
    std::uint64_t framesWritten = 0;

    std::uint64_t framesDue(Clock::time_point now, unsigned rateHz) const {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - origin);
        return static_cast<std::uint64_t>(elapsed.count()) * rateHz / 1'000'000u;
    }
};

// How long until the front buffer is full of silence, or a tick when none is queued.
milliseconds untilNextSilentBuffer(WaveInDevice& device, const Silence& silence,
                                   Clock::time_point now) {
    const WAVEHDR* const header = frontBuffer(device);
    if (header == nullptr) {
        return kSilenceTick;
    }
    const std::uint64_t missing =
        (header->dwBufferLength - header->dwBytesRecorded) / device.frameBytes;
    const std::uint64_t fullAt = silence.framesWritten + missing;
    const std::uint64_t due = silence.framesDue(now, device.rateHz);
    if (fullAt <= due) {
        return milliseconds{0};
    }
    // Rounded up, so that the wake-up finds the buffer full.
    return milliseconds{((fullAt - due) * 1000 + device.rateHz - 1) / device.rateHz};
}

enum class InputState { kDelivering, kLost };

// Moves the reader's audio into the buffers and judges the input: lost when the reader failed or
// nothing came for too long.
InputState watchReader(WaveInDevice& device, Reader& reader, std::vector<char>& scratch,
                       Clock::time_point now) {
    StreamLink& link = *reader.link;
    bool failed = false;
    std::size_t held = 0;
    std::uint64_t restarts = 0;
    {
        std::lock_guard lock(link.mutex);
        failed = link.failed || link.ended;
        held = link.audio.size();
        restarts = link.restarts;
    }
    if (scratch.size() < held) {
        try {
            scratch.resize(held);
        } catch (const std::bad_alloc&) {
            return InputState::kLost;
        }
    }
    // What a reader read before it failed still goes into the buffers.
    if (held > 0 && takeAudio(device, link, scratch)) {
        reader.delivered = true;
        reader.lastAudio = now;
    }
    if (restarts != reader.restartsSeen) {
        // A stream started again is allowed its first-audio time once more; what was just taken
        // may still be from before.
        reader.restartsSeen = restarts;
        reader.started = now;
        reader.delivered = false;
    }
    return failed || now > quietLimit(reader) ? InputState::kLost : InputState::kDelivering;
}

// The capture thread. It never calls a stream: readers do, and it only watches them, without ever
// waiting for one, so it always answers the stop event promptly. While the input delivers, its
// audio goes into the buffers; when the input fails or falls silent, silence takes its place at
// the real-time pace, and the input is opened again every kReopenInterval until it delivers again.
void captureLoop(WaveInDevice& device, Reader reader) {
    nameThisThread("wavein-capture");
    std::vector<char> scratch;
    Silence silence;
    Reader retiring;  // the last reader, asked to quit and not yet joined or left behind
    Clock::time_point nextReopen{};

    for (;;) {
        Clock::time_point now = Clock::now();
        if (retiring.active()) {
            settle(retiring, now);
        }
        if (reader.active()) {
            if (watchReader(device, reader, scratch, now) == InputState::kLost) {
                if (!silence.on) {
                    silence = Silence{true, now, 0};
                }
                // A reader that had its time and is still there is left behind now.
                settle(retiring, Clock::time_point::max());
                askToQuit(reader, now);
                retiring = std::move(reader);
                reader = Reader{};
                nextReopen = now + kReopenInterval;
            } else if (reader.delivered) {
                silence.on = false;
            }
        } else if (now >= nextReopen && !retiring.active()) {
            std::unique_ptr<CaptureDevice> none;
            if (strandedReaders.load(std::memory_order_relaxed) < kMaxStrandedReaders) {
                startReader(reader, none, device.channels, device.rateHz);
            }
            nextReopen = now + kReopenInterval;
        }

        now = Clock::now();
        if (silence.on) {
            const std::uint64_t due = silence.framesDue(now, device.rateHz);
            const std::uint64_t frames = due - silence.framesWritten;
            silence.framesWritten = due;
            fillBuffers(device, nullptr, static_cast<std::size_t>(frames) * device.frameBytes);
        }

        // Sleep until the next thing to do: audio or news from a reader, the next silent buffer,
        // the next reopen, a reader's time limit.
        milliseconds timeout{-1};
        const auto sooner = [&timeout, now](Clock::time_point at) {
            const milliseconds t =
                std::max(std::chrono::ceil<milliseconds>(at - now), milliseconds{0});
            timeout = timeout.count() < 0 ? t : std::min(timeout, t);
        };
        if (silence.on) {
            sooner(now + untilNextSilentBuffer(device, silence, now));
        }
        if (reader.active()) {
            sooner(quietLimit(reader) + milliseconds{1});
        } else {
            sooner(nextReopen);
        }
        if (retiring.active()) {
            sooner(retiring.quitBy);
        }
        pollfd fds[3] = {{device.stopEvent, POLLIN, 0},
                         {reader.active() ? reader.link->wake.get() : -1, POLLIN, 0},
                         {retiring.active() ? retiring.link->wake.get() : -1, POLLIN, 0}};
        const int ready = poll(fds, 3, static_cast<int>(timeout.count()));
        if (ready > 0 && fds[0].revents != 0) {
            // What the reader has read by now was recorded before the stop: it goes into the
            // buffers that the stop hands back.
            if (reader.active()) {
                watchReader(device, reader, scratch, Clock::now());
            }
            break;
        }
        for (std::size_t i = 1; i < 3; ++i) {
            if (fds[i].fd >= 0) {
                clearEvent(fds[i].fd);
            }
        }
    }
    retireReaders(reader, retiring);
}

// Ends the capture thread, if any. Caller's thread, `control` held. Bounded: the capture thread
// waits for its readers no longer than kReaderQuitLimit.
void stopCapture(WaveInDevice& device) {
    if (!device.capture.joinable()) {
        return;
    }
    signalEvent(device.stopEvent);
    device.capture.join();
    clearEvent(device.stopEvent);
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
        device->channels = format->nChannels;
        device->rateHz = format->nSamplesPerSec;
        device->frameBytes = format->nBlockAlign;
        const MMRESULT opened = openCaptureDevice(device->channels, device->rateHz, device->stream);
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
        if (header->lpData == nullptr || header->dwBufferLength < device.frameBytes) {
            return MMSYSERR_INVALPARAM;
        }
        // Marked queued before the capture thread can reach it, so that its WHDR_DONE cannot be
        // overwritten by this store.
        header->dwBytesRecorded = 0;
        storeFlags(header, (flags & ~(WHDR_DONE | WHDR_INPUT_LOST)) | WHDR_INQUEUE);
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
        // After a reset the stream went with its reader: recording again takes a new one.
        if (device.stream == nullptr &&
            openCaptureDevice(device.channels, device.rateHz, device.stream) != MMSYSERR_NOERROR) {
            device.stream.reset();
            return MMSYSERR_ERROR;
        }
        if (device.stream->start() < 0) {
            device.stream->stop();
            return MMSYSERR_ERROR;
        }
        Reader reader;
        if (!startReader(reader, device.stream, device.channels, device.rateHz)) {
            // The stream may have gone with the thread that could not be made; a later start
            // opens another.
            if (device.stream != nullptr) {
                device.stream->stop();
            }
            return MMSYSERR_NOMEM;
        }
        try {
            device.capture = std::thread(captureLoop, std::ref(device), std::move(reader));
        } catch (const std::system_error&) {
            retireReader(reader);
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
        WAVEHDR* silenced = nullptr;
        {
            // Nobody competes now the thread is joined; taken because the queue is only ever used
            // under it.
            std::lock_guard lock(device.queueMutex);
            returned.swap(device.queue);
            std::swap(silenced, device.silenced);
        }
        for (WAVEHDR* header : returned) {
            const DWORD lost = header == silenced ? WHDR_INPUT_LOST : 0;
            storeFlags(header, (loadFlags(header) & ~WHDR_INQUEUE) | WHDR_DONE | lost);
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
        // Only a stream that never recorded is still here; one that did was closed by its reader.
        device.stream.reset();
        notify(device, MM_WIM_CLOSE, 0);
        return MMSYSERR_NOERROR;
    });
}

}  // namespace platform

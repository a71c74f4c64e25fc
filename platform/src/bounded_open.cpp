// SPDX-License-Identifier: MIT
#include "bounded_open.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "capture_opener.h"
#include "capture_timing.h"
#include "library_pinning.h"
#include "platform/wave_input.h"
#include "reader_lifecycle.h"
#include "thread_name.h"

namespace platform {

namespace {

// What an open is for: a caller may only take a stream opened for exactly what it asks.
struct OpenRequest {
    unsigned channels = 0;
    unsigned rateHz = 0;
    WaveInputChoice input;
    std::uint64_t openerGeneration = 0;

    friend bool operator==(const OpenRequest&, const OpenRequest&) = default;
};

// One open and what it gave, shared by the opening thread and its callers; it outlives whichever
// of them ends first. Guarded by LateOpens::mutex.
struct PendingOpen {
    PendingOpen(OpenRequest r, capture_timing::TimePoint at) : request(std::move(r)), started(at) {}

    const OpenRequest request;
    const capture_timing::TimePoint started;
    std::condition_variable changed;
    bool finished = false;
    bool leftBehind = false;  // its first caller stopped waiting; the thread is detached
    bool dropped = false;     // nobody will take its result any more
    MMRESULT result = MMSYSERR_ERROR;
    std::unique_ptr<CaptureDevice> stream;  // moved out by the caller that takes it
};

// The open left behind most recently, still under way or done and kept for its caller's next try.
struct LateOpens {
    std::mutex mutex;
    std::shared_ptr<PendingOpen> waiting;
};

LateOpens& lateOpens() {
    static LateOpens late;
    return late;
}

// Under LateOpens::mutex.
void drop(PendingOpen& pending) {
    pending.dropped = true;
    pending.changed.notify_all();
}

void open(const std::shared_ptr<PendingOpen>& pending) {
    nameThisThread("wavein-open");
    std::unique_ptr<CaptureDevice> stream;
    const MMRESULT result =
        openCaptureDevice(pending->request.channels, pending->request.rateHz, stream);
    LateOpens& late = lateOpens();
    std::unique_lock lock(late.mutex);
    pending->result = result;
    pending->stream = std::move(stream);
    pending->finished = true;
    pending->changed.notify_all();
    if (!pending->leftBehind) {
        return;  // its caller is waiting, takes the result and joins this thread
    }
    // A failure is not kept: a later try had better ask again than hear this one's answer.
    if (result == MMSYSERR_NOERROR) {
        pending->changed.wait_for(lock, capture_timing::kLateOpenKept, [&pending] {
            return pending->stream == nullptr || pending->dropped;
        });
    }
    if (late.waiting == pending) {
        late.waiting.reset();
    }
    stream = std::move(pending->stream);
    lock.unlock();
    // What nobody took goes, and the thread counts itself back.
    stream.reset();
    readerReturned();
}

}  // namespace

MMRESULT openWithinLimit(unsigned channels, unsigned rateHz, std::unique_ptr<CaptureDevice>& out) {
    OpenRequest request;
    std::shared_ptr<PendingOpen> pending;
    std::thread thread;
    LateOpens& late = lateOpens();
    std::unique_lock lock(late.mutex, std::defer_lock);
    try {
        request = {channels, rateHz, CurrentWaveInput(), captureOpenerGeneration()};
        lock.lock();
        if (const std::shared_ptr<PendingOpen> left = late.waiting; left != nullptr) {
            if (left->request == request && left->finished) {
                // What the caller asked for last time, there now: the thread, waiting for just
                // this, ends by itself.
                late.waiting.reset();
                out = std::move(left->stream);
                left->changed.notify_all();
                return left->result;
            }
            const bool stillAwaited =
                left->request == request &&
                capture_timing::Clock::now() - left->started < capture_timing::kLateOpenKept;
            if (stillAwaited || strandedReaderCount() >= capture_timing::kMaxStrandedReaders) {
                // Not again while one is under way: a stalled server would hold a caller each
                // time. An open given up on comes back on its own, or never.
                return MMSYSERR_BADDEVICEID;
            }
            drop(*left);
            late.waiting.reset();
        }
        if (strandedReaderCount() >= capture_timing::kMaxStrandedReaders) {
            return MMSYSERR_BADDEVICEID;
        }
        pending = std::make_shared<PendingOpen>(request, capture_timing::Clock::now());
        thread = std::thread(open, pending);
    } catch (const std::bad_alloc&) {
        return MMSYSERR_NOMEM;
    } catch (const std::system_error&) {
        return MMSYSERR_NOMEM;
    }
    if (!pending->changed.wait_for(lock, std::chrono::milliseconds(kOpenWaitLimitMs),
                                   [&pending] { return pending->finished; })) {
        // Counted under the lock that the thread takes to see that it was left.
        pending->leftBehind = true;
        readerLeftBehind();
        keepThisLibraryLoaded();
        thread.detach();
        late.waiting = std::move(pending);
        return MMSYSERR_BADDEVICEID;
    }
    out = std::move(pending->stream);
    const MMRESULT result = pending->result;
    lock.unlock();
    thread.join();
    return result;
}

}  // namespace platform

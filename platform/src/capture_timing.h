// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>

// The wave input's rules of time: when an input counts as lost, how silence stands in for it, how
// often it is opened again, how long a reader is given to quit and how many may be left behind.
// Every rule takes the time as an argument (the capture thread passes its steady clock), holds
// nothing else and never blocks, so each can be checked at chosen instants without a clock.
namespace platform::capture_timing {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using std::chrono::milliseconds;

// A running stream that delivers nothing for this long is lost: a sound server that went away
// may leave the stream silent rather than failed. Periods are 40 ms, so this is some 17 missed
// ones, and short enough that silence takes over within a second.
inline constexpr milliseconds kStallLimit{700};
// A stream just started, or started again after an overrun, may take longer for its first
// audio: a sound server whose sink was idle renders in large blocks until the new recording
// makes it switch (about 1.5 s seen).
inline constexpr milliseconds kFirstAudioLimit{3000};
// While the input is lost, how often it is opened again.
inline constexpr milliseconds kReopenInterval{1000};
// How long a stop waits for a reader to leave ALSA before it leaves the reader behind.
inline constexpr milliseconds kReaderQuitLimit{500};
// With no buffer queued, silence is still counted off at this tick while the input is lost.
inline constexpr milliseconds kSilenceTick{40};
// Readers left behind inside ALSA and not yet returned, in the whole process. While this many are
// out, no further reopen is tried, so that a sound system that swallows every thread cannot make
// them pile up.
inline constexpr int kMaxStrandedReaders = 2;
// An open its caller stopped waiting for is awaited this long by the caller's next tries, and
// once it has answered keeps what it opened this long for the next try: a sound server slower to
// answer than a caller may wait, as on a loaded machine, is then still recorded from. Callers try
// again about once a second.
inline constexpr milliseconds kLateOpenKept{3000};

// Whether the input behind one reader still delivers.
class InputWatch {
  public:
    // For a reader that started its stream, or began to open one, at `started`.
    explicit InputWatch(TimePoint started) : started_(started) {}

    // Audio from the reader was taken at `now`.
    void audioArrived(TimePoint now) {
        delivered_ = true;
        lastAudio_ = now;
    }

    // The stream was started again after an overrun or a suspend at `now`: it is allowed its
    // first-audio time once more, whatever came before.
    void streamRestarted(TimePoint now) {
        started_ = now;
        delivered_ = false;
    }

    // Audio has come since the stream (re)started.
    bool delivered() const { return delivered_; }

    // From when on the input counts as lost unless more audio comes first.
    TimePoint lostAt() const {
        return delivered_ ? lastAudio_ + kStallLimit : started_ + kFirstAudioLimit;
    }

    bool lost(TimePoint now) const { return now >= lostAt(); }

  private:
    TimePoint started_;
    TimePoint lastAudio_{};
    bool delivered_ = false;
};

// Silence standing in for a lost input, counted off in frames at the real-time pace of the
// recording from the moment of the loss, so that the buffers come back as often as with sound.
class SilencePacer {
  public:
    // `rateHz` > 0: the recording's frames per second.
    SilencePacer(TimePoint origin, unsigned rateHz) : origin_(origin), rateHz_(rateHz) {}

    // The frames of silence due by `now` that were not taken before; they count as taken.
    std::uint64_t take(TimePoint now) {
        const std::uint64_t due = dueBy(now);
        const std::uint64_t frames = due > taken_ ? due - taken_ : 0;
        taken_ = std::max(taken_, due);
        return frames;
    }

    // How long from `now` until the front buffer, which lacks `missingFrames` frames, is full of
    // silence: 0 when that much is due already, otherwise rounded up to the next millisecond, so
    // that waking then finds it full. With no buffer queued (nullopt), a tick.
    milliseconds untilFilled(std::optional<std::uint64_t> missingFrames, TimePoint now) const {
        if (!missingFrames || rateHz_ == 0) {
            return kSilenceTick;
        }
        const std::uint64_t fullAt = taken_ + *missingFrames;
        const std::uint64_t due = dueBy(now);
        if (fullAt <= due) {
            return milliseconds{0};
        }
        const std::uint64_t ms = ((fullAt - due) * 1000 + rateHz_ - 1) / rateHz_;
        return milliseconds{static_cast<milliseconds::rep>(ms)};
    }

  private:
    std::uint64_t dueBy(TimePoint now) const {
        if (now <= origin_) {
            return 0;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - origin_);
        return static_cast<std::uint64_t>(elapsed.count()) * rateHz_ / 1'000'000u;
    }

    TimePoint origin_;
    unsigned rateHz_;
    std::uint64_t taken_ = 0;
};

// When a lost input is opened again: a reopen interval after the loss, then a reopen interval
// after each attempt. One attempt at a time: never while the previous reader is still being
// retired. While kMaxStrandedReaders readers are left behind, an attempt that falls due is skipped
// and the next one comes a reopen interval later.
class ReopenSchedule {
  public:
    enum class Step { kWait, kOpen, kSkip };

    // The input was lost at `now`.
    void inputLost(TimePoint now) { next_ = now + kReopenInterval; }

    // Asked while no reader runs: what to do at `now`. kOpen and kSkip count as the attempt.
    Step step(TimePoint now, bool previousReaderSettled, int strandedReaders) {
        if (now < next_ || !previousReaderSettled) {
            return Step::kWait;
        }
        next_ = now + kReopenInterval;
        return strandedReaders < kMaxStrandedReaders ? Step::kOpen : Step::kSkip;
    }

    // When the next attempt falls due.
    TimePoint next() const { return next_; }

  private:
    TimePoint next_{};
};

// When a reader should look for the audio that completes a buffer. A stream hands audio over in
// blocks, each some time after the instant, on the stream's own clock (its position divided by its
// rate), at which the block's last frame was recorded: the delivery lag. Sound servers deliver in
// steady blocks (10 ms with a desktop's music playing) with a steady lag, so from what the reader
// finds whenever it looks, the instant the block that completes a buffer arrives can be foreseen,
// and the reader wakes once per buffer, as that block lands, instead of at every block (too many
// wake-ups) or at fixed periods (a complete buffer waits for the next period).
//
// Positions count the frames the stream has delivered since the clock was made; a stream that
// starts again (after an overrun or a suspend) needs a new clock.
class DeliveryClock {
  public:
    // For a stream started at `started` (any instant before its first audio) at `rateHz` > 0,
    // that wakes its reader once `readableAfter` frames have come since the last read (0: not
    // known).
    DeliveryClock(TimePoint started, unsigned rateHz, std::uint64_t readableAfter)
        : origin_(started), rateHz_(rateHz), readableAfter_(readableAfter) {}

    // When to look for the stream to hold `wanted` frames in all, for a reader that has read
    // `readTo` frames: as the block that completes them should land, plus kLookMargin; after
    // looks that came too early, not before a retry interval after the last. Nothing before the
    // first block has been seen, nor when the stream itself wakes the reader with that block
    // (when `wanted` is no earlier than the frames it gathers before it does).
    std::optional<TimePoint> lookAt(std::uint64_t wanted, std::uint64_t readTo) const {
        if (!lagKnown_ || (readableAfter_ != 0 && wanted >= readTo + readableAfter_)) {
            return std::nullopt;
        }
        const TimePoint landing = instantOf(blockEnd(wanted)) + lag_ + kLookMargin;
        return earlyLooks_ > 0 && retryFor_ == wanted ? std::max(retryAt_, landing) : landing;
    }

    // The reader was woken by the stream at `now`, holding `position` frames: a block has just
    // landed, so this lag is the stream's (a reader that was busy sees a larger one, corrected by
    // its later looks).
    void woken(TimePoint now, std::uint64_t position) {
        seen(position);
        lag_ = now - instantOf(position);
        lagKnown_ = true;
        earlyLooks_ = 0;
    }

    // A look at `now` found `position` frames in all, at least the ones wanted.
    void foundEnough(TimePoint now, std::uint64_t position) {
        seen(position);
        const Clock::duration upperBound = now - instantOf(position);
        // After early looks the lag is known only to lie between the last early look and this
        // one; the later bound makes the next look come after its block, not before it again.
        lag_ = earlyLooks_ > 0 || !lagKnown_ ? upperBound : std::min(lag_, upperBound);
        lagKnown_ = true;
        earlyLooks_ = 0;
    }

    // A look at `now` found only `position` frames, fewer than the `wanted` ones: the block that
    // completes them has not landed. The next look comes a retry interval later; the interval
    // doubles with each early look in a row, from kFirstRetry up to the time those frames take.
    void foundTooFew(TimePoint now, std::uint64_t position, std::uint64_t wanted) {
        seen(position);
        lookedInVainSinceSeen_ = true;
        if (earlyLooks_ > 0 && retryFor_ != wanted) {
            earlyLooks_ = 0;
        }
        const Clock::duration missing = instantOf(wanted) - instantOf(position);
        const Clock::duration doubled =
            kFirstRetry * (1 << std::min(earlyLooks_, kMaxRetryDoublings));
        retryAt_ = now + std::max<Clock::duration>(kFirstRetry, std::min(doubled, missing));
        retryFor_ = wanted;
        ++earlyLooks_;
    }

    // The size of the blocks the stream delivers in, as far as known: the smallest of the last
    // kStepsKept steps between the positions seen that were single blocks; 0 while none was.
    std::uint64_t blockFrames() const {
        std::uint64_t smallest = 0;
        for (const Step& step : steps_) {
            if (step.single && (smallest == 0 || step.frames < smallest)) {
                smallest = step.frames;
            }
        }
        return smallest;
    }

    // Added to the foreseen landing of a block before looking, against the jitter of wake-ups.
    static constexpr std::chrono::microseconds kLookMargin{500};
    static constexpr std::chrono::microseconds kFirstRetry{1000};
    static constexpr int kMaxRetryDoublings = 4;
    // Servers deliver blocks of slightly varying size (a resampler's, or a sink whose block is no
    // whole number of the stream's frames), so the size is the smallest recent step, not a common
    // divisor of all: one early look shows a block that a step of several blocks hides, and
    // later steps forget a size the server no longer uses.
    static constexpr std::size_t kStepsKept = 8;

  private:
    // In whole seconds and the rest, so that no product overflows however long a stream runs.
    TimePoint instantOf(std::uint64_t position) const {
        const std::chrono::seconds whole(static_cast<std::int64_t>(position / rateHz_));
        const std::chrono::nanoseconds rest(
            static_cast<std::int64_t>(position % rateHz_ * 1'000'000'000ull / rateHz_));
        return origin_ + std::chrono::duration_cast<Clock::duration>(whole + rest);
    }

    // Blocks land whole, so every position seen ends one; a wanted position inside a block
    // arrives with the end of that block. While no single block has been seen (a reader woken
    // once a buffer sees only runs of them, and rounding to a run could skip the block that
    // completes `wanted`), the look comes at `wanted` itself: early rather than late.
    std::uint64_t blockEnd(std::uint64_t wanted) const {
        const std::uint64_t block = blockFrames();
        if (block == 0 || wanted <= lastSeen_) {
            return wanted;
        }
        return lastSeen_ + (wanted - lastSeen_ + block - 1) / block * block;
    }

    // A step is a single block for sure when it is smaller than what the stream gathers before
    // it wakes the reader, and as good as sure when a look in between found nothing new.
    void seen(std::uint64_t position) {
        if (position > lastSeen_) {
            const std::uint64_t step = position - lastSeen_;
            const bool single =
                (readableAfter_ != 0 && step < readableAfter_) || lookedInVainSinceSeen_;
            steps_[nextStep_] = Step{step, single};
            nextStep_ = (nextStep_ + 1) % kStepsKept;
            lastSeen_ = position;
            lookedInVainSinceSeen_ = false;
        }
    }

    TimePoint origin_;
    unsigned rateHz_;
    std::uint64_t readableAfter_;
    bool lagKnown_ = false;
    Clock::duration lag_{};
    int earlyLooks_ = 0;  // early looks in a row, for the position retryFor_
    std::uint64_t retryFor_ = 0;
    TimePoint retryAt_{};         // the next look after an early one
    std::uint64_t lastSeen_ = 0;  // the furthest position seen
    struct Step {
        std::uint64_t frames = 0;  // 0 where none was seen yet
        bool single = false;
    };
    std::array<Step, kStepsKept> steps_{};
    std::size_t nextStep_ = 0;
    bool lookedInVainSinceSeen_ = false;
};

// A reader asked to quit at `askedAt` is waited for until this instant, and left behind from then
// on if it has not ended.
inline TimePoint quitDeadline(TimePoint askedAt) {
    return askedAt + kReaderQuitLimit;
}

inline bool leaveBehind(TimePoint now, TimePoint deadline) {
    return now >= deadline;
}

// The capture thread's poll timeout: until the earliest instant it has to act at, rounded up to
// whole milliseconds so that it never wakes before that instant; 0 for an instant already passed,
// -1 (wait for an event alone) when there is none.
class NextWakeUp {
  public:
    explicit NextWakeUp(TimePoint now) : now_(now) {}

    void at(TimePoint when) {
        const milliseconds wait =
            std::max(std::chrono::ceil<milliseconds>(when - now_), milliseconds{0});
        timeout_ = timeout_ ? std::min(*timeout_, wait) : wait;
    }
    void after(milliseconds delay) { at(now_ + delay); }

    int pollTimeoutMs() const {
        if (!timeout_) {
            return -1;
        }
        return static_cast<int>(std::min<milliseconds::rep>(timeout_->count(), INT_MAX));
    }

  private:
    TimePoint now_;
    std::optional<milliseconds> timeout_;
};

}  // namespace platform::capture_timing

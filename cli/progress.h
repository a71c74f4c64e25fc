// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>

#include <cstdio>

namespace cli {

// How far the analysis is, on one line of stderr that is rewritten in place. Only where a person
// watches: stderr a terminal, stdout not (CSV on the same screen would break the line up), and a
// file long enough to take a while.
class Progress {
  public:
    // Shorter files are done before anyone would wonder how far along the tool is.
    static constexpr double kMinSeconds = 5.0;

    Progress(long totalBuffers, double seconds)
        : totalBuffers_(totalBuffers),
          seconds_(seconds),
          enabled_(totalBuffers > 0 && seconds > kMinSeconds && ::isatty(STDERR_FILENO) == 1 &&
                   ::isatty(STDOUT_FILENO) == 0) {}

    // After `done` buffers; redraws only when the whole percentage changes.
    void update(long done) {
        if (!enabled_) {
            return;
        }
        const long percent = done * 100 / totalBuffers_;
        if (percent == shownPercent_) {
            return;
        }
        shownPercent_ = percent;
        std::fprintf(stderr, "\ranalyser-levels: %3ld %% of %.1f s", percent, seconds_);
        std::fflush(stderr);
    }

    // Removes the line, so that what follows on stderr starts on a clean one.
    void clear() {
        if (shownPercent_ >= 0) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            shownPercent_ = -1;
        }
    }

  private:
    long totalBuffers_;
    double seconds_;
    bool enabled_;
    long shownPercent_ = -1;
};

}  // namespace cli

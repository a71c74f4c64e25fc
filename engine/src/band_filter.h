#pragma once

#include <cstdint>
#include <memory>

namespace pegelwerk {

// One second-order recursive filter (direct form I) after the RBJ Audio EQ Cookbook. a0…a4 are
// the cookbook's b0/d0, b1/d0, b2/d0, d1/d0, d2/d0; x1, x2, y1, y2 the input and output history.
struct BandFilter {
    double a0;
    double a1;
    double a2;
    double a3;
    double a4;
    double x1;
    double x2;
    double y1;
    double y2;
};

enum class FilterType : std::int32_t {
    LowPass = 0,
    HighPass = 1,
    BandPass = 2,  // peak gain 0 dB
    Notch = 3,
    PeakingEq = 4,
    LowShelf = 5,
    HighShelf = 6,
};

struct BandFilterDeleter {
    void operator()(BandFilter* filter) const { delete filter; }
};
using BandFilterPtr = std::unique_ptr<BandFilter, BandFilterDeleter>;

// A new filter with zero history; none for a type outside 0…6 or when memory runs out.
// `frequency` and `sampleRate` in hertz, `bandwidth` in octaves, `gainDb` in decibels (used only by
// the peaking and shelving types). Allocates; never throws.
BandFilterPtr CreateBandFilter(std::int32_t type, double gainDb, double frequency,
                               double sampleRate, double bandwidth);

// One filter step, evaluated left to right exactly as written so that every implementation of
// the bank rounds alike. Kept inline: the analyser runs it 31 times per stereo frame.
inline double StepBandFilter(BandFilter& f, double x) {
    const double y = f.a0 * x + f.a1 * f.x1 + f.a2 * f.x2 - f.a3 * f.y1 - f.a4 * f.y2;
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    return y;
}

// Feeds one sample through `filter`, updating its history; returns the output.
double RunBandFilter(double x, BandFilter& filter);

}  // namespace pegelwerk

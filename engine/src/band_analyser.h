#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "band_filter.h"

namespace pegelwerk {

inline constexpr int kBandCount = 31;

// Third-octave centre frequencies in hertz, band 0 first.
inline constexpr std::array<double, kBandCount> BandCentres = {
    20.0,   25.0,   31.5,   40.0,   50.0,   63.0,   80.0,    100.0,   125.0,   160.0,   200.0,
    250.0,  315.0,  400.0,  500.0,  630.0,  800.0,  1000.0,  1250.0,  1600.0,  2000.0,  2500.0,
    3150.0, 4000.0, 5000.0, 6300.0, 8000.0, 10000.0, 12500.0, 16000.0, 20000.0};

inline constexpr double kBandwidthOctaves = 0.2;

// Level slots: bands 0…30, a spare that nothing touches, then the channel peaks.
inline constexpr int kLevelSlots = 34;
inline constexpr int kSpareSlot = 31;
inline constexpr int kRightSlot = 32;
inline constexpr int kLeftSlot = 33;

// Linear peak amplitudes in sample units; band levels carry a factor of 4.
using LevelTable = std::array<std::int32_t, kLevelSlots>;

// One buffer: 1,764 stereo frames of 16-bit little-endian PCM, left sample first (40 ms at 44.1 kHz).
inline constexpr std::size_t kFramesPerBuffer = 1764;
inline constexpr std::size_t kBytesPerFrame = 4;
inline constexpr std::size_t kBufferBytes = kFramesPerBuffer * kBytesPerFrame;
using SampleBuffer = std::span<const std::byte, kBufferBytes>;

// The 31 band-pass filters, one per entry of BandCentres.
struct FilterBank {
    std::array<BandFilterPtr, kBandCount> filters;

    bool complete() const;
};

// Fills `bank` with fresh 0.2-octave band-pass filters at `sampleRateHz`, replacing what it held.
// Returns false, leaving the bank empty, when a record cannot be allocated. Allocates.
bool BuildFilterBank(FilterBank& bank, std::int32_t sampleRateHz);

// The level a filter output contributes: |y truncated toward zero| × 4. Defined for every double:
// NaN gives 0, and a magnitude beyond what a 32-bit slot holds saturates at INT32_MAX.
inline std::int32_t BandLevel(double y) {
    if (y != y) {
        return 0;
    }
    const double magnitude = y < 0.0 ? -y : y;
    // 536870912 × 4 = 2^31 no longer fits; every smaller truncated magnitude does.
    if (magnitude >= 536870912.0) {
        return INT32_MAX;
    }
    return static_cast<std::int32_t>(magnitude) * 4;
}

// Runs the mono mix of every frame through the bank and raises `levels` to the peaks found; levels
// never fall here. Skips the bands when the bank is incomplete. No allocation, lock or I/O: runs
// on the user-interface thread for every recorded buffer.
void ProcessBuffer(FilterBank& bank, LevelTable& levels, SampleBuffer buffer);

}  // namespace pegelwerk

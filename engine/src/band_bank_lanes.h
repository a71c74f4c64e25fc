// SPDX-License-Identifier: MIT
#pragma once

// The filter bank laid out band by band in columns, as the vector forms of ProcessBuffer step it,
// and the entry points of those forms. Internal to the analysis core.

#include <cstddef>
#include <cstdint>

namespace pegelwerk::banklanes {

// 31 bands rounded up to whole 512-bit registers. The spare lane holds zero coefficients and zero
// history, so it stays at zero for every input and nothing reads it back.
inline constexpr std::size_t kLaneCount = 32;

// One value per band in each row: the coefficients and histories of BandFilter, and the largest
// output magnitude seen in the buffer (outputs that are NaN are passed over: their level is 0,
// which never raises a slot).
struct alignas(64) BankLanes {
    double a0[kLaneCount];
    double a1[kLaneCount];
    double a2[kLaneCount];
    double a3[kLaneCount];
    double a4[kLaneCount];
    double x1[kLaneCount];
    double x2[kLaneCount];
    double y1[kLaneCount];
    double y2[kLaneCount];
    double peak[kLaneCount];
};

// Largest |sample| per channel over the buffer, in sample units.
struct ChannelPeaks {
    std::int32_t left;
    std::int32_t right;
};

// One buffer of `frames` stereo 16-bit frames (`bytes`, left sample first) through every lane:
// histories run on, `peak` rises to the largest |output| of the buffer, `channels` receives the
// channel peaks. `mix` is room for `frames` doubles, the mono mix, that the caller keeps (on its
// stack). With `withBands` false only the channel peaks are computed. `frames` is at least 2.
// No allocation. Each function may only run on a processor that has its instruction set.
void runBaseline(BankLanes& lanes, const std::byte* bytes, double* mix, std::size_t frames,
                 bool withBands, ChannelPeaks& channels);
void runAvx2(BankLanes& lanes, const std::byte* bytes, double* mix, std::size_t frames,
             bool withBands, ChannelPeaks& channels);
void runAvx512(BankLanes& lanes, const std::byte* bytes, double* mix, std::size_t frames,
               bool withBands, ChannelPeaks& channels);

}  // namespace pegelwerk::banklanes

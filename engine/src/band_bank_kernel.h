// SPDX-License-Identifier: MIT
#pragma once

// The vector form of the filter bank, written once and compiled once per instruction set: each of
// band_bank_baseline.cpp, band_bank_avx2.cpp and band_bank_avx512.cpp includes this header under
// its own compiler flags. Everything here has internal linkage on purpose: were these functions
// inline with external linkage, the linker could keep the AVX-512 copy for every caller, and an
// older processor would stop on its first instruction. For the same reason nothing from the
// standard library's templates is used here.
//
// Exactness. Per band and frame the vector form performs the very operations of RunBandFilter:
// y = ((((a0·x + a1·x1) + a2·x2) − a3·y1) − a4·y2), each rounded once (the targets build with
// -ffp-contract=off, so no multiply-add is fused), in lanes that never mix. The one change is in
// the levels: BandLevel depends on |y| only and never falls as |y| grows, and a NaN output gives 0,
// which never raises a slot. So the largest level of a buffer is BandLevel of the largest non-NaN
// |y|, and the inner loop keeps only that magnitude. The maximum instruction returns its second
// operand when either is NaN, which passes NaN outputs over.
//
// Subnormal numbers. They arise only from the output histories: after silence or DC the band-pass
// outputs decay towards zero, and many settle in a tiny limit cycle that never ends; inputs are
// whole sample values and the coefficients are normal. Flushing them to zero would change the
// histories, so they are computed as they are. The vector units of the development machine (AMD
// Zen 5) take them at full speed, where the scalar unit of the literal form slows threefold;
// analyser_bench's silence_after_sound shows what another processor does.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "band_bank_lanes.h"

namespace pegelwerk::banklanes {
namespace {

template <class V>
constexpr std::size_t kWidth = sizeof(V) / sizeof(double);

template <class V>
V load(const double* from) {
    V v;
    __builtin_memcpy(&v, from, sizeof v);
    return v;
}

template <class V>
void store(double* to, V v) {
    __builtin_memcpy(to, &v, sizeof v);
}

template <class V>
V broadcast(double value) {
    if constexpr (kWidth<V> == 8) {
        return _mm512_set1_pd(value);
    } else if constexpr (kWidth<V> == 4) {
        return _mm256_set1_pd(value);
    } else {
        return _mm_set1_pd(value);
    }
}

// |v|: the sign bit cleared, NaN stays NaN.
template <class V>
V magnitude(V v) {
    constexpr long long kAllButSign = 0x7FFF'FFFF'FFFF'FFFF;
    if constexpr (kWidth<V> == 8) {
        // AVX-512F alone has the and only for integers.
        return _mm512_castsi512_pd(
            _mm512_and_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(kAllButSign)));
    } else if constexpr (kWidth<V> == 4) {
        return _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_set1_epi64x(kAllButSign)));
    } else {
        return _mm_and_pd(v, _mm_castsi128_pd(_mm_set1_epi64x(kAllButSign)));
    }
}

// `peak` raised to `candidate`; a NaN candidate leaves `peak` as it was.
template <class V>
V raisePeak(V candidate, V peak) {
    if constexpr (kWidth<V> == 8) {
        // The zero-masking form with every lane selected: the plain one starts from an
        // "undefined" register that GCC 12 reports as used uninitialised.
        return _mm512_maskz_max_pd(static_cast<__mmask8>(0xFF), candidate, peak);
    } else if constexpr (kWidth<V> == 4) {
        return _mm256_max_pd(candidate, peak);
    } else {
        return _mm_max_pd(candidate, peak);
    }
}

// Lanes [firstLane, firstLane + kGroups·width) through all frames. kGroups registers of bands
// advance side by side, so that their dependency chains overlap.
template <class V, std::size_t kGroups>
void runLanes(BankLanes& lanes, std::size_t firstLane, const double* mix, std::size_t frames) {
    constexpr std::size_t w = kWidth<V>;
    V a0[kGroups], a1[kGroups], a2[kGroups], a3[kGroups], a4[kGroups];
    V x1[kGroups], x2[kGroups], y1[kGroups], y2[kGroups], peak[kGroups];
#pragma GCC unroll 16
    for (std::size_t g = 0; g < kGroups; ++g) {
        const std::size_t lane = firstLane + g * w;
        a0[g] = load<V>(lanes.a0 + lane);
        a1[g] = load<V>(lanes.a1 + lane);
        a2[g] = load<V>(lanes.a2 + lane);
        a3[g] = load<V>(lanes.a3 + lane);
        a4[g] = load<V>(lanes.a4 + lane);
        x1[g] = load<V>(lanes.x1 + lane);
        x2[g] = load<V>(lanes.x2 + lane);
        y1[g] = load<V>(lanes.y1 + lane);
        y2[g] = load<V>(lanes.y2 + lane);
        peak[g] = load<V>(lanes.peak + lane);
    }

    const auto step = [&](std::size_t g, V x, V xm1, V xm2) {
        const V y = a0[g] * x + a1[g] * xm1 + a2[g] * xm2 - a3[g] * y1[g] - a4[g] * y2[g];
        y2[g] = y1[g];
        y1[g] = y;
        peak[g] = raisePeak(magnitude(y), peak[g]);
    };

    // The first two frames still see each band's own input history; from the third on, every
    // band's history is the same two mixed samples.
    const V first = broadcast<V>(mix[0]);
    const V second = broadcast<V>(mix[1]);
#pragma GCC unroll 16
    for (std::size_t g = 0; g < kGroups; ++g) {
        step(g, first, x1[g], x2[g]);
        step(g, second, first, x1[g]);
    }
    V xm2 = first;
    V xm1 = second;
    for (std::size_t n = 2; n < frames; ++n) {
        const V x = broadcast<V>(mix[n]);
#pragma GCC unroll 16
        for (std::size_t g = 0; g < kGroups; ++g) {
            step(g, x, xm1, xm2);
        }
        xm2 = xm1;
        xm1 = x;
    }

#pragma GCC unroll 16
    for (std::size_t g = 0; g < kGroups; ++g) {
        const std::size_t lane = firstLane + g * w;
        store(lanes.x1 + lane, xm1);
        store(lanes.x2 + lane, xm2);
        store(lanes.y1 + lane, y1[g]);
        store(lanes.y2 + lane, y2[g]);
        store(lanes.peak + lane, peak[g]);
    }
}

// The mono mix (L + R) / 2, truncated toward zero as integers, and the channel peaks, eight
// frames a turn in GCC's generic vectors, which each unit's flags lower to its own instructions.
void mixFrames(const std::byte* bytes, double* mix, std::size_t frames, ChannelPeaks& channels) {
    typedef std::int32_t Words __attribute__((vector_size(32)));
    typedef double Mixed __attribute__((vector_size(64)));
    constexpr std::size_t kStep = sizeof(Words) / sizeof(std::int32_t);
    Words leftPeaks = {};
    Words rightPeaks = {};
    std::size_t n = 0;
    for (; n + kStep <= frames; n += kStep) {
        // One word a frame: the left sample in the low half (little-endian), the right above it.
        Words words;
        __builtin_memcpy(&words, bytes + 4 * n, sizeof words);
        const Words left = (words << 16) >> 16;
        const Words right = words >> 16;
        const Mixed mono = __builtin_convertvector((left + right) / 2, Mixed);
        __builtin_memcpy(mix + n, &mono, sizeof mono);
        const Words leftMagnitude = left < 0 ? -left : left;
        const Words rightMagnitude = right < 0 ? -right : right;
        leftPeaks = leftMagnitude > leftPeaks ? leftMagnitude : leftPeaks;
        rightPeaks = rightMagnitude > rightPeaks ? rightMagnitude : rightPeaks;
    }
    std::int32_t leftPeak = 0;
    std::int32_t rightPeak = 0;
    for (std::size_t lane = 0; lane < kStep; ++lane) {
        leftPeak = leftPeaks[lane] > leftPeak ? leftPeaks[lane] : leftPeak;
        rightPeak = rightPeaks[lane] > rightPeak ? rightPeaks[lane] : rightPeak;
    }
    for (; n < frames; ++n) {
        std::int16_t pair[2];
        __builtin_memcpy(pair, bytes + 4 * n, sizeof pair);
        const std::int32_t left = pair[0];
        const std::int32_t right = pair[1];
        mix[n] = static_cast<double>((left + right) / 2);
        const std::int32_t leftMagnitude = left < 0 ? -left : left;
        const std::int32_t rightMagnitude = right < 0 ? -right : right;
        leftPeak = leftMagnitude > leftPeak ? leftMagnitude : leftPeak;
        rightPeak = rightMagnitude > rightPeak ? rightMagnitude : rightPeak;
    }
    channels = ChannelPeaks{leftPeak, rightPeak};
}

// The whole buffer in vectors V, kGroups registers of bands at a time.
template <class V, std::size_t kGroups>
void runBank(BankLanes& lanes, const std::byte* bytes, double* mix, std::size_t frames,
             bool withBands, ChannelPeaks& channels) {
    constexpr std::size_t kLanesPerPass = kGroups * kWidth<V>;
    static_assert(kLaneCount % kLanesPerPass == 0);
    mixFrames(bytes, mix, frames, channels);
    if (!withBands) {
        return;
    }
    for (std::size_t lane = 0; lane < kLaneCount; lane += kLanesPerPass) {
        runLanes<V, kGroups>(lanes, lane, mix, frames);
    }
}

}  // namespace
}  // namespace pegelwerk::banklanes

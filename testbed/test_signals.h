// SPDX-License-Identifier: MIT
#pragma once

// Stereo 16-bit test signals, generated on the spot with fixed seeds so that every run sees the
// same samples. Shared by the tests and the benchmarks.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace testsignals {

inline constexpr double kRateHz = 44100.0;

// Interleaved frames, left sample first.
struct Stereo {
    std::vector<std::int16_t> samples;

    std::size_t frames() const { return samples.size() / 2; }
    // The bytes of `count` frames from frame `first`, as a capture buffer holds them.
    std::vector<std::byte> bytes(std::size_t first, std::size_t count) const {
        std::vector<std::byte> out(count * 4);
        std::memcpy(out.data(), samples.data() + 2 * first, out.size());
        return out;
    }
};

inline std::int16_t toSample(double value) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

// A sine of `amplitude` sample units on the channels asked for.
inline Stereo sine(double frequencyHz, double amplitude, std::size_t frames, bool left = true,
                   bool right = true) {
    Stereo s;
    s.samples.resize(2 * frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const std::int16_t v = toSample(amplitude * std::sin(2.0 * std::numbers::pi * frequencyHz *
                                                             static_cast<double>(n) / kRateHz));
        s.samples[2 * n] = left ? v : 0;
        s.samples[2 * n + 1] = right ? v : 0;
    }
    return s;
}

// Something like music: a few tones with a slow vibrato plus noise, different on the two channels.
inline Stereo music(std::size_t frames, std::uint32_t seed = 7) {
    Stereo s;
    s.samples.resize(2 * frames);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1500.0);
    const double tones[] = {55.0, 220.0, 659.25, 1318.5, 5274.0};
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / kRateHz;
        double mix = 0.0;
        for (std::size_t k = 0; k < std::size(tones); ++k) {
            const double vibrato = 1.0 + 0.003 * std::sin(2.0 * std::numbers::pi * 5.0 * t);
            mix += 3000.0 / static_cast<double>(k + 1) *
                   std::sin(2.0 * std::numbers::pi * tones[k] * vibrato * t);
        }
        s.samples[2 * n] = toSample(mix + noise(random));
        s.samples[2 * n + 1] = toSample(0.7 * mix + noise(random));
    }
    return s;
}

// A sine swept exponentially from `fromHz` to `toHz`.
inline Stereo sweep(double fromHz, double toHz, double amplitude, std::size_t frames) {
    Stereo s;
    s.samples.resize(2 * frames);
    const double duration = static_cast<double>(frames) / kRateHz;
    const double k = std::log(toHz / fromHz);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / kRateHz;
        const double phase =
            2.0 * std::numbers::pi * fromHz * duration / k * (std::exp(t / duration * k) - 1.0);
        s.samples[2 * n] = s.samples[2 * n + 1] = toSample(amplitude * std::sin(phase));
    }
    return s;
}

inline Stereo silence(std::size_t frames) {
    Stereo s;
    s.samples.assign(2 * frames, 0);
    return s;
}

// Constant (DC) frames.
inline Stereo constant(std::int16_t left, std::int16_t right, std::size_t frames) {
    Stereo s;
    s.samples.resize(2 * frames);
    for (std::size_t n = 0; n < frames; ++n) {
        s.samples[2 * n] = left;
        s.samples[2 * n + 1] = right;
    }
    return s;
}

inline Stereo concat(const Stereo& a, const Stereo& b) {
    Stereo s = a;
    s.samples.insert(s.samples.end(), b.samples.begin(), b.samples.end());
    return s;
}

}  // namespace testsignals

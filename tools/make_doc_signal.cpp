// SPDX-License-Identifier: MIT
// make-doc-signal OUT.wav: the recording the README's example pictures are drawn from. An
// exponential sweep over the whole range of the bands, then speech-like bursts of filtered noise,
// louder on the left. Made from fixed numbers only, so that the pictures come out the same on
// every run.

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "test_signals.h"

namespace {

constexpr int kRateHz = 44100;
constexpr double kSeconds = 12.0;
constexpr double kSweepSeconds = 6.0;
constexpr double kSweepAmplitude = 12000.0;
constexpr double kSpeechStartSeconds = 6.5;
constexpr double kSpeechEndSeconds = 11.5;
constexpr double kSpeechPeak = 26000.0;
constexpr double kRightShare = 0.6;

// Three resonances per vowel, in hertz, roughly where a voice puts them.
constexpr std::array<std::array<double, 3>, 5> kVowelFormantsHz = {{
    {700.0, 1200.0, 2600.0},
    {300.0, 2300.0, 3000.0},
    {500.0, 1900.0, 2500.0},
    {300.0, 800.0, 2300.0},
    {500.0, 900.0, 2500.0},
}};
constexpr double kFormantBandwidthHz = 120.0;

// A two-pole resonator, peak gain about 1.
struct Resonator {
    double a1 = 0.0;
    double a2 = 0.0;
    double gain = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;

    Resonator(double centreHz, double bandwidthHz) {
        const double r = std::exp(-std::numbers::pi * bandwidthHz / kRateHz);
        a1 = -2.0 * r * std::cos(2.0 * std::numbers::pi * centreHz / kRateHz);
        a2 = r * r;
        gain = 1.0 - r;
    }
    double step(double x) {
        const double y = gain * x - a1 * y1 - a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Syllables of 120 to 300 ms with gaps of 60 to 200 ms, and a longer pause now and then: noise
// through the formants of a vowel chosen per syllable, under a raised-cosine envelope.
std::vector<double> speech(std::size_t frames) {
    std::vector<double> out(frames, 0.0);
    std::mt19937 random(20240611);
    // Raw 32-bit draws scaled by hand: the standard distributions may differ between libraries.
    const auto uniform = [&random](double low, double high) {
        return low + (high - low) * static_cast<double>(random()) / 4294967296.0;
    };
    auto at = static_cast<std::size_t>(kSpeechStartSeconds * kRateHz);
    const auto end = static_cast<std::size_t>(kSpeechEndSeconds * kRateHz);
    int syllable = 0;
    while (at < end) {
        const auto length = static_cast<std::size_t>(uniform(0.12, 0.30) * kRateHz);
        const auto& formants = kVowelFormantsHz[random() % kVowelFormantsHz.size()];
        std::array<Resonator, 3> voice = {Resonator(formants[0], kFormantBandwidthHz),
                                          Resonator(formants[1], kFormantBandwidthHz),
                                          Resonator(formants[2], kFormantBandwidthHz)};
        const double loudness = uniform(0.4, 1.0);
        for (std::size_t n = 0; n < length && at + n < end; ++n) {
            const double x = uniform(-1.0, 1.0);
            const double envelope =
                0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) /
                                     static_cast<double>(length));
            const double voiced =
                voice[0].step(x) + 0.6 * voice[1].step(x) + 0.3 * voice[2].step(x);
            out[at + n] = loudness * envelope * voiced;
        }
        at += length;
        at += static_cast<std::size_t>(
            (++syllable % 5 == 0 ? uniform(0.35, 0.6) : uniform(0.06, 0.2)) * kRateHz);
    }
    double peak = 0.0;
    for (const double v : out) {
        peak = std::max(peak, std::abs(v));
    }
    if (peak > 0.0) {
        for (double& v : out) {
            v *= kSpeechPeak / peak;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make-doc-signal OUT.wav\n", stderr);
        return 2;
    }
    const auto frames = static_cast<std::size_t>(kSeconds * kRateHz);
    const auto sweepFrames = static_cast<std::size_t>(kSweepSeconds * kRateHz);
    const testsignals::Stereo sweep =
        testsignals::sweep(20.0, 20000.0, kSweepAmplitude, sweepFrames);
    const std::vector<double> voice = speech(frames);

    std::vector<std::int16_t> samples(2 * frames, 0);
    for (std::size_t n = 0; n < frames; ++n) {
        const double swept = n < sweepFrames ? sweep.samples[2 * n] : 0.0;
        samples[2 * n] = testsignals::toSample(swept + voice[n]);
        samples[2 * n + 1] = testsignals::toSample(swept + kRightShare * voice[n]);
    }

    SF_INFO info{};
    info.channels = 2;
    info.samplerate = kRateHz;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "make-doc-signal: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 2;
    }
    const auto count = static_cast<sf_count_t>(frames);
    const bool written = sf_writef_short(file, samples.data(), count) == count;
    if (sf_close(file) != 0 || !written) {
        std::fprintf(stderr, "make-doc-signal: %s: cannot write\n", argv[1]);
        return 2;
    }
    return 0;
}

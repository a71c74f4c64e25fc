#include "band_analyser.h"

#include <cstring>

namespace pegelwerk {

bool FilterBank::complete() const {
    for (const auto& filter : filters) {
        if (!filter) {
            return false;
        }
    }
    return true;
}

bool BuildFilterBank(FilterBank& bank, std::int32_t sampleRateHz) {
    for (std::size_t band = 0; band < kBandCount; ++band) {
        bank.filters[band] =
            CreateBandFilter(static_cast<std::int32_t>(FilterType::BandPass), 0.0,
                             BandCentres[band], static_cast<double>(sampleRateHz), kBandwidthOctaves);
        if (!bank.filters[band]) {
            bank.filters = {};
            return false;
        }
    }
    return true;
}

namespace {

std::int32_t sampleAt(SampleBuffer buffer, std::size_t index) {
    std::int16_t sample;
    std::memcpy(&sample, buffer.data() + index * sizeof sample, sizeof sample);
    return sample;
}

void raise(std::int32_t& slot, std::int32_t value) {
    if (value > slot) {
        slot = value;
    }
}

}  // namespace

void ProcessBuffer(FilterBank& bank, LevelTable& levels, SampleBuffer buffer) {
    std::array<BandFilter*, kBandCount> filters{};
    const bool withBands = bank.complete();
    for (std::size_t band = 0; band < kBandCount; ++band) {
        filters[band] = bank.filters[band].get();
    }

    for (std::size_t frame = 0; frame < kFramesPerBuffer; ++frame) {
        const std::int32_t left = sampleAt(buffer, 2 * frame);
        const std::int32_t right = sampleAt(buffer, 2 * frame + 1);
        const std::int32_t mono = (left + right) / 2;  // truncates toward zero
        raise(levels[kLeftSlot], left < 0 ? -left : left);
        raise(levels[kRightSlot], right < 0 ? -right : right);
        if (!withBands) {
            continue;
        }
        const double x = static_cast<double>(mono);
        for (std::size_t band = 0; band < kBandCount; ++band) {
            raise(levels[band], BandLevel(StepBandFilter(*filters[band], x)));
        }
    }
}

}  // namespace pegelwerk

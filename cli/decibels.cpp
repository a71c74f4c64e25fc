// SPDX-License-Identifier: MIT
#include "decibels.h"

#include <cmath>

namespace cli {

double FloorDbfs() {
    return 20.0 * std::log10(0.5 / kChannelFullScale);
}

double BandDbfs(std::int32_t level) {
    return level <= 0 ? FloorDbfs()
                      : 20.0 * std::log10(static_cast<double>(level) / kBandFullScale);
}

double ChannelDbfs(std::int32_t level) {
    return level <= 0 ? FloorDbfs()
                      : 20.0 * std::log10(static_cast<double>(level) / kChannelFullScale);
}

}  // namespace cli

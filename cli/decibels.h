// SPDX-License-Identifier: MIT
#pragma once

// Levels in decibels relative to digital full scale (dBFS): 0 dBFS is the level that a full-scale
// 16-bit sine (peak 32767) gives in its band, or in a channel. A band level carries the factor 4
// of the analysis, so a band's full scale is 4 · 32767 = 131068, a channel's 32767:
//
//   band dBFS    = 20 · log10(level / 131068)
//   channel dBFS = 20 · log10(level / 32767)
//
// Levels are whole sample units, so the quietest a channel can read is one unit (−90.3 dBFS) and a
// band four units (the same −90.3 dBFS). A level of 0 lies below that and reads kFloorDbfs, the
// floor of 16-bit sound: half a unit, 20 · log10(0.5 / 32767) = −96.3 dBFS.

#include <cstdint>

namespace cli {

inline constexpr double kBandFullScale = 4.0 * 32767.0;
inline constexpr double kChannelFullScale = 32767.0;

double FloorDbfs();
double BandDbfs(std::int32_t level);
double ChannelDbfs(std::int32_t level);

}  // namespace cli

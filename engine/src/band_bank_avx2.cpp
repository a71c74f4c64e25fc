// SPDX-License-Identifier: MIT
// The bank in AVX2, four bands a register. Built with -mavx2 (engine/CMakeLists.txt); called only
// where the processor reports AVX2.

#include "band_bank_kernel.h"

namespace pegelwerk::banklanes {

void runAvx2(BankLanes& lanes, const std::byte* bytes, double* mix, std::size_t frames,
             bool withBands, ChannelPeaks& channels) {
    // Sixteen registers: half the bands at a time, so that their histories stay in registers.
    runBank<__m256d, 4>(lanes, bytes, mix, frames, withBands, channels);
}

}  // namespace pegelwerk::banklanes

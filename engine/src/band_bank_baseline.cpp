// SPDX-License-Identifier: MIT
// The bank in SSE2, which every x86-64 processor has: two bands a register.

#include "band_bank_kernel.h"

namespace pegelwerk::banklanes {

void runBaseline(BankLanes& lanes, const std::byte* bytes, double* mix, std::size_t frames,
                 bool withBands, ChannelPeaks& channels) {
    // Sixteen registers: four groups in flight keep their histories in registers.
    runBank<__m128d, 4>(lanes, bytes, mix, frames, withBands, channels);
}

}  // namespace pegelwerk::banklanes

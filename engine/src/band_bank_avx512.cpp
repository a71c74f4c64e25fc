// SPDX-License-Identifier: MIT
// The bank in AVX-512, eight bands a register. Built with -mavx512f (engine/CMakeLists.txt);
// called only where the processor and the operating system report AVX-512F.

#include "band_bank_kernel.h"

namespace pegelwerk::banklanes {

void runAvx512(BankLanes& lanes, const std::byte* bytes, double* mix, std::size_t frames,
               bool withBands, ChannelPeaks& channels) {
    // Thirty-two registers: all four groups of bands in one pass over the frames.
    runBank<__m512d, 4>(lanes, bytes, mix, frames, withBands, channels);
}

}  // namespace pegelwerk::banklanes

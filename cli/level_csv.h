#pragma once

// The CSV that analyser-levels writes: per buffer, the level slots after analysis and the strip
// frame painted into each meter column.

#include <cstdio>

#include "band_analyser.h"
#include "meter_renderer.h"

namespace cli {

// "buffer,slot0,…,slot33,col0,…,col30,col32,col33" and a line end.
void writeCsvHeader(std::FILE* out);

// One line: the buffer number, the 34 slots and the 33 painted frames in painting order.
void writeCsvRow(std::FILE* out, long buffer, const pegelwerk::LevelTable& levels,
                 const pegelwerk::PaintedFrames& frames);

}  // namespace cli

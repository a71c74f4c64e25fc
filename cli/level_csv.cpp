#include "level_csv.h"

namespace cli {

void writeCsvHeader(std::FILE* out) {
    std::fputs("buffer", out);
    for (int slot = 0; slot < pegelwerk::kLevelSlots; ++slot) {
        std::fprintf(out, ",slot%d", slot);
    }
    for (const auto& source : pegelwerk::kPaintOrder) {
        std::fprintf(out, ",col%d", source.column);
    }
    std::fputc('\n', out);
}

void writeCsvRow(std::FILE* out, long buffer, const pegelwerk::LevelTable& levels,
                 const pegelwerk::PaintedFrames& frames) {
    std::fprintf(out, "%ld", buffer);
    for (const std::int32_t level : levels) {
        std::fprintf(out, ",%d", level);
    }
    for (const std::int32_t frame : frames) {
        std::fprintf(out, ",%d", frame);
    }
    std::fputc('\n', out);
}

}  // namespace cli

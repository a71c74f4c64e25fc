// SPDX-License-Identifier: MIT
// meter-layout: the meter geometry as shell assignments, for `eval "$(meter-layout)"` in the
// scripts that read pixels off the program's window.

#include <cstdio>

#include "meter_layout.h"

int main() {
    using namespace meterlayout;
    const struct {
        const char* name;
        int value;
    } values[] = {
        {"panel_left", kPanelLeft},
        {"panel_top", kPanelTop},
        {"panel_width", kPanelWidth},
        {"panel_height", kPanelHeight},
        {"column_x0", kColumnX0},
        {"column_y0", kColumnY0},
        {"column_pitch", kColumnPitch},
        {"frame_width", kFrameWidth},
        {"frame_height", kFrameHeight},
        {"rows_per_step", kRowsPerStep},
        {"left_column", kLeftColumn},
        {"right_column", kRightColumn},
        {"label_top", kLabelTopEven},
        {"label_rows_height", kLabelTopOdd - kLabelTopEven + kLabelHeight},
    };
    for (const auto& v : values) {
        std::printf("%s=%d\n", v.name, v.value);
    }
    return 0;
}

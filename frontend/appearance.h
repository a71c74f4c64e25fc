// SPDX-License-Identifier: MIT
#pragma once

// The composition of the meter strip on the Qt form's widgets: the toolkit-free composition,
// given the form's lists, check boxes, picture boxes and labels.

#include <array>
#include <functional>

#include "composition.h"
#include "meter_layout.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace frontend {

class PictureBox;

inline constexpr int kLabelCount = meterlayout::kLabels;

// Receives every hand-over, on the user-interface thread, before the composition goes on: the
// program passes it to the library's SetDisplayInfo, analyser-levels to its own meters.
using DisplayReceiver = std::function<void(const DisplayHandover&)>;

// What the composition reads and writes: the four appearance controls, the two hidden picture
// boxes, the meter panel, the labels under the meters, the image lists and where the composed
// strip goes.
struct AppearanceControls {
    QComboBox* listFarbe = nullptr;
    QComboBox* listMaske = nullptr;
    QCheckBox* checkPunkt = nullptr;
    QCheckBox* checkMaskeInvers = nullptr;
    PictureBox* picSrc = nullptr;
    PictureBox* picM = nullptr;
    PictureBox* picVU = nullptr;
    std::array<QLabel*, kLabelCount> label4{};
    const ImageList* il = nullptr;
    const ImageList* ilm = nullptr;
    DisplayReceiver handOver;
};

// Composes the meter strip from the form's controls (see the toolkit-free AnsichtEinstellen).
// User-interface thread; does not return to the event loop while it runs.
void AnsichtEinstellen(const AppearanceControls& controls);

}  // namespace frontend

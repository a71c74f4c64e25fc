#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "meter_layout.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace frontend {

class ImageList;
class PictureBox;

inline constexpr int kLabelCount = meterlayout::kLabels;
inline const QString kNoMask = QStringLiteral("- Keine -");

// What the composition hands over for the meters to be painted from: the device contexts of the
// composed strip and of the meter panel, and the geometry, in the order SetDisplayInfo takes them.
struct DisplayHandover {
    std::int32_t sourceDc;
    std::int32_t destDc;
    std::int32_t x0;
    std::int32_t y0;
    std::int32_t gap;
    std::int32_t width;
    std::int32_t height;
    std::int32_t steps;
};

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

// Composes the meter strip from the chosen scheme, display kind and mask, hands it and the meter
// panel over, and colours the labels from the scheme's tag. Every step that fails is skipped and
// the run goes on; nothing is reported. Reads every input afresh and keeps no state.
// User-interface thread; does not return to the event loop while it runs.
void AnsichtEinstellen(const AppearanceControls& controls);

// A colour triplet "RR GG BB": split at single blanks, parts beyond the third ignored; each part's
// leading hexadecimal digits give its value (0 when it starts with none), 255 where greater.
// Nothing when the tag has fewer than three parts.
std::optional<QColor> ParseColourTag(const QString& tag);

}  // namespace frontend

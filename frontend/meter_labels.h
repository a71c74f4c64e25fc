#pragma once

#include <QString>

#include <array>

#include "appearance.h"

class QFont;
class QLabel;
class QWidget;

namespace frontend {

// The texts of the labels under the meters, band 0 first, then "L" and "R".
extern const std::array<const char*, kLabelCount> kLabelTexts;

// Creates the 33 labels under the meters as children of `panel`, the meter panel: at their places
// (bands alternating between two rows, L and R after the gap), centred, in the bold form face,
// white until the composition gives them the scheme's colour. Returns them in label order.
// User-interface thread; allocates the widgets, which `panel` owns.
std::array<QLabel*, kLabelCount> createMeterLabels(QWidget* panel);

// The face of the meter labels: the small sans-serif the form was laid out for, in bold;
// fontconfig picks the nearest installed face.
QFont meterLabelFont();

}  // namespace frontend

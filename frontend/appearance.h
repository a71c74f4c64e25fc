#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;

namespace frontend {

class AnalyserLibrary;
class ImageList;
class PictureBox;

inline constexpr int kLabelCount = 33;
inline const QString kNoMask = QStringLiteral("- Keine -");

// What the composition reads and writes: the four appearance controls, the two hidden picture
// boxes, the meter panel, the labels under the meters, the image lists and the library.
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
    AnalyserLibrary* library = nullptr;
};

// Composes the meter strip from the chosen scheme, display kind and mask, hands it and the meter
// panel to the library, and colours the labels from the scheme's tag. Every step that fails is
// skipped and the run goes on; nothing is reported. Reads every input afresh and keeps no state.
// User-interface thread; does not return to the event loop while it runs.
void AnsichtEinstellen(const AppearanceControls& controls);

// A colour triplet "RR GG BB": split at single blanks, parts beyond the third ignored; each part's
// leading hexadecimal digits give its value (0 when it starts with none), 255 where greater.
// Nothing when the tag has fewer than three parts.
std::optional<QColor> ParseColourTag(const QString& tag);

}  // namespace frontend

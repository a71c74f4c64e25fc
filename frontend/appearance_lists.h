#pragma once

// The two lists of the appearance controls, filled from the image lists as the form fills them at
// start-up. Used by the window and by analyser-levels, which builds the same lists for its
// pictures.

#include <QString>

class QComboBox;

namespace frontend {

class ImageList;

// The appearance the form starts in. Anything that shows the meters outside the window (the
// pictures of analyser-levels) starts from the same choice.
inline const QString kDefaultScheme = QStringLiteral("Grün - Gelb - Rot");
inline const QString kDefaultMask = QStringLiteral("Punkt");

// Adds `text` to a sorted list in its place, as a user's list of that kind would; the current
// selection stays on its entry and no selection change is reported.
void addSorted(QComboBox* list, const QString& text);

// Adds the scheme name of every bar strip of `il` (keys "B " + name), in list order.
void addSchemes(QComboBox* list, const ImageList& il);

// Adds the key of every mask of `ilm`, in list order.
void addMasks(QComboBox* list, const ImageList& ilm);

}  // namespace frontend

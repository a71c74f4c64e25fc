// SPDX-License-Identifier: MIT
#pragma once

// The two lists of the appearance controls, filled from the image lists as the form fills them at
// start-up. Used by the window and by analyser-levels, which builds the same lists for its
// pictures.

#include <QString>

#include "form_description.h"

class QComboBox;

namespace frontend {

// Adds `text` to a sorted list in its place, as a user's list of that kind would; the current
// selection stays on its entry and no selection change is reported.
void addSorted(QComboBox* list, const QString& text);

// Adds the scheme names of `il` (SchemeNames).
void addSchemes(QComboBox* list, const ImageList& il);

// Adds the mask names of `ilm` (MaskNames).
void addMasks(QComboBox* list, const ImageList& ilm);

}  // namespace frontend

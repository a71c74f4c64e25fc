// SPDX-License-Identifier: MIT
#include "appearance_lists.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "qt_text.h"

namespace frontend {

void addSorted(QComboBox* list, const QString& text) {
    const QSignalBlocker quiet(list);
    const int selected = list->currentIndex();
    int at = 0;
    while (at < list->count() &&
           QString::compare(list->itemText(at), text, Qt::CaseInsensitive) <= 0) {
        ++at;
    }
    list->insertItem(at, text);
    // Qt selects the first entry of an empty list by itself; a list of this kind selects nothing
    // until told to.
    if (selected < 0) {
        list->setCurrentIndex(-1);
    }
}

void addSchemes(QComboBox* list, const ImageList& il) {
    for (const std::string& name : SchemeNames(il)) {
        addSorted(list, toQString(name));
    }
}

void addMasks(QComboBox* list, const ImageList& ilm) {
    for (const std::string& name : MaskNames(ilm)) {
        addSorted(list, toQString(name));
    }
}

}  // namespace frontend

#include "appearance_lists.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "image_list.h"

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
    for (int position = 1; position <= il.count(); ++position) {
        const QString& key = il.at(position).key;
        if (key.startsWith(QStringLiteral("B "))) {
            addSorted(list, key.mid(2));
        }
    }
}

void addMasks(QComboBox* list, const ImageList& ilm) {
    for (int position = 1; position <= ilm.count(); ++position) {
        addSorted(list, ilm.at(position).key);
    }
}

}  // namespace frontend

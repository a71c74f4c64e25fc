#include "image_list.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace frontend {

namespace {

// index.tsv columns: list, position, key, tag, file name.
constexpr qsizetype kColumnCount = 5;

struct IndexLine {
    int position = 0;
    ImageEntry entry;
    QString fileName;
};

}  // namespace

int LookupResult::error() const {
    switch (status) {
        case LookupStatus::Found:
            return 0;
        case LookupStatus::KeyNotFound:
            return kErrKeyNotFound;
        case LookupStatus::Unusable:
            break;
    }
    return kErrPictureUnusable;
}

QString ImageList::embeddedFolder() {
    return QStringLiteral(":/assets");
}

ImageList ImageList::loadIL() {
    return load(QStringLiteral("IL"));
}

ImageList ImageList::loadILM() {
    return load(QStringLiteral("ILM"));
}

ImageList ImageList::load(const QString& listName, const QString& folder) {
    ImageList list;
    const QDir dir(folder);
    const QString indexPath = dir.filePath(QStringLiteral("index.tsv"));
    QFile indexFile(indexPath);
    if (!indexFile.open(QIODevice::ReadOnly)) {
        list.loadError_ = QStringLiteral("cannot read %1").arg(indexPath);
        return list;
    }
    const QString text = QString::fromUtf8(indexFile.readAll());

    // A malformed index loads nothing: a list with a hole or a shifted column would hand the
    // meters the wrong picture for a position, which is worse than no picture at all.
    auto malformed = [&](qsizetype lineNumber, const QString& why) {
        ImageList broken;
        broken.loadError_ =
            QStringLiteral("%1 line %2: %3").arg(indexPath).arg(lineNumber).arg(why);
        return broken;
    };

    std::vector<IndexLine> lines;
    const QStringList rows = text.split(u'\n');
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString& row = rows[i];
        if (row.isEmpty()) {
            continue;
        }
        const QStringList columns = row.split(u'\t');
        if (columns.size() != kColumnCount) {
            return malformed(i + 1, QStringLiteral("expected %1 columns").arg(kColumnCount));
        }
        if (columns[0] != listName) {
            continue;
        }
        bool isNumber = false;
        const int position = columns[1].toInt(&isNumber);
        if (!isNumber) {
            return malformed(i + 1, QStringLiteral("position is not a number"));
        }
        lines.push_back({position, {columns[2], columns[3], QImage()}, columns[4]});
    }
    if (lines.empty()) {
        return malformed(rows.size(), QStringLiteral("no entries for list %1").arg(listName));
    }

    std::sort(lines.begin(), lines.end(),
              [](const IndexLine& a, const IndexLine& b) { return a.position < b.position; });
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].position != static_cast<int>(i) + 1) {
            return malformed(rows.size(),
                             QStringLiteral("positions of list %1 are not 1..%2 without gaps")
                                 .arg(listName)
                                 .arg(lines.size()));
        }
    }

    list.indexRead_ = true;
    list.entries_.reserve(lines.size());
    for (IndexLine& line : lines) {
        const QString path = dir.filePath(line.fileName);
        QImage picture(path);
        if (picture.isNull()) {
            if (list.loadError_.isEmpty()) {
                list.loadError_ = QStringLiteral("cannot decode %1").arg(path);
            }
        } else {
            line.entry.picture = picture.convertToFormat(QImage::Format_RGB32);
        }
        list.entries_.push_back(std::move(line.entry));
    }
    return list;
}

const ImageEntry& ImageList::at(int position) const {
    if (position < 1 || position > count()) {
        throw std::out_of_range("image list position out of range");
    }
    return entries_[static_cast<std::size_t>(position - 1)];
}

LookupResult ImageList::find(const QString& key) const {
    if (!indexRead_) {
        return {LookupStatus::Unusable, nullptr};
    }
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const ImageEntry& entry) { return entry.key == key; });
    if (it == entries_.end()) {
        return {LookupStatus::KeyNotFound, nullptr};
    }
    if (it->picture.isNull()) {
        return {LookupStatus::Unusable, nullptr};
    }
    return {LookupStatus::Found, &*it};
}

}  // namespace frontend

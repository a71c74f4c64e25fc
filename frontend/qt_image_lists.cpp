// SPDX-License-Identifier: MIT
#include "qt_image_lists.h"

#include <QDir>
#include <QFile>

namespace frontend {

QString embeddedFolder() {
    return QStringLiteral(":/assets");
}

ImageList loadImageList(const std::string& listName, const QString& folder) {
    const QDir dir(folder);
    const QString indexPath = dir.filePath(QStringLiteral("index.tsv"));
    QFile indexFile(indexPath);
    std::string index;
    const bool indexRead = indexFile.open(QIODevice::ReadOnly);
    if (indexRead) {
        index = indexFile.readAll().toStdString();
    }
    const auto read = [&dir](const std::string& fileName) {
        return pictureFromImage(QImage(dir.filePath(QString::fromStdString(fileName))));
    };
    return ImageList::fromIndex(listName, indexRead ? &index : nullptr, indexPath.toStdString(),
                                read);
}

ImageList loadIL() {
    return loadImageList("IL");
}

ImageList loadILM() {
    return loadImageList("ILM");
}

Picture pictureFromImage(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    Picture picture;
    picture.width = rgb.width();
    picture.height = rgb.height();
    picture.pixels.reserve(static_cast<std::size_t>(picture.width) *
                           static_cast<std::size_t>(picture.height));
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            // RGB32 leaves the top byte to the writer; a list's pixels are opaque.
            picture.pixels.push_back(row[x] | 0xFF000000u);
        }
    }
    return picture;
}

QImage imageOf(const Picture& picture) {
    if (picture.isNull()) {
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width,
                  picture.height, static_cast<qsizetype>(picture.width) * 4, QImage::Format_RGB32);
}

}  // namespace frontend

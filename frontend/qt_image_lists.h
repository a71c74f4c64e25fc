// SPDX-License-Identifier: MIT
#pragma once

// The image lists as the Qt front end reads them: the index and the PNG files from the pictures
// embedded in the program (or, for tests, a folder), decoded by Qt; and a list's pictures seen
// as QImages.

#include <QImage>
#include <QString>

#include <string>

#include "image_list.h"
#include "picture.h"

namespace frontend {

// Where the program carries its pictures (a Qt resource folder).
QString embeddedFolder();

// The entries of list `listName` ("IL", "ILM") from `folder`/index.tsv and the files it names.
// Never throws; failures are reported as ImageList::fromIndex reports them.
ImageList loadImageList(const std::string& listName, const QString& folder = embeddedFolder());
// The embedded meter strips and masks.
ImageList loadIL();
ImageList loadILM();

// `image` as a list holds it: opaque, 0xFFRRGGBB. A null picture for a null image.
Picture pictureFromImage(const QImage& image);

// A read-only Format_RGB32 view of `picture`'s pixels, without a copy: valid as long as the
// picture lives unchanged (a loaded list's pictures do). A null image for a null picture.
QImage imageOf(const Picture& picture);

}  // namespace frontend

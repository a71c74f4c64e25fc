// SPDX-License-Identifier: MIT
#pragma once

// The program's pictures, embedded as resources: index.tsv and the PNG files it names, each a
// resource of type RCDATA under its file name.

#include <string>

#include "image_list.h"

namespace frontend::win32 {

// The list `listName` ("IL", "ILM") as the program carries it. The PNG files are decoded with the
// Windows Imaging Component; COM must be initialised on the calling thread.
ImageList LoadEmbeddedList(const std::string& listName);

}  // namespace frontend::win32

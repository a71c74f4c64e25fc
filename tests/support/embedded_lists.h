// SPDX-License-Identifier: MIT
#pragma once

#include "qt_image_lists.h"

// The lists as the program carries them, loaded once per test program: the picture tests read
// these rather than the files so that they check what actually ships.
inline const frontend::ImageList& embeddedIL() {
    static const frontend::ImageList list = frontend::loadIL();
    return list;
}

inline const frontend::ImageList& embeddedILM() {
    static const frontend::ImageList list = frontend::loadILM();
    return list;
}

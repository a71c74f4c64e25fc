#pragma once

#include "image_list.h"

// The lists as the program carries them, loaded once per test program: the picture tests read
// these rather than the files so that they check what actually ships.
inline const frontend::ImageList& embeddedIL() {
    static const frontend::ImageList list = frontend::ImageList::loadIL();
    return list;
}

inline const frontend::ImageList& embeddedILM() {
    static const frontend::ImageList list = frontend::ImageList::loadILM();
    return list;
}

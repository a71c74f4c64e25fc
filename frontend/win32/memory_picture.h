// SPDX-License-Identifier: MIT
#pragma once

// A hidden picture box: an image in memory with a device context on it, a 32-bit DIB section
// selected into a memory DC. Assigning a picture replaces the bitmap and takes on its size; the
// device context stays the same for the box's whole life. User-interface thread.

#include "image_list.h"
#include "platform/win32_api.h"

namespace frontend::win32 {

class MemoryPicture {
  public:
    // A box of `width` × `height` pixels filled with `background` (0x00RRGGBB).
    MemoryPicture(int width, int height, std::uint32_t background);
    ~MemoryPicture();
    MemoryPicture(const MemoryPicture&) = delete;
    MemoryPicture& operator=(const MemoryPicture&) = delete;

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // A fresh copy of `picture`, at its size; a null picture changes nothing and gives false.
    bool assign(const Picture& picture);

  private:
    bool replaceBitmap(int width, int height);

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ original_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace frontend::win32

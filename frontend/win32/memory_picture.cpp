// SPDX-License-Identifier: MIT
#include "memory_picture.h"

#include <algorithm>

namespace frontend::win32 {

MemoryPicture::MemoryPicture(int width, int height, std::uint32_t background)
    : dc_(::CreateCompatibleDC(nullptr)) {
    if (replaceBitmap(width, height)) {
        std::fill(bits_, bits_ + static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                  background);
    }
}

MemoryPicture::~MemoryPicture() {
    if (original_ != nullptr) {
        ::SelectObject(dc_, original_);
    }
    if (bitmap_ != nullptr) {
        ::DeleteObject(bitmap_);
    }
    ::DeleteDC(dc_);
}

bool MemoryPicture::replaceBitmap(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: row 0 first, as pictures are stored
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) {
        return false;
    }
    HGDIOBJ previous = ::SelectObject(dc_, bitmap);
    if (original_ == nullptr) {
        original_ = previous;
    } else {
        ::DeleteObject(previous);
    }
    bitmap_ = bitmap;
    bits_ = static_cast<std::uint32_t*>(bits);
    width_ = width;
    height_ = height;
    return true;
}

bool MemoryPicture::assign(const Picture& picture) {
    if (picture.isNull() || !replaceBitmap(picture.width, picture.height)) {
        return false;
    }
    ::GdiFlush();
    std::copy(picture.pixels.begin(), picture.pixels.end(), bits_);
    return true;
}

}  // namespace frontend::win32

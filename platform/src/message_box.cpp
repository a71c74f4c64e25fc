// SPDX-License-Identifier: MIT
#include "platform/message_box.h"

#include <array>
#include <cstdio>
#include <utility>

namespace platform {

namespace {

MessageBoxHandler& handler() {
    static MessageBoxHandler instance;
    return instance;
}

// Code points of the bytes 0x80 … 0x9F; the rest of the upper half equals Latin-1.
constexpr std::array<char32_t, 32> kUpperControls = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (const char byte : text) {
        const auto b = static_cast<unsigned char>(byte);
        appendUtf8(out, b >= 0x80 && b < 0xA0 ? kUpperControls[b - 0x80] : char32_t{b});
    }
    return out;
}

void SetMessageBoxHandler(MessageBoxHandler next) {
    handler() = std::move(next);
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    text = text != nullptr ? text : "";
    caption = caption != nullptr ? caption : "";
    // A copy, so that a handler that replaces itself while its box is open stays alive.
    if (const MessageBoxHandler show = handler()) {
        return show(owner, text, caption, type);
    }
    std::fprintf(stderr, "%s\n%s\n", Windows1252ToUtf8(caption).c_str(),
                 Windows1252ToUtf8(text).c_str());
    return IDOK;
}

}  // namespace platform

// SPDX-License-Identifier: MIT
#include "ascii_name.h"

#include <array>

namespace cli {

namespace {

struct Transliteration {
    std::string_view utf8;
    std::string_view ascii;
};

constexpr std::array<Transliteration, 7> kUmlauts = {{
    {"\xC3\xA4", "ae"},
    {"\xC3\xB6", "oe"},
    {"\xC3\xBC", "ue"},
    {"\xC3\x84", "ae"},
    {"\xC3\x96", "oe"},
    {"\xC3\x9C", "ue"},
    {"\xC3\x9F", "ss"},
}};

bool isAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string AsciiName(std::string_view name) {
    std::string out;
    bool separatorDue = false;
    const auto put = [&](std::string_view text) {
        if (separatorDue && !out.empty()) {
            out += '-';
        }
        separatorDue = false;
        out += text;
    };
    for (std::size_t i = 0; i < name.size();) {
        bool matched = false;
        for (const Transliteration& t : kUmlauts) {
            if (name.substr(i, t.utf8.size()) == t.utf8) {
                put(t.ascii);
                i += t.utf8.size();
                matched = true;
                break;
            }
        }
        if (matched) {
            continue;
        }
        const char c = name[i++];
        if (isAsciiAlphanumeric(c)) {
            const char letter = lower(c);
            put(std::string_view(&letter, 1));
        } else {
            separatorDue = true;
        }
    }
    return out;
}

}  // namespace cli

// SPDX-License-Identifier: MIT
#include "about_box.h"

#include <cstring>

#include "platform/message_box.h"

namespace pegelwerk {

namespace {

// Written as Windows-1252 bytes: \xFC ü, \xF6 ö, \xE4 ä, \xDF ß. Each escape is closed by ending
// the literal, so that a following letter is not read as another hex digit.
constexpr char kAboutText[] =
    "Hallo ihr Spezialisten.\n"
    "Wenn ihr mehr \xFC"
    "ber den Pegelwerk und dessen Funktion\n"
    "wissen wollt, oder Verbesserungsvorschl\xF6\xE4"
    "ge habt dann schreibt mir.\n"
    "\n"
    "\tEs gr\xFC\xDF"
    "t euch\n"
    "\t\tdas Pegelwerk-Team\n"
    "\n"
    "----------------------------------------";

static_assert(sizeof kAboutText - 1 <= 255, "the About box takes at most 255 characters");

}  // namespace

std::string_view AboutText() {
    return {kAboutText, sizeof kAboutText - 1};
}

void ShowAboutBox() {
    char text[256] = {};
    std::memcpy(text, kAboutText, sizeof kAboutText);
    platform::MessageBoxA(0, text, kAboutTitle, platform::MB_OK | platform::MB_ICONINFORMATION);
}

}  // namespace pegelwerk

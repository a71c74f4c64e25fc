// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace cli {

// A name of a scheme or mask as a shell can type it: lower case, ü ö ä ß as ue oe ae ss, every
// run of characters other than ASCII letters and digits one hyphen, none at either end
// ("Grün - Gelb - Rot" gives "gruen-gelb-rot", "- Keine -" gives "keine"). `name` is UTF-8.
std::string AsciiName(std::string_view name);

}  // namespace cli

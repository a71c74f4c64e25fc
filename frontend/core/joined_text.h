// SPDX-License-Identifier: MIT
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace frontend {

// The parts one after the other. Appended rather than added with +: GCC 12 warns wrongly
// (-Wrestrict) about some chains of string additions, and warnings are errors in CI.
inline std::string Joined(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts) {
        out += part;
    }
    return out;
}

}  // namespace frontend

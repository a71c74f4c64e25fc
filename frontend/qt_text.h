// SPDX-License-Identifier: MIT
#pragma once

// Text from the toolkit-free parts of the front end (UTF-8) for Qt.

#include <QString>

#include <string_view>

namespace frontend {

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace frontend

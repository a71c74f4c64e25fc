// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cli {

// Writes `bytes` to `path` so that a failed write never leaves a broken file under that name: a
// regular file is written beside it under a temporary name, flushed to the disk and renamed into
// place only when every byte got there; a file that was there before stays whole until then. A
// device or pipe that already exists under the name (there is nothing to rename) is written
// straight, every write checked. Returns one line naming the file on failure.
std::optional<std::string> WriteFileSafely(const std::string& path, std::string_view bytes);

}  // namespace cli

// SPDX-License-Identifier: MIT
#pragma once

// The program's command line. The window reads no options of its own and starts from the same
// defaults every time; only --help and --version are answered, before anything of Qt starts, so
// that they work without a display. Every other argument is left to Qt (-platform, -style, …).

#include <cstdio>
#include <optional>

namespace frontend {

// When an argument after the program's name is exactly "--help" or "--version" (the first of
// them counts), writes the help or the version to `out` and returns the exit status: 0, or 1
// with a line on stderr when `out` cannot be written. Returns nothing otherwise: the window
// starts with all the arguments as they are.
std::optional<int> answerInfoOptions(int argc, const char* const* argv, std::FILE* out);

}  // namespace frontend

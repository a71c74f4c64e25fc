// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string_view>

#include "test_signals.h"

namespace testsupport {

// A fresh folder under the test temporary directory, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

  private:
    std::filesystem::path path_;
};

// Writes `contents` to `file`, replacing it; throws std::runtime_error when it cannot.
void writeFile(const std::filesystem::path& file, std::string_view contents);

// Writes the frames of `signal` as raw S16_LE stereo, as ALSA's file plugin and a player read them.
void writeRaw(const std::filesystem::path& file, const testsignals::Stereo& signal);

}  // namespace testsupport

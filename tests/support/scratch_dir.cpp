// SPDX-License-Identifier: MIT
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "pegelwerk-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch folder from " + pattern);
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& file, std::string_view contents) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void writeRaw(const std::filesystem::path& file, const testsignals::Stereo& signal) {
    writeFile(file, {reinterpret_cast<const char*>(signal.samples.data()),
                     signal.samples.size() * sizeof(std::int16_t)});
}

}  // namespace testsupport

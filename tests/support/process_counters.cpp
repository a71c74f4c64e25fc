// SPDX-License-Identifier: MIT
#include "process_counters.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace testsupport {

namespace {

std::size_t entriesIn(const char* folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++n;
    }
    return n;
}

}  // namespace

std::size_t threadCount() {
    return entriesIn("/proc/self/task");
}

std::size_t descriptorCount() {
    return entriesIn("/proc/self/fd");
}

std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace testsupport

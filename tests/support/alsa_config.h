// SPDX-License-Identifier: MIT
#pragma once

// ALSA configurations of a test's own, given to this process through HOME, so that the default
// capture device is whatever the test needs: a file it wrote, nothing at all, or a sound server.

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// Makes `asoundrc` the user's ALSA configuration for this process: HOME becomes `home` (created if
// need be), variables that would bring in other configuration files are cleared, and ALSA is told
// to read its configuration again. Only while no device is open.
void useAlsaConfiguration(const std::filesystem::path& home, std::string_view asoundrc);

// A default capture device that reads the raw S16_LE stereo file `infile` through ALSA's own
// `file` plugin over the null device. Not paced: it delivers as fast as it is read.
std::string fileCaptureConfig(const std::filesystem::path& infile);

// A default capture device on a sound card that does not exist.
inline constexpr std::string_view kMissingDeviceConfig =
    "pcm.!default { type hw; card 99; device 0 }\n";

// Makes ALSA read its configuration again at the next open, after the environment that points to
// it has changed (a sound server started). Only while no device is open.
void reloadAlsaConfiguration();

}  // namespace testsupport

// SPDX-License-Identifier: MIT
#include "alsa_config.h"

#include <cstdlib>

#include "platform/wave_in_testing.h"
#include "scratch_dir.h"

namespace testsupport {

void useAlsaConfiguration(const std::filesystem::path& home, std::string_view asoundrc) {
    std::filesystem::create_directories(home);
    writeFile(home / ".asoundrc", asoundrc);
    // ALSA reads ~/.asoundrc and then $XDG_CONFIG_HOME/alsa/asoundrc; ALSA_CONFIG_PATH would
    // replace the system configuration that defines the plugins.
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("ALSA_CONFIG_PATH");
    reloadAlsaConfiguration();
}

std::string fileCaptureConfig(const std::filesystem::path& infile) {
    return "pcm.!default {\n"
           "    type file\n"
           "    slave.pcm \"null\"\n"
           "    file \"/dev/null\"\n"
           "    infile \"" +
           infile.string() +
           "\"\n"
           "    format \"raw\"\n"
           "}\n";
}

void reloadAlsaConfiguration() {
    // ALSA keeps its configuration once read, in the one copy of libasound the process has, which
    // the platform library and the analysis library share.
    platform::testing::reloadAudioConfiguration();
}

}  // namespace testsupport

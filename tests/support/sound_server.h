#pragma once

// A throw-away PulseAudio server for tests, run through tools/sound-server.sh: a null sink whose
// monitor is the default source, and a HOME whose .asoundrc routes ALSA's default device to it.
// start() points this process's environment at the server, so that ALSA opened afterwards
// records whatever play() plays.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace soundserver {

class SoundServer {
  public:
    // `script` is tools/sound-server.sh; the server lives in `dir`, which must exist.
    SoundServer(std::filesystem::path script, std::filesystem::path dir);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Starts the server and applies its environment to this process. Returns an empty string,
    // or why the server could not start (the script's own explanation).
    std::string start();

    // Plays raw S16_LE stereo 44.1 kHz `tone` into the sink until stopPlaying() or the end of
    // the data. Returns false when the player could not be started.
    bool play(const std::vector<char>& tone);
    void stopPlaying();
    // What the player wrote, for a failure message.
    std::string playerLog() const;

  private:
    pid_t spawn(const std::vector<std::string>& arguments, const std::filesystem::path& log);

    std::filesystem::path script_;
    std::filesystem::path dir_;
    bool started_ = false;
    pid_t player_ = -1;
};

}  // namespace soundserver

#pragma once

// A sound file read buffer by buffer as the stereo 16-bit frames the live meters analyse.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cli {

class SoundFile {
  public:
    // Opens `path` ("-" reads standard input) with libsndfile. Returns null with one line naming
    // the file in `error` when it cannot be read as sound.
    static std::unique_ptr<SoundFile> open(const std::string& path, std::string& error);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    int sampleRateHz() const { return info_.samplerate; }
    // Frames in the file as its header states them.
    std::int64_t frames() const { return info_.frames; }
    double seconds() const {
        return static_cast<double>(info_.frames) / static_cast<double>(info_.samplerate);
    }

    enum class Read { Buffer, End, Failed };
    // Reads the next `stereo.size() / 2` frames as stereo: mono is doubled, of more channels the
    // first two are taken. End when fewer frames than that are left (they are dropped); Failed
    // with one line in `error` when the file cannot be read on.
    Read next(std::span<std::int16_t> stereo, std::string& error);

  private:
    SoundFile(std::string path, SNDFILE* handle, SF_INFO info);

    std::string path_;
    SNDFILE* handle_;
    SF_INFO info_;
    std::vector<short> interleaved_;
};

}  // namespace cli

#include "sound_file.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace cli {

std::unique_ptr<SoundFile> SoundFile::open(const std::string& path, std::string& error) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        error = path + ": is a directory, not a sound file";
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* const handle = sf_open(path.c_str(), SFM_READ, &info);
    if (handle == nullptr) {
        error = path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    std::unique_ptr<SoundFile> file(new SoundFile(path, handle, info));
    if (info.channels < 1 || info.samplerate < 1) {
        error = path + ": no audio channels or no sample rate";
        return nullptr;
    }
    // Values beyond full scale in float files clip rather than wrap around.
    sf_command(handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return file;
}

SoundFile::SoundFile(std::string path, SNDFILE* handle, SF_INFO info)
    : path_(std::move(path)), handle_(handle), info_(info) {}

SoundFile::~SoundFile() {
    sf_close(handle_);
}

SoundFile::Read SoundFile::next(std::span<std::int16_t> stereo, std::string& error) {
    const std::size_t frames = stereo.size() / 2;
    const auto channels = static_cast<std::size_t>(info_.channels);
    interleaved_.resize(frames * channels);
    const sf_count_t got =
        sf_readf_short(handle_, interleaved_.data(), static_cast<sf_count_t>(frames));
    if (got < static_cast<sf_count_t>(frames)) {
        if (sf_error(handle_) != SF_ERR_NO_ERROR) {
            error = path_ + ": " + sf_strerror(handle_);
            return Read::Failed;
        }
        return Read::End;
    }
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const short left = interleaved_[frame * channels];
        stereo[2 * frame] = left;
        stereo[2 * frame + 1] = channels > 1 ? interleaved_[frame * channels + 1] : left;
    }
    return Read::Buffer;
}

}  // namespace cli

// analyser-levels: the meter levels of a recording, buffer by buffer, as CSV.
//
// Runs the library's own analysis and painting code on a sound file, so that what the meters
// would show can be read, compared and checked without a sound card or a display.

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "band_analyser.h"
#include "meter_renderer.h"
#include "platform/surface.h"

namespace {

constexpr const char* kUsage =
    "usage: analyser-levels FILE\n"
    "\n"
    "Analyses a sound file the way the live meters do and writes CSV to stdout: a header line,\n"
    "then one line per whole buffer of 1,764 frames (a trailing partial buffer is dropped) with\n"
    "the buffer number, the 34 level slots after analysis (slot31 is unused; slot32 is the right\n"
    "and slot33 the left channel peak) and the strip frame painted into each of the 33 meter\n"
    "columns, in painting order (bands col0..col30, then left col32 and right col33).\n"
    "\n"
    "Reads any format libsndfile reads. Mono is doubled to both channels; of more channels the\n"
    "first two are used. Samples are converted to 16 bits and the filters are built for the\n"
    "file's sample rate.\n"
    "\n"
    "Exit status: 0 on success, 2 when the file cannot be read or the arguments are wrong.\n";

// The front end's meter geometry: 33 frames of 16 x 160 pixels, columns 21 pixels apart.
constexpr int kStripWidth = 562;
constexpr int kStripHeight = 162;
constexpr int kPanelWidth = 738;
constexpr int kPanelHeight = 217;

struct SoundFile {
    SNDFILE* handle = nullptr;
    SF_INFO info{};

    ~SoundFile() {
        if (handle != nullptr) {
            sf_close(handle);
        }
    }
};

void writeHeader(std::FILE* out) {
    std::fputs("buffer", out);
    for (int slot = 0; slot < pegelwerk::kLevelSlots; ++slot) {
        std::fprintf(out, ",slot%d", slot);
    }
    for (const auto& source : pegelwerk::kPaintOrder) {
        std::fprintf(out, ",col%d", source.column);
    }
    std::fputc('\n', out);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "analyser-levels: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string path = argv[1];

    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return fail(path + ": is a directory, not a sound file");
    }
    SoundFile file;
    file.handle = sf_open(path.c_str(), SFM_READ, &file.info);
    if (file.handle == nullptr) {
        return fail(path + ": " + sf_strerror(nullptr));
    }
    if (file.info.channels < 1 || file.info.samplerate < 1) {
        return fail(path + ": no audio channels or no sample rate");
    }
    // Values beyond full scale in float files clip rather than wrap around.
    sf_command(file.handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    pegelwerk::FilterBank bank;
    if (!pegelwerk::BuildFilterBank(bank, file.info.samplerate)) {
        return fail("out of memory building the filter bank");
    }
    pegelwerk::LevelTable levels{};
    platform::ImageSurface strip(kStripWidth, kStripHeight);
    platform::ImageSurface panel(kPanelWidth, kPanelHeight);
    pegelwerk::DisplayInfo display;
    pegelwerk::SetDisplayInfo(display,
                              {static_cast<std::int32_t>(strip.dc()),
                               static_cast<std::int32_t>(panel.dc()), 13, 10, 5, 16, 160, 33},
                              levels);

    const auto channels = static_cast<std::size_t>(file.info.channels);
    std::vector<short> interleaved(pegelwerk::kFramesPerBuffer * channels);
    std::vector<std::int16_t> stereo(pegelwerk::kFramesPerBuffer * 2);

    writeHeader(stdout);
    for (long buffer = 0;; ++buffer) {
        const sf_count_t got = sf_readf_short(file.handle, interleaved.data(),
                                              static_cast<sf_count_t>(pegelwerk::kFramesPerBuffer));
        if (got < static_cast<sf_count_t>(pegelwerk::kFramesPerBuffer)) {
            if (sf_error(file.handle) != SF_ERR_NO_ERROR) {
                return fail(path + ": " + sf_strerror(file.handle));
            }
            break;
        }
        for (std::size_t frame = 0; frame < pegelwerk::kFramesPerBuffer; ++frame) {
            const short left = interleaved[frame * channels];
            const short right = channels > 1 ? interleaved[frame * channels + 1] : left;
            stereo[2 * frame] = left;
            stereo[2 * frame + 1] = right;
        }
        pegelwerk::ProcessBuffer(
            bank, levels,
            pegelwerk::SampleBuffer(reinterpret_cast<const std::byte*>(stereo.data()),
                                    pegelwerk::kBufferBytes));
        std::printf("%ld", buffer);
        for (const std::int32_t level : levels) {
            std::printf(",%d", level);
        }
        const pegelwerk::PaintedFrames frames = pegelwerk::PaintColumns(display, levels);
        for (const std::int32_t frame : frames) {
            std::printf(",%d", frame);
        }
        std::putchar('\n');
    }
    if (std::fflush(stdout) != 0) {
        return fail(std::string("cannot write the output: ") + std::strerror(errno));
    }
    return 0;
}

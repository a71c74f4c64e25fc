// analyser-levels: the meter levels of a recording, buffer by buffer, as CSV, and on request as
// pictures.
//
// Runs the library's own analysis and painting code on a sound file, so that what the meters
// would show can be read, compared and checked without a sound card or a display.

#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "band_analyser.h"
#include "level_pictures.h"
#include "meter_renderer.h"
#include "platform/surface.h"

namespace {

constexpr const char* kUsage =
    "usage: analyser-levels FILE [--panel OUT.png [--at SECONDS]] [--history OUT.png]\n"
    "                            [--scheme NAME] [--mask NAME] [--points] [--invert]\n"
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
    "Pictures (PNG; no display needed; the CSV is written all the same):\n"
    "  --panel OUT.png    the 738 x 217 meter panel with its labels as the program draws it\n"
    "                     after the last buffer\n"
    "  --at SECONDS       ... or after the buffer that holds this moment of the file\n"
    "  --history OUT.png  the levels over time: one pixel column per buffer (several buffers,\n"
    "                     by their peak, for more than 4,000), one row band per meter, coloured\n"
    "                     by the frame shown; seconds along the bottom, bands along the side\n"
    "  --scheme NAME      the colour scheme (default \"Gr\xC3\xBCn - Gelb - Rot\")\n"
    "  --mask NAME        the mask over the segments, or \"- Keine -\" (default \"Punkt\";\n"
    "                     panel only)\n"
    "  --points           show a point instead of a bar (panel only)\n"
    "  --invert           invert the mask (panel only)\n"
    "Names are compared without regard to case; an unknown one lists the valid names.\n"
    "\n"
    "Shows its progress on stderr for files longer than 5 seconds when stderr is a terminal and\n"
    "stdout is not.\n"
    "\n"
    "Exit status: 0 on success, 2 when the file cannot be read, a picture cannot be written or\n"
    "the arguments are wrong.\n";

// The front end's meter geometry: 33 frames of 16 x 160 pixels, columns 21 pixels apart.
constexpr int kStripWidth = 562;
constexpr int kStripHeight = 162;
constexpr int kPanelWidth = 738;
constexpr int kPanelHeight = 217;

// Shorter files are done before anyone would wonder how far along the tool is.
constexpr double kProgressMinSeconds = 5.0;

struct SoundFile {
    SNDFILE* handle = nullptr;
    SF_INFO info{};

    ~SoundFile() {
        if (handle != nullptr) {
            sf_close(handle);
        }
    }
};

struct Options {
    bool help = false;
    std::string path;
    std::optional<double> atSeconds;
    std::string atText;  // as typed, for messages
    levelpictures::Request pictures;

    bool wantsPictures() const {
        return pictures.panelPath.has_value() || pictures.historyPath.has_value();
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

// A number of seconds, all of the text, finite and not negative.
std::optional<double> parseSeconds(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || !std::isfinite(value) ||
        value < 0.0) {
        return std::nullopt;
    }
    return value;
}

// Fills `options` from the command line. Returns one line on the first mistake.
std::optional<std::string> parseArguments(int argc, char** argv, Options& options) {
    levelpictures::Request& pictures = options.pictures;
    std::optional<std::string> atText;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
            if (arg.empty()) {
                return std::string("an empty FILE name");
            }
            if (!options.path.empty()) {
                return "one FILE only, not both " + options.path + " and " + arg;
            }
            options.path = arg;
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return std::nullopt;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        std::optional<std::string> inlineValue;
        if (equals != std::string::npos) {
            inlineValue = arg.substr(equals + 1);
        }

        if (name == "--points" || name == "--invert") {
            if (inlineValue) {
                return name + " takes no value";
            }
            (name == "--points" ? pictures.points : pictures.invert) = true;
            continue;
        }
        std::optional<std::string>* slot = name == "--panel"     ? &pictures.panelPath
                                           : name == "--history" ? &pictures.historyPath
                                           : name == "--scheme"  ? &pictures.scheme
                                           : name == "--mask"    ? &pictures.mask
                                           : name == "--at"      ? &atText
                                                                 : nullptr;
        if (slot == nullptr) {
            return "unknown option " + name + " (see --help)";
        }
        if (slot->has_value()) {
            return name + " is given twice";
        }
        // The next argument is the value, unless it is another option: "--panel --at 3" lacks
        // the file name, it does not ask for a picture called "--at".
        if (!inlineValue && i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--") {
            inlineValue = argv[++i];
        }
        if (!inlineValue || inlineValue->empty()) {
            return name + " needs a value";
        }
        *slot = inlineValue;
    }

    if (options.path.empty()) {
        return std::string("no FILE given (see --help)");
    }
    if (atText) {
        options.atText = *atText;
        options.atSeconds = parseSeconds(*atText);
        if (!options.atSeconds) {
            return "--at needs a time in seconds, 0 or more, not \"" + *atText + "\"";
        }
        if (!pictures.panelPath) {
            return std::string("--at goes with --panel");
        }
    }
    if (!options.wantsPictures() &&
        (pictures.scheme || pictures.mask || pictures.points || pictures.invert)) {
        return std::string("--scheme, --mask, --points and --invert go with --panel or --history");
    }
    if (pictures.panelPath && pictures.historyPath &&
        *pictures.panelPath == *pictures.historyPath) {
        return "--panel and --history both name " + *pictures.panelPath;
    }
    return std::nullopt;
}

// Whether a picture can be written to `path`, checked before the work starts, so that a typing
// mistake does not cost a whole analysis.
std::optional<std::string> checkWritable(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_directory(path, error)) {
        return path + ": is a directory";
    }
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (!fs::is_directory(folder, error)) {
        return path + ": there is no folder " + folder.string();
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        return path + ": cannot write into " + folder.string() + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

// How far the analysis is, on one line of stderr that is rewritten in place. Only where a person
// watches: stderr a terminal, stdout not (CSV on the same screen would break the line up), and a
// file long enough to take a while.
class Progress {
  public:
    Progress(long totalBuffers, double seconds)
        : totalBuffers_(totalBuffers),
          seconds_(seconds),
          enabled_(totalBuffers > 0 && seconds > kProgressMinSeconds &&
                   ::isatty(STDERR_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 0) {}

    // After `done` buffers; redraws only when the whole percentage changes.
    void update(long done) {
        if (!enabled_) {
            return;
        }
        const long percent = done * 100 / totalBuffers_;
        if (percent == shownPercent_) {
            return;
        }
        shownPercent_ = percent;
        std::fprintf(stderr, "\ranalyser-levels: %3ld %% of %.1f s", percent, seconds_);
        std::fflush(stderr);
    }

    // Removes the line, so that what follows on stderr starts on a clean one.
    void clear() {
        if (shownPercent_ >= 0) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            shownPercent_ = -1;
        }
    }

  private:
    long totalBuffers_;
    double seconds_;
    bool enabled_;
    long shownPercent_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Options options;
    if (const auto mistake = parseArguments(argc, argv, options)) {
        return fail(*mistake);
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    levelpictures::Request& request = options.pictures;
    for (const auto* out : {&request.panelPath, &request.historyPath}) {
        if (*out) {
            if (const auto problem = checkWritable(**out)) {
                return fail(*problem);
            }
        }
    }
    const std::string& path = options.path;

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

    const double rateHz = file.info.samplerate;
    const long wholeBuffers =
        static_cast<long>(file.info.frames / static_cast<sf_count_t>(pegelwerk::kFramesPerBuffer));
    const double secondsPerBuffer = static_cast<double>(pegelwerk::kFramesPerBuffer) / rateHz;
    if ((options.atSeconds || request.historyPath) && wholeBuffers == 0) {
        return fail(path + ": shorter than one buffer of 1,764 frames, nothing to draw");
    }
    if (options.atSeconds) {
        // A hair of tolerance, so that a moment typed at a buffer's start selects that buffer.
        const double buffer = std::floor(*options.atSeconds / secondsPerBuffer + 1e-9);
        if (buffer >= static_cast<double>(wholeBuffers)) {
            char last[64];
            std::snprintf(last, sizeof last, "%.3f",
                          static_cast<double>(wholeBuffers) * secondsPerBuffer);
            return fail("--at " + options.atText + ": " + path + " has whole buffers up to " +
                        last + " s only");
        }
        request.panelAfterBuffer = static_cast<long>(buffer);
    }

    std::unique_ptr<levelpictures::Pictures> pictures;
    if (options.wantsPictures()) {
        request.sampleRateHz = file.info.samplerate;
        std::string problem;
        pictures = levelpictures::Pictures::start(request, problem);
        if (!pictures) {
            return fail(problem);
        }
    }

    pegelwerk::FilterBank bank;
    if (!pegelwerk::BuildFilterBank(bank, file.info.samplerate)) {
        return fail("out of memory building the filter bank");
    }
    pegelwerk::LevelTable levels{};
    // Without pictures the columns are painted all the same, into surfaces nobody looks at, so
    // that every run takes the same path through the engine.
    platform::ImageSurface strip(kStripWidth, kStripHeight);
    platform::ImageSurface panel(kPanelWidth, kPanelHeight);
    const std::int32_t sourceDc =
        pictures ? pictures->stripDc() : static_cast<std::int32_t>(strip.dc());
    const std::int32_t destDc =
        pictures ? pictures->panelDc() : static_cast<std::int32_t>(panel.dc());
    pegelwerk::DisplayInfo display;
    pegelwerk::SetDisplayInfo(display, pegelwerk::ProgramPanelLayout(sourceDc, destDc), levels);

    const auto channels = static_cast<std::size_t>(file.info.channels);
    std::vector<short> interleaved(pegelwerk::kFramesPerBuffer * channels);
    std::vector<std::int16_t> stereo(pegelwerk::kFramesPerBuffer * 2);
    Progress progress(wholeBuffers, static_cast<double>(file.info.frames) / rateHz);

    writeHeader(stdout);
    for (long buffer = 0;; ++buffer) {
        const sf_count_t got = sf_readf_short(file.handle, interleaved.data(),
                                              static_cast<sf_count_t>(pegelwerk::kFramesPerBuffer));
        if (got < static_cast<sf_count_t>(pegelwerk::kFramesPerBuffer)) {
            if (sf_error(file.handle) != SF_ERR_NO_ERROR) {
                progress.clear();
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
        if (pictures) {
            pictures->afterPaint(buffer, frames);
        }
        progress.update(buffer + 1);
    }
    progress.clear();
    if (std::fflush(stdout) != 0) {
        return fail(std::string("cannot write the output: ") + std::strerror(errno));
    }
    if (pictures) {
        if (const auto failure = pictures->finish()) {
            return fail(*failure);
        }
    }
    return 0;
}

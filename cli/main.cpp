// SPDX-License-Identifier: MIT
// analyser-levels: the meter levels of a recording, buffer by buffer, as CSV, and on request as
// pictures.
//
// Runs the library's own analysis and painting code on a sound file, so that what the meters
// would show can be read, compared and checked without a sound card or a display.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "band_analyser.h"
#include "level_csv.h"
#include "level_pictures.h"
#include "meter_layout.h"
#include "meter_renderer.h"
#include "options.h"
#include "platform/surface.h"
#include "progress.h"
#include "sound_file.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "analyser-levels: %s\n", message.c_str());
    return 2;
}

// The engine's state for one run, as the library keeps it for the live meters.
struct Meters {
    pegelwerk::FilterBank bank;
    pegelwerk::LevelTable levels{};
    pegelwerk::DisplayInfo display;

    void show(const pegelwerk::DisplayInfo& next) {
        pegelwerk::SetDisplayInfo(display, next, levels);
    }
};

// The buffer that holds --at's moment, if asked for one; one line when the file ends before it.
std::optional<std::string> choosePanelBuffer(const cli::Options& options,
                                             const cli::SoundFile& file, long wholeBuffers,
                                             levelpictures::Request& request) {
    if (!options.atSeconds) {
        return std::nullopt;
    }
    const double secondsPerBuffer =
        static_cast<double>(pegelwerk::kFramesPerBuffer) / static_cast<double>(file.sampleRateHz());
    // A hair of tolerance, so that a moment typed at a buffer's start selects that buffer.
    const double buffer = std::floor(*options.atSeconds / secondsPerBuffer + 1e-9);
    if (buffer >= static_cast<double>(wholeBuffers)) {
        char last[64];
        std::snprintf(last, sizeof last, "%.3f",
                      static_cast<double>(wholeBuffers) * secondsPerBuffer);
        return "--at " + options.atText + ": " + options.path + " has whole buffers up to " + last +
               " s only";
    }
    request.panelAfterBuffer = static_cast<long>(buffer);
    return std::nullopt;
}

// Every whole buffer of `file` through the analysis and the paint, one CSV row each. Returns one
// line when the file cannot be read on or the CSV cannot be written.
std::optional<std::string> analyse(cli::SoundFile& file, long wholeBuffers, Meters& meters,
                                   levelpictures::Pictures* pictures) {
    std::vector<std::int16_t> stereo(pegelwerk::kFramesPerBuffer * 2);
    cli::Progress progress(wholeBuffers, file.seconds());
    cli::writeCsvHeader(stdout);
    std::string error;
    for (long buffer = 0;; ++buffer) {
        const cli::SoundFile::Read read = file.next(stereo, error);
        if (read == cli::SoundFile::Read::Failed) {
            progress.clear();
            return error;
        }
        if (read == cli::SoundFile::Read::End) {
            break;
        }
        pegelwerk::ProcessBuffer(
            meters.bank, meters.levels,
            pegelwerk::SampleBuffer(reinterpret_cast<const std::byte*>(stereo.data()),
                                    pegelwerk::kBufferBytes));
        // The row shows the levels as analysed, before the paint lets them fall back.
        const pegelwerk::LevelTable analysed = meters.levels;
        const pegelwerk::PaintedFrames frames =
            pegelwerk::PaintColumns(meters.display, meters.levels);
        cli::writeCsvRow(stdout, buffer, analysed, frames);
        if (pictures != nullptr) {
            pictures->afterPaint(buffer, frames);
        }
        progress.update(buffer + 1);
    }
    progress.clear();
    if (std::fflush(stdout) != 0) {
        return std::string("cannot write the output: ") + std::strerror(errno);
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(cli::kUsage, stderr);
        return 2;
    }
    cli::Options options;
    if (const auto mistake = cli::parseArguments(argc, argv, options)) {
        return fail(*mistake);
    }
    if (options.help) {
        std::fputs(cli::kUsage, stdout);
        return 0;
    }
    if (options.listNames) {
        std::string problem;
        const auto names = levelpictures::Pictures::names(*options.listNames, problem);
        if (!names) {
            return fail(problem);
        }
        for (const std::string& name : *names) {
            std::printf("%s\n", name.c_str());
        }
        return std::fflush(stdout) == 0 ? 0 : fail("cannot write the names");
    }
    levelpictures::Request& request = options.pictures;
    for (const auto* out : {&request.panelPath, &request.historyPath}) {
        if (*out) {
            if (const auto problem = cli::checkWritable(**out)) {
                return fail(*problem);
            }
        }
    }

    std::string problem;
    const std::unique_ptr<cli::SoundFile> file = cli::SoundFile::open(options.path, problem);
    if (!file) {
        return fail(problem);
    }
    const long wholeBuffers =
        static_cast<long>(file->frames() / static_cast<std::int64_t>(pegelwerk::kFramesPerBuffer));
    if ((options.atSeconds || request.historyPath) && wholeBuffers == 0) {
        return fail(options.path + ": shorter than one buffer of 1,764 frames, nothing to draw");
    }
    if (const auto late = choosePanelBuffer(options, *file, wholeBuffers, request)) {
        return fail(*late);
    }

    Meters meters;
    if (!pegelwerk::BuildFilterBank(meters.bank, file->sampleRateHz())) {
        return fail("out of memory building the filter bank");
    }
    std::unique_ptr<levelpictures::Pictures> pictures;
    // Without pictures the columns are painted all the same, into surfaces nobody looks at, so
    // that every run takes the same path through the engine.
    platform::ImageSurface strip(meterlayout::kStripWidth, meterlayout::kStripHeight);
    platform::ImageSurface panel(meterlayout::kPanelWidth, meterlayout::kPanelHeight);
    if (options.wantsPictures()) {
        request.sampleRateHz = file->sampleRateHz();
        // The composition hands its strip and panel to this run's meters, as the program's
        // composition hands them to the library.
        pictures = levelpictures::Pictures::start(
            request, [&meters](const pegelwerk::DisplayInfo& next) { meters.show(next); }, problem);
        if (!pictures) {
            return fail(problem);
        }
    } else {
        meters.show(meterlayout::displayFor<pegelwerk::DisplayInfo>(
            static_cast<std::int32_t>(strip.dc()), static_cast<std::int32_t>(panel.dc())));
    }

    if (const auto failure = analyse(*file, wholeBuffers, meters, pictures.get())) {
        return fail(*failure);
    }
    if (pictures) {
        if (const auto failure = pictures->finish()) {
            return fail(*failure);
        }
    }
    return 0;
}

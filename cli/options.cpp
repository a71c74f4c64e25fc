// SPDX-License-Identifier: MIT
#include "options.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace cli {

const char* const kUsage =
    "usage: analyser-levels FILE [--panel OUT.png [--at SECONDS]] [--history OUT.png]\n"
    "                            [--scheme NAME] [--mask NAME] [--points] [--invert]\n"
    "       analyser-levels --list-schemes | --list-masks | --help\n"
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
    "  --panel OUT.png    the meter panel with its labels as the program draws it after the\n"
    "                     last buffer\n"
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
    "  --list-schemes     print the names of the colour schemes, one a line, and exit\n"
    "  --list-masks       print the names of the masks, one a line, and exit\n"
    "\n"
    "Shows its progress on stderr for files longer than 5 seconds when stderr is a terminal and\n"
    "stdout is not.\n"
    "\n"
    "Exit status: 0 on success, 2 when the file cannot be read, a picture cannot be written or\n"
    "the arguments are wrong.\n";

namespace {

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

// What an option that takes a value fills in; null for a name the tool does not know.
std::optional<std::string>* valueSlot(const std::string& name, Options& options,
                                      std::optional<std::string>& atText) {
    levelpictures::Request& pictures = options.pictures;
    return name == "--panel"     ? &pictures.panelPath
           : name == "--history" ? &pictures.historyPath
           : name == "--scheme"  ? &pictures.scheme
           : name == "--mask"    ? &pictures.mask
           : name == "--at"      ? &atText
                                 : nullptr;
}

// One option at argv[i], "--name" or "--name=value"; a value may also be the next argument, in
// which case `i` moves on to it.
std::optional<std::string> takeOption(int argc, char** argv, int& i, Options& options,
                                      std::optional<std::string>& atText) {
    const std::string arg = argv[i];
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    std::optional<std::string> value;
    if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
    }

    if (name == "--points" || name == "--invert") {
        if (value) {
            return name + " takes no value";
        }
        (name == "--points" ? options.pictures.points : options.pictures.invert) = true;
        return std::nullopt;
    }
    std::optional<std::string>* const slot = valueSlot(name, options, atText);
    if (slot == nullptr) {
        return "unknown option " + name + " (see --help)";
    }
    if (slot->has_value()) {
        return name + " is given twice";
    }
    // The next argument is the value, unless it is another option: "--panel --at 3" lacks the
    // file name, it does not ask for a picture called "--at".
    if (!value && i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--") {
        value = argv[++i];
    }
    if (!value || value->empty()) {
        return name + " needs a value";
    }
    *slot = value;
    return std::nullopt;
}

// The rules between options, once all are read.
std::optional<std::string> checkCombinations(Options& options,
                                             const std::optional<std::string>& atText) {
    const levelpictures::Request& pictures = options.pictures;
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

}  // namespace

std::optional<std::string> parseArguments(int argc, char** argv, Options& options) {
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
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
            return std::nullopt;
        } else if (arg == "--list-schemes" || arg == "--list-masks") {
            options.listNames = arg == "--list-schemes" ? levelpictures::Names::Schemes
                                                        : levelpictures::Names::Masks;
            return std::nullopt;
        } else if (auto mistake = takeOption(argc, argv, i, options, atText)) {
            return mistake;
        }
    }
    return checkCombinations(options, atText);
}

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

}  // namespace cli

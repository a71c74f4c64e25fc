// SPDX-License-Identifier: MIT
#pragma once

// The pictures analyser-levels draws of a recording: the meter panel as the program shows it, and
// the history of the levels. Free of Qt in its interface, so that the tool's main part builds
// without it; the Qt side lives in level_pictures.cpp.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pegelwerk/meter_renderer.h"

namespace levelpictures {

struct Request {
    std::optional<std::string> panelPath;    // PNG of the meter panel
    std::optional<std::string> historyPath;  // PNG of the level history
    std::optional<int> historyWidthPx;       // of the history's time axis; see ColumnMap
    // The buffer after whose painting the panel is taken; the last one when not given.
    std::optional<long> panelAfterBuffer;
    // The appearance; the program's start-up choice where not given. Names as the program's
    // lists show them or in ASCII (ascii_name.h), compared without regard to case; the mask may be
    // "- Keine -".
    std::optional<std::string> scheme;
    std::optional<std::string> mask;
    bool points = false;
    bool invert = false;
    std::int32_t sampleRateHz = 0;
    // Which bands have a filter at the rate; the others are drawn as absent.
    std::array<bool, pegelwerk::kBandCount> bandBuilt{};
};

// The two lists of names that --scheme and --mask choose from.
enum class Names { Schemes, Masks };

// Receives the strip and the panel the composition made, with the meter geometry, as the library
// receives them from the program's composition.
using ShowDisplay = std::function<void(const pegelwerk::DisplayInfo&)>;

// One run's pictures. The panel is built from the program's own parts (its image lists, its
// composition over plain values, its labels' texts, places and face), without a widget; QtGui
// draws the lines and writes the PNG, the tool draws the texts itself (picture_text.h), so that
// neither a display nor Qt's application or platform plugins are needed. Main thread only;
// everything here allocates.
class Pictures {
  public:
    // Composes the appearance asked for, handing the composed strip and the panel to `show`
    // before it returns, and finds the face of the texts. Returns null with one line in `error`
    // when a scheme or mask is unknown (the line lists the valid names), no face is installed
    // or the build draws no pictures.
    static std::unique_ptr<Pictures> start(const Request& request, const ShowDisplay& show,
                                           std::string& error);

    // The names of `which` in the order the program's list shows them, UTF-8, as --scheme and
    // --mask take them. Nothing, with one line in `error`, when the build draws no pictures. Needs
    // neither Qt's application nor a platform.
    static std::optional<std::vector<std::string>> names(Names which, std::string& error);
    ~Pictures();
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    // Called after buffer `buffer` has been painted, with the frames PaintColumns painted.
    void afterPaint(long buffer, const pegelwerk::PaintedFrames& frames);

    // Writes the pictures asked for. Returns one line naming the file on failure.
    std::optional<std::string> finish();

  private:
    struct State;
    explicit Pictures(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace levelpictures

// SPDX-License-Identifier: MIT
// The pictures in a build without the Qt front end: analyser-levels still writes its CSV there,
// and refuses a picture with a line that says why.

#include "level_pictures.h"

#include <utility>

namespace levelpictures {

struct Pictures::State {};

Pictures::Pictures(std::unique_ptr<State> state) : state_(std::move(state)) {}
Pictures::~Pictures() = default;

std::unique_ptr<Pictures> Pictures::start(const Request&, const ShowDisplay&, std::string& error) {
    error = "this analyser-levels was built without the Qt front end and draws no pictures";
    return nullptr;
}

std::optional<std::vector<std::string>> Pictures::names(Names, std::string& error) {
    error = "this analyser-levels was built without the Qt front end and knows no names";
    return std::nullopt;
}

void Pictures::afterPaint(long, const pegelwerk::PaintedFrames&) {}

std::optional<std::string> Pictures::finish() {
    return std::nullopt;
}

}  // namespace levelpictures

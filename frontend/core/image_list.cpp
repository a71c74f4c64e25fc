// SPDX-License-Identifier: MIT
#include "image_list.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>

#include "joined_text.h"

namespace frontend {

namespace {

// index.tsv columns: list, position, key, tag, file name.
constexpr std::size_t kColumnCount = 5;

struct IndexLine {
    int position = 0;
    ImageEntry entry;
    std::string fileName;
};

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

}  // namespace

int LookupResult::error() const {
    switch (status) {
        case LookupStatus::Found:
            return 0;
        case LookupStatus::KeyNotFound:
            return kErrKeyNotFound;
        case LookupStatus::Unusable:
            break;
    }
    return kErrPictureUnusable;
}

ImageList ImageList::fromIndex(const std::string& listName, const std::string* index,
                               const std::string& source, const PictureReader& read) {
    ImageList list;
    if (index == nullptr) {
        list.loadError_ = Joined({"cannot read ", source});
        return list;
    }
    // A malformed index loads nothing: a list with a hole or a shifted column would hand the
    // meters the wrong picture for a position, which is worse than no picture at all.
    const auto malformed = [&](std::size_t lineNumber, const std::string& why) {
        ImageList broken;
        broken.loadError_ = Joined({source, " line ", std::to_string(lineNumber), ": ", why});
        return broken;
    };

    std::vector<IndexLine> lines;
    const std::vector<std::string> rows = split(*index, '\n');
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].empty()) {
            continue;
        }
        const std::vector<std::string> columns = split(rows[i], '\t');
        if (columns.size() != kColumnCount) {
            return malformed(i + 1,
                             Joined({"expected ", std::to_string(kColumnCount), " columns"}));
        }
        if (columns[0] != listName) {
            continue;
        }
        int position = 0;
        const std::string& number = columns[1];
        const auto parsed = std::from_chars(number.data(), number.data() + number.size(), position);
        if (parsed.ec != std::errc() || parsed.ptr != number.data() + number.size()) {
            return malformed(i + 1, "position is not a number");
        }
        IndexLine line;
        line.position = position;
        line.entry.key = columns[2];
        line.entry.tag = columns[3];
        line.fileName = columns[4];
        lines.push_back(std::move(line));
    }
    if (lines.empty()) {
        return malformed(rows.size(), Joined({"no entries for list ", listName}));
    }

    std::sort(lines.begin(), lines.end(),
              [](const IndexLine& a, const IndexLine& b) { return a.position < b.position; });
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].position != static_cast<int>(i) + 1) {
            return malformed(rows.size(), Joined({"positions of list ", listName, " are not 1..",
                                                  std::to_string(lines.size()), " without gaps"}));
        }
    }

    list.indexRead_ = true;
    list.entries_.reserve(lines.size());
    for (IndexLine& line : lines) {
        line.entry.picture = read(line.fileName);
        if (line.entry.picture.isNull() && list.loadError_.empty()) {
            list.loadError_ = Joined({"cannot decode ", line.fileName});
        }
        list.entries_.push_back(std::move(line.entry));
    }
    return list;
}

const ImageEntry& ImageList::at(int position) const {
    if (position < 1 || position > count()) {
        throw std::out_of_range("image list position out of range");
    }
    return entries_[static_cast<std::size_t>(position - 1)];
}

LookupResult ImageList::find(std::string_view key) const {
    if (!indexRead_) {
        return {LookupStatus::Unusable, nullptr};
    }
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const ImageEntry& entry) { return entry.key == key; });
    if (it == entries_.end()) {
        return {LookupStatus::KeyNotFound, nullptr};
    }
    if (it->picture.isNull()) {
        return {LookupStatus::Unusable, nullptr};
    }
    return {LookupStatus::Found, &*it};
}

}  // namespace frontend

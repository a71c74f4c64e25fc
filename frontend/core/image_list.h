// SPDX-License-Identifier: MIT
#pragma once

// The image lists of the form: numbered entries with keys and tags and their pictures, read from
// an index and the picture files it names. Without a toolkit: each front end hands in the index's
// text and a reader of its picture files (embedded as resources in both programs).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "picture.h"

namespace frontend {

// Numbers a failed lookup reports, so that the program can show the user what went wrong.
inline constexpr int kErrKeyNotFound = 35601;  // the list is fine but has no entry with that key
// The entry exists but its picture could not be decoded, or the list itself could not be read
// (then whether the key exists is unknown). Our own number, distinct from kErrKeyNotFound.
inline constexpr int kErrPictureUnusable = 35700;

struct ImageEntry {
    std::string key;  // UTF-8, compared exactly
    std::string tag;  // the scheme colour as text, e.g. "00 FF 00"; empty for masks
    Picture picture;  // null when the file could not be decoded
};

enum class LookupStatus { Found, KeyNotFound, Unusable };

struct LookupResult {
    LookupStatus status = LookupStatus::KeyNotFound;
    // The entry when found, else null. Points into the list and lives as long as the list does.
    const ImageEntry* entry = nullptr;

    bool found() const { return status == LookupStatus::Found; }
    // 0 when found, kErrKeyNotFound or kErrPictureUnusable.
    int error() const;
};

// Decodes the picture file `fileName` that an index names; a null picture when it cannot.
using PictureReader = std::function<Picture(const std::string& fileName)>;

// Threads: loading may run on any thread and allocates. A loaded list is immutable: its const
// members may be called from any thread, do not block and do not allocate.
class ImageList {
  public:
    // The entries of list `listName` ("IL", "ILM") in `index`, the text of an index.tsv: one line
    // per entry, tab-separated list, position, key, tag and file name, in UTF-8. `source` names
    // the index in messages. Never throws: an index that is missing (`index` null) or malformed
    // gives an empty list with loadError() set; a picture that cannot be decoded keeps its entry,
    // with a null picture, and sets loadError() too.
    static ImageList fromIndex(const std::string& listName, const std::string* index,
                               const std::string& source, const PictureReader& read);

    int count() const { return static_cast<int>(entries_.size()); }
    // `position` is 1..count(); throws std::out_of_range otherwise.
    const ImageEntry& at(int position) const;
    // The lowest-numbered entry whose key equals `key` exactly. Unusable when that entry has no
    // picture or when the index could not be read.
    LookupResult find(std::string_view key) const;

    // Empty when the index and every picture loaded; otherwise one line on the first problem.
    const std::string& loadError() const { return loadError_; }

  private:
    std::vector<ImageEntry> entries_;
    std::string loadError_;
    bool indexRead_ = false;
};

}  // namespace frontend

#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace frontend {

// Numbers a failed lookup reports, so that the program can show the user what went wrong.
inline constexpr int kErrKeyNotFound = 35601;  // the list is fine but has no entry with that key
// The entry exists but its picture could not be decoded, or the list itself could not be read
// (then whether the key exists is unknown). Our own number, distinct from kErrKeyNotFound.
inline constexpr int kErrPictureUnusable = 35700;

struct ImageEntry {
    QString key;  // compared exactly, case-sensitive
    QString tag;  // the scheme colour as text, e.g. "00 FF 00"; empty for masks
    // Format_RGB32 at the stored size and pixels; null when the file could not be decoded.
    QImage picture;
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

// A numbered list of pictures with keys and tags, read from an index.tsv and the PNG files it
// names. The program's own lists are embedded in it as Qt resources, so they always come along.
//
// Threads: loading may run on any thread; it reads resources or files and allocates. A loaded list
// is immutable: its const members may be called from any thread, do not block and do not allocate.
class ImageList {
  public:
    // Where the program carries its pictures (a Qt resource folder).
    static QString embeddedFolder();

    // Reads the entries of list `listName` ("IL", "ILM") from `folder`/index.tsv. Never throws: an
    // index that is missing or malformed gives an empty list with loadError() set; a picture that
    // cannot be decoded keeps its entry, with a null picture, and sets loadError() too.
    static ImageList load(const QString& listName, const QString& folder = embeddedFolder());
    // The embedded meter strips and masks.
    static ImageList loadIL();
    static ImageList loadILM();

    int count() const { return static_cast<int>(entries_.size()); }
    // `position` is 1..count(); throws std::out_of_range otherwise.
    const ImageEntry& at(int position) const;
    // The lowest-numbered entry whose key equals `key` exactly. Unusable when that entry has no
    // picture or when the index could not be read.
    LookupResult find(const QString& key) const;

    // Empty when the index and every picture loaded; otherwise one line on the first problem.
    const QString& loadError() const { return loadError_; }

  private:
    std::vector<ImageEntry> entries_;
    QString loadError_;
    bool indexRead_ = false;
};

}  // namespace frontend

#pragma once

// The folder import: walking a root for audio files, reading their tags and
// covers, and merging the result into the document so that known tracks keep
// their ids and places, new files become tracks, and tracks whose files are
// gone are dropped from everything that used them, with a report.
//
// Threading: scanFolder and the importer run on the worker pool; mergeScan is
// a pure function applied on the GUI thread by the store.

#include "library/folder_import.h"
#include "library/pictures.h"
#include "library/tag_reader.h"

#include <QSet>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace vorn {

struct ScannedFile {
    QString rel;
    QString name;
    std::optional<QString> folderArt; // relative path of the folder picture
    // Filled in by the tag reader.
    QString title;
    QString artist;
    std::optional<double> durationS;
    std::optional<QString> cover;
    // The file as the walk saw it; kept only when the values above really
    // come from that file (its tags were read, or its track already held them).
    std::optional<FileStamp> stamp;
};

struct ScanResult {
    std::vector<ScannedFile> files;
    bool reachable = true; // false when the root folder itself could not be listed
    // Audio files whose names are not valid in the system's encoding (a
    // Latin-1 name on a UTF-8 system): Qt can't give such a name back to the
    // file system, so they can't be played and are left out, and counted.
    int unreadableNames = 0;
};

inline constexpr int kMaxScanDepth = 6;

// Walks the root depth first in listing order, down to six levels below it,
// skipping names that begin with "." and folders that can't be listed.
// onProgress gets the number of audio files found so far. A stop ends the
// walk at the next entry (the result is then incomplete).
ScanResult scanFolder(const QString& rootPath, const std::function<void(int)>& onProgress = {},
                      std::stop_token stop = {});

// cover, folder, front, album or artwork with .jpg, .jpeg, .png or .webp, any case.
bool isFolderPicture(const QString& fileName);

// Which files of an import a merge is given.
enum class ScanPart {
    Batch, // some, while the import runs: tracks are added and filled in, none is dropped, nothing reported
    Last,  // every file the walk found: the root's tracks not among them are gone, with the report
};

// Merges the scan of one root into the document (see the file comment).
// leftOut counts only in the last part.
Doc mergeScan(const Doc& doc, const QString& rootId, const std::vector<ScannedFile>& files, int leftOut = 0,
              ScanPart part = ScanPart::Last);

// Batches go out every this many files or this often, whichever comes first.
inline constexpr int kBatchFiles = 200;
inline constexpr std::chrono::milliseconds kBatchInterval{100};

// What the import reads files with (tests count the reads through it).
struct TrackReaders {
    std::function<TrackTags(const QString& path, const QString& fileName)> tags = readTrackTags;
    std::function<std::optional<QString>(const QString& path)> folderArt = readFolderArt;
};

// The import behind adding and rescanning a folder. Tags are read by a few
// workers at once, each checking for a stop between files; scan order is
// kept. What is read goes out in batches (in scan order, without the files
// whose tracks it would not change); the last merge holds every file.
// A rescan reads no tags of a file whose size and modification time are
// those its track was stamped with, nor of one whose track already has a
// cover, a duration and an artist (stored values are never overwritten).
class FolderScanner final : public FolderImporter {
public:
    explicit FolderScanner(int workers = 0, TrackReaders readers = {});
    Result import(const Root& root, const Doc& snapshot, const Listener& listener, std::stop_token stop) override;

private:
    int m_workers;
    TrackReaders m_readers;
};

} // namespace vorn

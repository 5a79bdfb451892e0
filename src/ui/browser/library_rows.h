#pragma once

// What the library browser lists, as plain functions and one cache: which
// formats this computer plays, the natural order of texts, and the rows
// (folders, sub-folders, tracks and the closing "Add folder") for a search,
// a category, the folded folders and a sort order.
//
// RowSource keeps, per track record (by identity), the lower-cased search
// text, the collation keys and the track's folder group, and the tracks in
// each sort order, so that a keystroke in the search field filters already
// sorted tracks and sorts nothing.
//
// Threading: GUI thread (the functions are pure and may run anywhere).

#include "library/library_document.h"

#include <QCollatorSortKey>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vorn {

inline constexpr const char* kPrefFoldersFolded = "vorn:folders-folded";
inline constexpr const char* kPrefLibrarySort = "vorn:library-sort";

enum class SortOrder { Title, Artist, File };
// "title", "artist", "file"; anything else (or nothing) is "title".
SortOrder sortOrderFrom(const std::optional<QString>& stored);
QString sortOrderText(SortOrder order);
// "Title", "Artist", "File name".
QString sortOrderLabel(SortOrder order);

// A JSON array of row keys; anything else folds nothing.
QSet<QString> foldedFoldersFrom(const std::optional<QString>& stored);
QString foldedFoldersText(const QSet<QString>& folded);

// --- formats

struct AudioFormat {
    const char* extension;
    const char* mediaType;
    const char* label;
};
// mp3, m4a, aac, flac, ogg, oga, opus, wav, webm, with the media type asked and the label shown.
const std::vector<AudioFormat>& audioFormats();
// The extensions the platform says yes to; all nine when it says no to every one.
QSet<QString> playableFormatsFrom(const std::function<bool(const QString&)>& canPlay);
// Asked of the audio platform once a run, then kept.
const QSet<QString>& playableFormats();
// "mp3" for "song.MP3", the name's or (without one) rel's text after the last "."; empty without one.
QString extensionOf(const Track& track);
bool isPlayable(const Track& track, const QSet<QString>& formats);
// "MP3, AAC, FLAC, OGG, Opus, WAV and WebM"; "nothing" for none.
QString formatList(const QSet<QString>& formats);

// --- texts and order

// The longest run of leading "/" segments all the paths share; empty for
// no paths or when one is empty.
QString commonFolder(const QStringList& paths);
// A key that orders texts naturally: digit runs by value, letters without
// regard to case or accents; by the first kShownChars characters.
QCollatorSortKey naturalKey(const QString& text);
// <0, 0, >0.
int naturalCompare(const QString& a, const QString& b);
// The last segment of a root path as shown (shownText), ignoring trailing separators ("/" for "/").
QString folderName(const QString& rootPath);
// The folder of a track: rel with "\" as "/", without its last segment and empty segments.
QString trackFolder(const QString& rel);

// The category's ids that are still tracks.
qsizetype categoryTrackCount(const LibraryDocument& doc, const Category& category);

// --- rows

struct BrowserRow {
    enum class Kind { Folder, SubFolder, Track, Add };
    Kind kind = Kind::Add;
    // Folder: the root's id; sub-folder: root id + "/" + full; add: "add"; empty
    // for a track (rowKey gives "t:" + its id), so a build makes no text per track.
    QString key;
    Ptr<Root> root;
    QString dir;  // sub-folder: the group, relative to the root's common folder
    QString full; // sub-folder: relative to the root
    qsizetype count = 0;
    qsizetype matches = 0;
    bool closed = false;
    Ptr<Track> track;
    int depth = 0;
};

// The row's key: key, or "t:" + the track's id.
QString rowKey(const BrowserRow& row);

struct RowQuery {
    QString search;                          // as typed; trimmed and lower-cased here
    const QSet<QString>* category = nullptr; // the chosen category's track ids
    QSet<QString> folded;
    SortOrder sort = SortOrder::Title;
};

class RowSource {
public:
    std::vector<BrowserRow> build(const List<Root>& roots, const Ptr<TrackTable>& tracks, const RowQuery& query);
    // How many tracks the last build found passing (all when not filtering).
    qsizetype passing() const { return m_passing; }

private:
    struct Info {
        Ptr<Track> track;
        QString search;
        std::optional<QCollatorSortKey> title, artist, file;
        QString folder;
        QString group;
        int root = -1;  // index in the roots, or -1 for rootless
        int groupAt = -1; // index in its root's groups, -1 for the root's own tracks
    };
    struct RootShape {
        QString common;
        QStringList groups; // non-empty groups in natural order
        QHash<QString, qsizetype> groupCount;
        qsizetype count = 0;
    };
    void refresh(const List<Root>& roots, const Ptr<TrackTable>& tracks);
    const std::vector<int>& sorted(SortOrder order);
    const QCollatorSortKey& key(Info& info, SortOrder order);

    Ptr<TrackTable> m_tracks;
    List<Root> m_roots;
    std::vector<Info> m_info;
    QHash<const Track*, int> m_byRecord;
    std::vector<RootShape> m_shapes;
    std::optional<std::vector<int>> m_sorted[3];
    // The tracks passing recent searches (no category), in the sort order they
    // were found for: erasing a character finds its list here, and typing one
    // more searches only the list of the text before it.
    struct Found {
        SortOrder sort;
        std::vector<int> passing;
    };
    QHash<QString, Found> m_found;
    qsizetype m_passing = 0;
};

// One build with a fresh cache (tests, one-off uses).
std::vector<BrowserRow> buildRows(const List<Root>& roots, const Ptr<TrackTable>& tracks, const RowQuery& query);

} // namespace vorn

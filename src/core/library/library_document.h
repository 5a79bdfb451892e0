#pragma once

// The library document: everything the game master builds, as one immutable
// value with structural sharing. Records are shared_ptr<const T>; lists are
// shared immutable vectors of them; the document itself is a
// shared_ptr<const LibraryDocument>. An edit copies only the path to its
// change, so "unchanged" is pointer identity, and a refused edit returns the
// very document it was given.
//
// Every record keeps the JSON fields it does not know (`extra`, in file
// order) and writes them back after its own fields. Fields whose absence
// means something ("a missing value is read as …") are optional.
//
// Threading: documents are immutable and may be read from any thread; the
// desk makes and replaces them on the GUI thread.

#include "library/pad_mode.h"
#include "util/ids.h"
#include "util/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vorn {

template <typename T> using Ptr = std::shared_ptr<const T>;
template <typename T> using List = std::shared_ptr<const std::vector<Ptr<T>>>;

template <typename T> List<T> emptyList() {
    static const List<T> empty = std::make_shared<const std::vector<Ptr<T>>>();
    return empty;
}
template <typename T> std::size_t sizeOf(const List<T>& list) { return list ? list->size() : 0; }

// What playlists, scenes and pads show: a palette colour or a picture.
struct Icon {
    std::optional<QString> color;
    std::optional<QString> image; // a data URL
    json::object extra;
    bool operator==(const Icon& o) const { return color == o.color && image == o.image && extra == o.extra; }
    static Icon ofColor(QString c) { return Icon{std::move(c), std::nullopt, {}}; }
    static Icon ofImage(QString url) { return Icon{std::nullopt, std::move(url), {}}; }
};

struct Root {
    QString id;
    QString path;
    json::object extra;
};

// A file's size and modification time as the last import that read it saw
// them: while they match, reading its tags again would give the same track.
struct FileStamp {
    qint64 size = 0;
    qint64 modifiedMs = 0; // since 1970, UTC
    bool operator==(const FileStamp&) const = default;
};

struct Track {
    QString id;
    QString rootId;
    QString rel;
    QString name;
    QString title;
    QString artist;
    std::optional<double> durationS;
    std::optional<QString> cover;
    // "fileSize" and "fileModified"; written only when known, so a track that
    // no import has read since (an older library) keeps its old form.
    std::optional<FileStamp> stamp;
    json::object extra;
};

struct Playlist {
    QString id;
    QString name;
    Icon icon;
    QStringList trackIds;
    bool loop = true;
    std::optional<double> crossfadeS; // missing reads as 0
    std::optional<double> volume;     // missing reads as 0.8
    json::object extra;

    double crossfade() const { return crossfadeS.value_or(0.0); }
    double level() const { return volume.value_or(0.8); }
};

struct Clip {
    QString id;
    QString kind; // "track" or "playlist"
    QString refId;
    double at = 0;
    json::object extra;
};

struct Lane {
    QString id;
    QString name;
    std::optional<double> volume; // a missing level falls back by what the lane plays
    std::optional<bool> loop;
    List<Clip> clips = emptyList<Clip>();
    json::object extra;
};

struct Scene {
    QString id;
    QString name;
    Icon icon;
    std::optional<double> lengthS; // nothing: automatic
    List<Lane> lanes = emptyList<Lane>();
    json::object extra;
};

struct Pad {
    QString id;
    QString name;
    Icon icon;
    QString trackId;
    std::optional<double> volume; // missing reads as 1
    PadMode mode = PadMode::Overlap;
    json::object extra;

    double level() const { return volume.value_or(1.0); }
};

struct Category {
    QString id;
    QString name;
    QString color;
    QStringList trackIds;
    json::object extra;
};

struct Binding {
    QString id;
    QString control;
    QString command;
    json::object args;
    json::object extra;
};

struct Surface {
    QString id;
    QString kind; // "hotkeys" or "midi"
    QString name;
    std::optional<QString> port;
    List<Binding> bindings = emptyList<Binding>();
    std::optional<int> lit; // missing reads as 127
    json::object extra;
};

// The tracks in insertion order, with an index by id.
class TrackTable {
public:
    TrackTable() = default;
    explicit TrackTable(std::vector<Ptr<Track>> tracks);

    const std::vector<Ptr<Track>>& all() const { return m_tracks; }
    std::size_t size() const { return m_tracks.size(); }
    bool contains(const QString& id) const { return m_index.contains(id); }
    // The track, or null.
    Ptr<Track> find(const QString& id) const;

private:
    std::vector<Ptr<Track>> m_tracks;
    QHash<QString, qsizetype> m_index;
};

// How many tracks a set holds and what uses them.
struct UsageReport {
    qint64 tracks = 0;
    QStringList playlists;
    QStringList scenes;
    qint64 pads = 0;
    bool operator==(const UsageReport&) const = default;
};

struct LibraryDocument {
    double version = 1;
    List<Root> roots = emptyList<Root>();
    Ptr<TrackTable> tracks = std::make_shared<const TrackTable>();
    List<Playlist> playlists = emptyList<Playlist>();
    List<Scene> scenes = emptyList<Scene>();
    List<Pad> board = emptyList<Pad>();
    List<Category> categories = emptyList<Category>();
    List<Surface> surfaces = emptyList<Surface>();
    Ptr<json::object> extra = std::make_shared<const json::object>();

    // Only in memory, never written: what the last scan dropped.
    qint64 removed = 0;
    std::optional<UsageReport> dropped;
    // Files the last scan left out because their names can't be read as text.
    qint64 leftOut = 0;
};

using Doc = Ptr<LibraryDocument>;

Doc emptyLibrary();

// Builds the document from a validated, normalised JSON object. Fields of a
// wrong type read as missing; nothing here fails.
Doc documentFromJson(const json::object& o);
// The document as the library file holds it: two-space indentation, no
// trailing newline, without `removed` and `dropped`.
std::string documentToJsonText(const LibraryDocument& doc);

// Reading and writing single records (the remote protocol and tests use them).
Icon iconFromJson(const json::value& v);
void writeIcon(JsonWriter& w, const Icon& icon);

// --- small helpers for edits: each returns the same pointer when nothing changed.

template <typename T> Ptr<T> findById(const List<T>& list, const QString& id) {
    for (const auto& item : *list)
        if (item->id == id)
            return item;
    return nullptr;
}

template <typename T> List<T> appended(const List<T>& list, Ptr<T> item) {
    auto copy = std::make_shared<std::vector<Ptr<T>>>(*list);
    copy->push_back(std::move(item));
    return copy;
}

// Calls fn on every item; fn returns the item itself or a replacement.
template <typename T, typename Fn> List<T> mapped(const List<T>& list, Fn&& fn) {
    std::shared_ptr<std::vector<Ptr<T>>> copy;
    for (std::size_t i = 0; i < list->size(); ++i) {
        Ptr<T> next = fn((*list)[i]);
        if (next != (*list)[i] && !copy) {
            copy = std::make_shared<std::vector<Ptr<T>>>(*list);
        }
        if (copy)
            (*copy)[i] = std::move(next);
    }
    return copy ? List<T>(copy) : list;
}

template <typename T, typename Pred> List<T> without(const List<T>& list, Pred&& drop) {
    std::shared_ptr<std::vector<Ptr<T>>> copy;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const bool gone = drop((*list)[i]);
        if (gone && !copy) {
            copy = std::make_shared<std::vector<Ptr<T>>>(list->begin(), list->begin() + std::ptrdiff_t(i));
        } else if (!gone && copy) {
            copy->push_back((*list)[i]);
        }
    }
    return copy ? List<T>(copy) : list;
}

// The item with that id replaced by fn(item); the same list when there is
// none or fn returns the item unchanged.
template <typename T, typename Fn> List<T> updatedById(const List<T>& list, const QString& id, Fn&& fn) {
    return mapped(list, [&](const Ptr<T>& item) { return item->id == id ? Ptr<T>(fn(item)) : item; });
}

// A copy of the document with one field changed.
template <typename Fn> Doc withDoc(const Doc& doc, Fn&& change) {
    auto copy = std::make_shared<LibraryDocument>(*doc);
    change(*copy);
    return copy;
}

// A copy of a record to change.
template <typename T> std::shared_ptr<T> edit(const Ptr<T>& record) { return std::make_shared<T>(*record); }

} // namespace vorn

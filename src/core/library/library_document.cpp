/*
 * Turns the library's JSON into an immutable document and the document back into the text of the
 * library file. Reading goes from documentFromJson through a reader for each record type, built on
 * small typed lookups that treat a missing or mistyped field alike. Writing mirrors this from
 * documentToJsonText down, each record putting out its own fields in a fixed order. Reader and
 * writer of a record are tied by field names: a name the reader claims stays out of `extra`, so it
 * survives a save only if the writer puts it out. Tracks have to be read before the board, because
 * pads look up their track while being read.
 */
#include "library/library_document.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <initializer_list>
#include <string_view>

namespace vorn {

namespace {

// Gives a pointer into the object itself, or null when the key is absent; it is good only as long
// as the object lives and is not changed.
const json::value* field(const json::object& o, std::string_view key) {
    return o.if_contains(json::string_view(key.data(), key.size()));
}

// Missing, null and mistyped all become an empty string, so a caller that must tell "absent" from
// "empty" needs optStr instead.
QString str(const json::object& o, std::string_view key) {
    const auto* v = field(o, key);
    return v && v->is_string() ? toQString(v->get_string()) : QString();
}

std::optional<QString> optStr(const json::object& o, std::string_view key) {
    const auto* v = field(o, key);
    if (v && v->is_string())
        return toQString(v->get_string());
    return std::nullopt;
}

// Integers count too: a volume written as 1 reads as 1.0.
std::optional<double> optNum(const json::object& o, std::string_view key) {
    const auto* v = field(o, key);
    if (v && v->is_number())
        return v->to_number<double>();
    return std::nullopt;
}

// A whole number that fits; anything else reads as missing.
std::optional<qint64> optInt(const json::object& o, std::string_view key) {
    const auto* v = field(o, key);
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->get_int64();
    // The limit is checked before the cast; without it a value above the signed maximum would turn
    // negative instead of reading as missing.
    if (v->is_uint64() && v->get_uint64() <= std::uint64_t(std::numeric_limits<qint64>::max()))
        return qint64(v->get_uint64());
    if (v->is_double()) {
        const double d = v->get_double();
        // The bound lies just under 2^53, so a double below it holds whole numbers exactly and the
        // cast can't overflow. 1.5e3 gives 1500; 1500.5 and 1e16 read as missing.
        if (std::isfinite(d) && std::abs(d) < 9.0e15 && d == std::floor(d))
            return qint64(d);
    }
    return std::nullopt;
}

std::optional<bool> optBool(const json::object& o, std::string_view key) {
    const auto* v = field(o, key);
    if (v && v->is_bool())
        return v->get_bool();
    return std::nullopt;
}

// Items that are not strings are skipped, while order and duplicates stay: ["a", 3, "a"] gives a,
// a.
QStringList strList(const json::object& o, std::string_view key) {
    QStringList out;
    const auto* v = field(o, key);
    if (!v || !v->is_array())
        return out;
    out.reserve(qsizetype(v->get_array().size()));
    for (const auto& item : v->get_array())
        if (item.is_string())
            out.push_back(toQString(item.get_string()));
    return out;
}

// Copies the fields whose names are not in `known`, in the order they stand. When a record gains a
// field, its name must be added to this list as well, or the field is written twice: once by the
// writer and once out of the extras.
json::object extraOf(const json::object& o, std::initializer_list<std::string_view> known) {
    json::object extra;
    for (const auto& kv : o) {
        const std::string_view k(kv.key().data(), kv.key().size());
        if (std::find(known.begin(), known.end(), k) == known.end())
            extra.emplace(kv.key(), kv.value());
    }
    return extra;
}

// The result is never null, which the writers rely on when they dereference lists unchecked. Items
// that are not objects are skipped, so the list can be shorter than the array.
template <typename T, typename Read> List<T> listOf(const json::object& o, std::string_view key, Read&& read) {
    const auto* v = field(o, key);
    if (!v || !v->is_array() || v->get_array().empty())
        return emptyList<T>();
    auto out = std::make_shared<std::vector<Ptr<T>>>();
    out->reserve(v->get_array().size());
    for (const auto& item : v->get_array())
        if (item.is_object())
            out->push_back(read(item.get_object()));
    return out;
}

Ptr<Root> readRoot(const json::object& o) {
    return std::make_shared<const Root>(Root{str(o, "id"), str(o, "path"), extraOf(o, {"id", "path"})});
}

// The id comes from the key in the tracks object. An "id" inside the record is ignored, yet named
// as known below so that it doesn't land in the extras beside the one writeTrack puts out.
Ptr<Track> readTrack(const json::object& o, const QString& key) {
    Track t;
    t.id = key;
    t.rootId = str(o, "rootId");
    t.rel = str(o, "rel");
    t.name = str(o, "name");
    t.title = str(o, "title");
    t.artist = str(o, "artist");
    t.durationS = optNum(o, "durationS");
    t.cover = optStr(o, "cover");
    const auto size = optInt(o, "fileSize");
    const auto modified = optInt(o, "fileModified");
    // A stamp needs both halves, since a size or a time alone can't show that a file is unchanged.
    // With one of them missing, the track counts as never stamped.
    if (size && modified)
        t.stamp = FileStamp{*size, *modified};
    t.extra = extraOf(o, {"id", "rootId", "rel", "name", "title", "artist", "durationS", "cover", "fileSize",
                          "fileModified"});
    return std::make_shared<const Track>(std::move(t));
}

Ptr<Playlist> readPlaylist(const json::object& o) {
    Playlist p;
    p.id = str(o, "id");
    p.name = str(o, "name");
    if (const auto* icon = field(o, "icon"))
        p.icon = iconFromJson(*icon);
    p.trackIds = strList(o, "trackIds");
    // A missing loop reads as false here, although a Playlist built in code starts with true. The
    // level and crossfade below stay optional instead, so a save doesn't add values the file never
    // had.
    p.loop = optBool(o, "loop").value_or(false);
    p.crossfadeS = optNum(o, "crossfadeS");
    p.volume = optNum(o, "volume");
    p.extra = extraOf(o, {"id", "name", "icon", "trackIds", "loop", "crossfadeS", "volume"});
    return std::make_shared<const Playlist>(std::move(p));
}

Ptr<Clip> readClip(const json::object& o) {
    return std::make_shared<const Clip>(Clip{str(o, "id"), str(o, "kind"), str(o, "refId"),
                                             optNum(o, "at").value_or(0.0), extraOf(o, {"id", "kind", "refId", "at"})});
}

Ptr<Lane> readLane(const json::object& o) {
    Lane l;
    l.id = str(o, "id");
    l.name = str(o, "name");
    l.volume = optNum(o, "volume");
    l.loop = optBool(o, "loop");
    l.clips = listOf<Clip>(o, "clips", readClip);
    l.extra = extraOf(o, {"id", "name", "volume", "loop", "clips"});
    return std::make_shared<const Lane>(std::move(l));
}

Ptr<Scene> readScene(const json::object& o) {
    Scene s;
    s.id = str(o, "id");
    s.name = str(o, "name");
    if (const auto* icon = field(o, "icon"))
        s.icon = iconFromJson(*icon);
    s.lengthS = optNum(o, "lengthS");
    s.lanes = listOf<Lane>(o, "lanes", readLane);
    s.extra = extraOf(o, {"id", "name", "icon", "lengthS", "lanes"});
    return std::make_shared<const Scene>(std::move(s));
}

Ptr<Pad> readPad(const json::object& o, const TrackTable& tracks) {
    Pad p;
    p.id = str(o, "id");
    p.name = str(o, "name");
    if (const auto* icon = field(o, "icon"))
        p.icon = iconFromJson(*icon);
    // Must be set before the lookup below, which finds the track by it.
    p.trackId = str(o, "trackId");
    // A pad named as its track, as a new pad is, shares the title's text:
    // a title of millions of characters is held once.
    if (const auto track = tracks.find(p.trackId); track && !p.name.isEmpty() && p.name == track->title)
        p.name = track->title;
    p.volume = optNum(o, "volume");
    // A missing or unknown mode becomes Overlap, and a save then writes Overlap's text in its
    // place.
    p.mode = padModeFromText(optStr(o, "mode").value_or(QString())).value_or(PadMode::Overlap);
    p.extra = extraOf(o, {"id", "name", "icon", "trackId", "volume", "mode"});
    return std::make_shared<const Pad>(std::move(p));
}

Ptr<Category> readCategory(const json::object& o) {
    return std::make_shared<const Category>(Category{str(o, "id"), str(o, "name"), str(o, "color"),
                                                     strList(o, "trackIds"),
                                                     extraOf(o, {"id", "name", "color", "trackIds"})});
}

Ptr<Binding> readBinding(const json::object& o) {
    Binding b;
    b.id = str(o, "id");
    b.control = str(o, "control");
    b.command = str(o, "command");
    // Anything but an object leaves the args empty, and they are then written as an empty object.
    if (const auto* args = field(o, "args"); args && args->is_object())
        b.args = args->get_object();
    b.extra = extraOf(o, {"id", "control", "command", "args"});
    return std::make_shared<const Binding>(std::move(b));
}

Ptr<Surface> readSurface(const json::object& o) {
    Surface s;
    s.id = str(o, "id");
    s.kind = str(o, "kind");
    s.name = str(o, "name");
    s.port = optStr(o, "port");
    s.bindings = listOf<Binding>(o, "bindings", readBinding);
    // A lit velocity that is not a whole number (a hand-edited file) is not
    // one: kept as it stands in the file, and read as if there were none.
    const auto lit = optNum(o, "lit");
    const bool wholeLit = lit && std::isfinite(*lit) && *lit == std::floor(*lit);
    // Clamped before the cast, because converting a double outside the range of int is undefined:
    // 5e12 becomes 1000000000.
    if (wholeLit)
        s.lit = int(std::clamp(*lit, -1e9, 1e9));
    // A "lit" of 64.5 or "on" goes into the extras and is written back from there. A whole one
    // must stay out of them, or writeSurface would put the key out twice.
    s.extra = wholeLit || !field(o, "lit") ? extraOf(o, {"id", "kind", "name", "port", "bindings", "lit"})
                                           : extraOf(o, {"id", "kind", "name", "port", "bindings"});
    return std::make_shared<const Surface>(std::move(s));
}

// Expects the record's object to be open and its own fields written. It does not check for names
// already used; extraOf has kept those out.
void writeExtra(JsonWriter& w, const json::object& extra) {
    for (const auto& kv : extra) {
        w.key(std::string_view(kv.key().data(), kv.key().size()));
        w.value(kv.value());
    }
}

// Absent values leave no key at all, so that they read as absent again and not as a stored
// default.
void writeOptNum(JsonWriter& w, std::string_view key, const std::optional<double>& v) {
    if (v) {
        w.key(key);
        w.number(*v);
    }
}

void writeStrList(JsonWriter& w, std::string_view key, const QStringList& list) {
    w.key(key);
    w.beginArray();
    for (const auto& s : list)
        w.string(s);
    w.endArray();
}

void writeTrack(JsonWriter& w, const Track& t) {
    w.beginObject();
    w.key("id"), w.string(t.id);
    w.key("rootId"), w.string(t.rootId);
    w.key("rel"), w.string(t.rel);
    w.key("name"), w.string(t.name);
    w.key("title"), w.string(t.title);
    w.key("artist"), w.string(t.artist);
    w.key("durationS");
    // Unlike the stamp, a missing duration or cover is written as null. It reads back as missing,
    // because null is neither a number nor a string.
    t.durationS ? w.number(*t.durationS) : w.null();
    w.key("cover");
    t.cover ? w.string(*t.cover) : w.null();
    if (t.stamp) {
        w.key("fileSize"), w.integer(t.stamp->size);
        w.key("fileModified"), w.integer(t.stamp->modifiedMs);
    }
    writeExtra(w, t.extra);
    w.endObject();
}

void writePlaylist(JsonWriter& w, const Playlist& p) {
    w.beginObject();
    w.key("id"), w.string(p.id);
    w.key("name"), w.string(p.name);
    w.key("icon"), writeIcon(w, p.icon);
    writeStrList(w, "trackIds", p.trackIds);
    w.key("loop"), w.boolean(p.loop);
    writeOptNum(w, "crossfadeS", p.crossfadeS);
    writeOptNum(w, "volume", p.volume);
    writeExtra(w, p.extra);
    w.endObject();
}

void writeClip(JsonWriter& w, const Clip& c) {
    w.beginObject();
    w.key("id"), w.string(c.id);
    w.key("kind"), w.string(c.kind);
    w.key("refId"), w.string(c.refId);
    w.key("at"), w.number(c.at);
    writeExtra(w, c.extra);
    w.endObject();
}

void writeLane(JsonWriter& w, const Lane& l) {
    w.beginObject();
    w.key("id"), w.string(l.id);
    w.key("name"), w.string(l.name);
    writeOptNum(w, "volume", l.volume);
    // The comma makes key and value a single statement, so the if without braces covers both.
    if (l.loop)
        w.key("loop"), w.boolean(*l.loop);
    w.key("clips");
    w.beginArray();
    for (const auto& c : *l.clips)
        writeClip(w, *c);
    w.endArray();
    writeExtra(w, l.extra);
    w.endObject();
}

void writeScene(JsonWriter& w, const Scene& s) {
    w.beginObject();
    w.key("id"), w.string(s.id);
    w.key("name"), w.string(s.name);
    w.key("icon"), writeIcon(w, s.icon);
    w.key("lengthS");
    // Null stands for the automatic length and reads back as nothing.
    s.lengthS ? w.number(*s.lengthS) : w.null();
    w.key("lanes");
    w.beginArray();
    for (const auto& l : *s.lanes)
        writeLane(w, *l);
    w.endArray();
    writeExtra(w, s.extra);
    w.endObject();
}

void writePad(JsonWriter& w, const Pad& p) {
    w.beginObject();
    w.key("id"), w.string(p.id);
    w.key("name"), w.string(p.name);
    w.key("icon"), writeIcon(w, p.icon);
    w.key("trackId"), w.string(p.trackId);
    writeOptNum(w, "volume", p.volume);
    w.key("mode"), w.string(padModeText(p.mode));
    writeExtra(w, p.extra);
    w.endObject();
}

void writeCategory(JsonWriter& w, const Category& c) {
    w.beginObject();
    w.key("id"), w.string(c.id);
    w.key("name"), w.string(c.name);
    w.key("color"), w.string(c.color);
    writeStrList(w, "trackIds", c.trackIds);
    writeExtra(w, c.extra);
    w.endObject();
}

void writeBinding(JsonWriter& w, const Binding& b) {
    w.beginObject();
    w.key("id"), w.string(b.id);
    w.key("control"), w.string(b.control);
    w.key("command"), w.string(b.command);
    w.key("args"), w.value(b.args);
    writeExtra(w, b.extra);
    w.endObject();
}

void writeSurface(JsonWriter& w, const Surface& s) {
    w.beginObject();
    w.key("id"), w.string(s.id);
    w.key("kind"), w.string(s.kind);
    w.key("name"), w.string(s.name);
    w.key("port");
    s.port ? w.string(*s.port) : w.null();
    w.key("bindings");
    w.beginArray();
    for (const auto& b : *s.bindings)
        writeBinding(w, *b);
    w.endArray();
    if (s.lit)
        w.key("lit"), w.integer(*s.lit);
    writeExtra(w, s.extra);
    w.endObject();
}

// Writes a whole list as an array under the key. Neither the list nor an item may be null.
template <typename T, typename Write> void writeList(JsonWriter& w, std::string_view key, const List<T>& list, Write&& write) {
    w.key(key);
    w.beginArray();
    for (const auto& item : *list)
        write(w, *item);
    w.endArray();
}

} // namespace

// The index maps each id to its position in the vector. Should an id occur twice, the later track
// wins in find, while all() and size() still count both.
TrackTable::TrackTable(std::vector<Ptr<Track>> tracks) : m_tracks(std::move(tracks)) {
    m_index.reserve(qsizetype(m_tracks.size()));
    for (qsizetype i = 0; i < qsizetype(m_tracks.size()); ++i)
        m_index.insert(m_tracks[std::size_t(i)]->id, i);
}

Ptr<Track> TrackTable::find(const QString& id) const {
    const auto it = m_index.constFind(id);
    return it == m_index.constEnd() ? nullptr : m_tracks[std::size_t(*it)];
}

// Makes a new document on every call, so two empty libraries are not the same pointer and would
// compare as different.
Doc emptyLibrary() { return std::make_shared<const LibraryDocument>(); }

// A value that is not an object gives an icon with neither colour nor picture, which writeIcon
// puts out as an empty object.
Icon iconFromJson(const json::value& v) {
    Icon icon;
    if (!v.is_object())
        return icon;
    const auto& o = v.get_object();
    icon.color = optStr(o, "color");
    icon.image = optStr(o, "image");
    icon.extra = extraOf(o, {"color", "image"});
    return icon;
}

void writeIcon(JsonWriter& w, const Icon& icon) {
    w.beginObject();
    if (icon.color)
        w.key("color"), w.string(*icon.color);
    if (icon.image)
        w.key("image"), w.string(*icon.image);
    writeExtra(w, icon.extra);
    w.endObject();
}

Doc documentFromJson(const json::object& o) {
    LibraryDocument d;
    d.version = optNum(o, "version").value_or(1.0);
    d.roots = listOf<Root>(o, "roots", readRoot);
    // Without a tracks object the document keeps its default empty table, so the dereference for
    // the board below holds in that case too.
    if (const auto* tracks = field(o, "tracks"); tracks && tracks->is_object()) {
        std::vector<Ptr<Track>> all;
        all.reserve(tracks->get_object().size());
        // The table takes the order of the file, and documentToJsonText writes it in that order
        // again. Entries that are not objects are dropped.
        for (const auto& kv : tracks->get_object())
            if (kv.value().is_object())
                all.push_back(readTrack(kv.value().get_object(), toQString(kv.key())));
        d.tracks = std::make_shared<const TrackTable>(std::move(all));
    }
    d.playlists = listOf<Playlist>(o, "playlists", readPlaylist);
    d.scenes = listOf<Scene>(o, "scenes", readScene);
    d.board = listOf<Pad>(o, "board", [&](const json::object& p) { return readPad(p, *d.tracks); });
    d.categories = listOf<Category>(o, "categories", readCategory);
    d.surfaces = listOf<Surface>(o, "surfaces", readSurface);
    // "removed" and "dropped" are listed although nothing reads them: they describe the last scan,
    // live only in memory, and would otherwise be carried from an old file into each save.
    d.extra = std::make_shared<const json::object>(extraOf(
        o, {"version", "roots", "tracks", "playlists", "scenes", "board", "categories", "surfaces", "removed",
            "dropped"}));
    return std::make_shared<const LibraryDocument>(std::move(d));
}

std::string documentToJsonText(const LibraryDocument& d) {
    JsonWriter w(2);
    // A guess at the size, so that the text seldom has to be moved while it grows. Covers are
    // added one by one since they can dwarf the rest; 1000 tracks without covers give 4096 +
    // 400000 = 404096 bytes.
    std::size_t estimate = 4096 + d.tracks->size() * 400;
    for (const auto& t : d.tracks->all())
        if (t->cover)
            estimate += std::size_t(t->cover->size());
    w.reserve(estimate);
    w.beginObject();
    w.key("version"), w.number(d.version);
    writeList(w, "roots", d.roots, [](JsonWriter& w, const Root& r) {
        w.beginObject();
        w.key("id"), w.string(r.id);
        w.key("path"), w.string(r.path);
        writeExtra(w, r.extra);
        w.endObject();
    });
    w.key("tracks");
    w.beginObject();
    for (const auto& t : d.tracks->all()) {
        // The id is both the key and a field inside the record; documentFromJson goes by the key.
        w.key(t->id);
        writeTrack(w, *t);
    }
    w.endObject();
    writeList(w, "playlists", d.playlists, writePlaylist);
    writeList(w, "scenes", d.scenes, writeScene);
    writeList(w, "board", d.board, writePad);
    writeList(w, "categories", d.categories, writeCategory);
    writeList(w, "surfaces", d.surfaces, writeSurface);
    // Unknown top-level fields come after the known ones, wherever they stood in the file that was
    // read.
    writeExtra(w, *d.extra);
    w.endObject();
    return w.take();
}

} // namespace vorn

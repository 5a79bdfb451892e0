/*
 * Answers questions about an immutable library document and builds changed copies of it. Edits
 * work from the inside out: each level compares list pointers to learn whether anything below it
 * changed, and copies its parent only then, so untouched parts stay shared between the old and new
 * documents. dropTracks runs this over every list that refers to tracks, then clears the bindings
 * of the pads that went with them. The usage functions count playlists, scenes and pads before
 * such a removal, and the question and report texts are made from those counts.
 */
#include "library/library_basics.h"

#include "util/texts.h"

#include <QRegularExpression>

#include <algorithm>

namespace vorn {

namespace {

// Kinds with a count of zero are skipped, so an empty list means nothing uses the tracks; both
// callers test for that to leave out part of their sentence.
QStringList usagePhrases(const UsageReport& r) {
    QStringList phrases;
    if (!r.playlists.isEmpty())
        phrases << countText(r.playlists.size(), QStringLiteral("playlist"));
    if (!r.scenes.isEmpty())
        phrases << countText(r.scenes.size(), QStringLiteral("scene"));
    if (r.pads > 0)
        phrases << countText(r.pads, QStringLiteral("pad"));
    return phrases;
}

bool anyIn(const QStringList& ids, const QSet<QString>& set) {
    return std::any_of(ids.begin(), ids.end(), [&](const QString& id) { return set.contains(id); });
}

} // namespace

// Built on the first call and kept, so the reference stays valid. The order matters: nameColour
// picks by position.
const QStringList& palette() {
    static const QStringList colours{
        QStringLiteral("#e4c345"), QStringLiteral("#97b352"), QStringLiteral("#60a5fa"), QStringLiteral("#c084fc"),
        QStringLiteral("#f87171"), QStringLiteral("#34d399"), QStringLiteral("#fbbf24"), QStringLiteral("#f472b6"),
    };
    return colours;
}

bool isAudioFile(const QString& fileName) {
    static const QSet<QString> extensions{
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),  QStringLiteral("flac"), QStringLiteral("ogg"),
        QStringLiteral("oga"), QStringLiteral("opus"), QStringLiteral("wav"), QStringLiteral("webm"),
    };
    // Only the part after the last dot counts, so "song.mp3.part" is refused. A name without a dot
    // is looked up whole.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return extensions.contains((dot < 0 ? fileName : fileName.mid(dot + 1)).toLower());
}

// The same name gives the same colour on every run. "ab" hashes to 97, then 97 × 31 + 98 = 3105,
// and 3105 % 8 = 1 picks the second colour. An empty name keeps h at 0 and takes the first.
QString nameColour(const QString& name) {
    quint32 h = 0;
    // Code points, each counted by its first UTF-16 unit.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        h = h * 31u + unit;
        // Steps over the low half of a pair, so two characters with the same high half hash alike.
        // A half without its partner counts as a unit of its own.
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && QChar::isLowSurrogate(name.at(i + 1).unicode()))
            ++i;
    }
    // The 8 is the palette's size: with fewer colours at() could be asked for a position past the
    // end, and colours added beyond eight would never be picked.
    return palette().at(qsizetype(h % 8u));
}

QString cleanTitle(const QString& fileName) {
    static const QRegularExpression lastExtension(QStringLiteral("\\.[^.]+$"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    static const QRegularExpression trackNumber(QStringLiteral("^[0-9]+[\\s.\\-]+"));
    QString t = fileName;
    t.remove(lastExtension);
    // Has to come before the track number goes, because that pattern accepts spaces, dots and
    // hyphens after the digits but no underscore: "01_Tavern" becomes "01 Tavern", then "Tavern".
    // A name that is only digits, such as "1984.mp3", keeps them.
    t.replace(underscores, QStringLiteral(" "));
    t.remove(trackNumber);
    return t.trimmed();
}

std::optional<QString> trackPath(const LibraryDocument& doc, const Track& track) {
    const auto root = findById(doc.roots, track.rootId);
    if (!root)
        return std::nullopt;
    // The separator follows the style of the stored root path, not the system the program runs on.
    const QChar sep = root->path.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    QString base = root->path;
    // Without this a root such as "D:\" would give a doubled separator. The root "/" is cut to
    // nothing, and the separator added below makes the path absolute again.
    while (base.endsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('\\')))
        base.chop(1);
    return base + sep + track.rel;
}

// A playlist or scene is listed once however many of the tracks it uses, while pads are counted
// one by one. The track count is the size of the given set; the ids aren't checked against the
// document. Categories aren't part of the report, though dropTracks edits them too.
UsageReport usageOf(const LibraryDocument& doc, const QSet<QString>& ids) {
    UsageReport r;
    r.tracks = ids.size();
    for (const auto& p : *doc.playlists)
        if (anyIn(p->trackIds, ids))
            r.playlists << p->name;
    for (const auto& s : *doc.scenes) {
        // Only direct track clips count: a scene that reaches a track through a playlist clip
        // isn't listed.
        const bool uses = std::any_of(s->lanes->begin(), s->lanes->end(), [&](const Ptr<Lane>& lane) {
            return std::any_of(lane->clips->begin(), lane->clips->end(), [&](const Ptr<Clip>& c) {
                return c->kind == QLatin1String("track") && ids.contains(c->refId);
            });
        });
        if (uses)
            r.scenes << s->name;
    }
    for (const auto& pad : *doc.board)
        if (ids.contains(pad->trackId))
            ++r.pads;
    return r;
}

UsageReport folderUsage(const LibraryDocument& doc, const QString& rootId) {
    QSet<QString> ids;
    for (const auto& t : doc.tracks->all())
        if (t->rootId == rootId)
            ids.insert(t->id);
    return usageOf(doc, ids);
}

List<Scene> withoutClips(const List<Scene>& scenes, const std::function<bool(const Clip&)>& drop) {
    return mapped(scenes, [&](const Ptr<Scene>& s) -> Ptr<Scene> {
        const auto lanes = mapped(s->lanes, [&](const Ptr<Lane>& lane) -> Ptr<Lane> {
            const auto clips = without(lane->clips, [&](const Ptr<Clip>& c) { return drop(*c); });
            // An unchanged lane must go back as the same pointer. The scene level compares lists
            // the same way, and so does dropTracks; a needless copy here would make the whole
            // document look edited.
            if (clips == lane->clips)
                return lane;
            auto copy = edit(lane);
            copy->clips = clips;
            return copy;
        });
        if (lanes == s->lanes)
            return s;
        auto copy = edit(s);
        copy->lanes = lanes;
        return copy;
    });
}

Doc dropBindingsFor(const Doc& doc, const QSet<QString>& ids) {
    const auto surfaces = mapped(doc->surfaces, [&](const Ptr<Surface>& s) -> Ptr<Surface> {
        const auto bindings = without(s->bindings, [&](const Ptr<Binding>& b) {
            // args is free JSON, so a binding with no id, or one that isn't a string, stays. The
            // command isn't looked at.
            const auto* id = b->args.if_contains("id");
            return id && id->is_string() && ids.contains(toQString(id->get_string()));
        });
        if (bindings == s->bindings)
            return s;
        auto copy = edit(s);
        copy->bindings = bindings;
        return copy;
    });
    if (surfaces == doc->surfaces)
        return doc;
    return withDoc(doc, [&](LibraryDocument& d) { d.surfaces = surfaces; });
}

Doc dropTracks(const Doc& doc, const QSet<QString>& ids) {
    if (ids.isEmpty())
        return doc;
    const auto playlists = mapped(doc->playlists, [&](const Ptr<Playlist>& p) -> Ptr<Playlist> {
        if (!anyIn(p->trackIds, ids))
            return p;
        auto copy = edit(p);
        // Takes out every occurrence: a playlist of a, b, a without a becomes b.
        copy->trackIds.removeIf([&](const QString& id) { return ids.contains(id); });
        return copy;
    });
    // Bindings name a pad by its own id, not by its track, so the ids are collected while the pads
    // are filtered out.
    QSet<QString> padsGone;
    const auto board = without(doc->board, [&](const Ptr<Pad>& pad) {
        const bool gone = ids.contains(pad->trackId);
        if (gone)
            padsGone.insert(pad->id);
        return gone;
    });
    const auto scenes = withoutClips(doc->scenes, [&](const Clip& c) {
        return c.kind == QLatin1String("track") && ids.contains(c.refId);
    });
    const auto categories = mapped(doc->categories, [&](const Ptr<Category>& c) -> Ptr<Category> {
        if (!anyIn(c->trackIds, ids))
            return c;
        auto copy = edit(c);
        copy->trackIds.removeIf([&](const QString& id) { return ids.contains(id); });
        return copy;
    });
    Doc next = doc;
    // One new document takes all four lists. If none changed, next is still the document passed
    // in.
    if (playlists != doc->playlists || board != doc->board || scenes != doc->scenes || categories != doc->categories) {
        next = withDoc(doc, [&](LibraryDocument& d) {
            d.playlists = playlists;
            d.board = board;
            d.scenes = scenes;
            d.categories = categories;
        });
    }
    // Works on next, not doc: starting from doc again would bring back the references just
    // removed.
    return padsGone.isEmpty() ? next : dropBindingsFor(next, padsGone);
}

QString removeFolderQuestion(const LibraryDocument& doc, const QString& rootId) {
    const UsageReport usage = folderUsage(doc, rootId);
    if (usage.tracks == 0)
        return QStringLiteral("Remove this folder?");
    const QString tracks = countText(usage.tracks, QStringLiteral("track"));
    const QStringList phrases = usagePhrases(usage);
    if (phrases.isEmpty())
        return QStringLiteral("Remove this folder and its %1?").arg(tracks);
    return QStringLiteral("Remove this folder and its %1? %2 use them and would lose them.")
        .arg(tracks, joinPhrases(phrases));
}

std::optional<QString> rescanReport(const LibraryDocument& doc) {
    if (doc.removed == 0 && doc.leftOut == 0)
        return std::nullopt;
    QStringList sentences;
    if (doc.removed > 0) {
        // A document without a usage report is treated as one with no uses, and the sentence then
        // ends after "on disk".
        const QStringList phrases = usagePhrases(doc.dropped.value_or(UsageReport{}));
        QString text = countText(doc.removed, QStringLiteral("file")) + QStringLiteral(" no longer on disk");
        if (!phrases.isEmpty())
            text += QStringLiteral(", dropped from ") + joinPhrases(phrases);
        sentences << text + QLatin1Char('.');
    }
    if (doc.leftOut > 0)
        sentences << (doc.leftOut == 1 ? QStringLiteral("1 file has a name Vorn cannot read and was left out.")
                                       : QStringLiteral("%1 files have names Vorn cannot read and were left out.")
                                             .arg(doc.leftOut));
    return sentences.join(QLatin1Char(' '));
}

Ptr<Lane> findLane(const LibraryDocument& doc, const QString& sceneId, const QString& laneId) {
    const auto scene = findById(doc.scenes, sceneId);
    return scene ? findById(scene->lanes, laneId) : nullptr;
}

// Any kind other than "playlist" is looked up as a track. Missing items and unknown durations
// count as 0, so tracks of 120 s, unknown and 60 s give 180. A playlist's crossfade isn't
// subtracted.
double clipLength(const LibraryDocument& doc, const Clip& clip) {
    if (clip.kind == QLatin1String("playlist")) {
        const auto playlist = findById(doc.playlists, clip.refId);
        if (!playlist)
            return 0;
        double sum = 0;
        for (const auto& id : playlist->trackIds)
            if (const auto t = doc.tracks->find(id))
                sum += t->durationS.value_or(0.0);
        return sum;
    }
    const auto t = doc.tracks->find(clip.refId);
    return t ? t->durationS.value_or(0.0) : 0.0;
}

double sceneLength(const LibraryDocument& doc, const Scene& scene) {
    // A set length wins even when clips run past it; 0 means the same as unset.
    if (scene.lengthS && *scene.lengthS != 0)
        return *scene.lengthS;
    // The latest end counts, not the last clip: one at 10 lasting 30 and one at 25 lasting 5 give
    // 40. A scene without clips gives 0.
    double end = 0;
    for (const auto& lane : *scene.lanes)
        for (const auto& clip : *lane->clips)
            end = std::max(end, clip->at + clipLength(doc, *clip));
    return end;
}

std::vector<SceneClip> sceneClips(const LibraryDocument& doc, const Scene& scene) {
    std::vector<SceneClip> out;
    for (const auto& lane : *scene.lanes) {
        for (const auto& clip : *lane->clips) {
            // A clip whose item is gone still gets an entry, under the name "missing", so the
            // result has one entry per clip, in lane order and then stored clip order.
            SceneClip sc{lane, clip, nullptr, nullptr, QStringLiteral("missing")};
            if (clip->kind == QLatin1String("playlist")) {
                sc.playlist = findById(doc.playlists, clip->refId);
                if (sc.playlist)
                    sc.name = sc.playlist->name;
            } else {
                sc.track = doc.tracks->find(clip->refId);
                if (sc.track)
                    sc.name = sc.track->title;
            }
            out.push_back(std::move(sc));
        }
    }
    return out;
}

} // namespace vorn

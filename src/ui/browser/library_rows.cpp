/*
 * Turns the library's roots and tracks into the ordered rows of the list, and converts sort
 * orders, folds, formats and paths to and from text. RowSource::build is the main path: refresh
 * brings the per-track info up to date, sorted gives an order for the chosen sort, search and
 * category thin it out, and the remainder is laid out root by root, then group by group. Sort
 * orders, search results and groupings all refer to tracks by position in m_info, so refresh has
 * to run before any of them is read.
 */
#include "browser/library_rows.h"

#include "audio/audio_context.h"
#include "util/texts.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <numeric>

namespace vorn {

// Absent or unknown text falls back to Title. The words matched here must stay the ones
// sortOrderText writes, or a stored choice is lost on the next read.
SortOrder sortOrderFrom(const std::optional<QString>& stored) {
    if (stored == QStringLiteral("artist"))
        return SortOrder::Artist;
    if (stored == QStringLiteral("file"))
        return SortOrder::File;
    return SortOrder::Title;
}

QString sortOrderText(SortOrder order) {
    switch (order) {
    case SortOrder::Artist:
        return QStringLiteral("artist");
    case SortOrder::File:
        return QStringLiteral("file");
    case SortOrder::Title:
        break;
    }
    return QStringLiteral("title");
}

QString sortOrderLabel(SortOrder order) {
    switch (order) {
    case SortOrder::Artist:
        return QStringLiteral("Artist");
    case SortOrder::File:
        return QStringLiteral("File name");
    case SortOrder::Title:
        break;
    }
    return QStringLiteral("Title");
}

// Absent text, broken JSON or JSON that is not an array gives an empty set, so nothing is folded;
// array entries that are not strings are skipped.
QSet<QString> foldedFoldersFrom(const std::optional<QString>& stored) {
    QSet<QString> folded;
    if (!stored)
        return folded;
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
    if (!doc.isArray())
        return folded;
    for (const auto& v : doc.array())
        if (v.isString())
            folded.insert(v.toString());
    return folded;
}

QString foldedFoldersText(const QSet<QString>& folded) {
    QStringList keys(folded.begin(), folded.end());
    // A QSet has no fixed order; sorting makes equal sets give equal text.
    keys.sort();
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact));
}

const std::vector<AudioFormat>& audioFormats() {
    static const std::vector<AudioFormat> formats{
        {"mp3", "audio/mpeg", "MP3"},
        {"m4a", "audio/mp4; codecs=\"mp4a.40.2\"", "AAC"},
        {"aac", "audio/aac", "AAC"},
        {"flac", "audio/flac", "FLAC"},
        {"ogg", "audio/ogg; codecs=\"vorbis\"", "OGG"},
        {"oga", "audio/ogg; codecs=\"vorbis\"", "OGG"},
        {"opus", "audio/ogg; codecs=\"opus\"", "Opus"},
        {"wav", "audio/wav", "WAV"},
        {"webm", "audio/webm; codecs=\"opus\"", "WebM"},
    };
    return formats;
}

// Asks canPlay about each format's media type. If it accepts none, or is empty itself, all the
// formats are returned, so a failed query does not mark the whole library unplayable.
QSet<QString> playableFormatsFrom(const std::function<bool(const QString&)>& canPlay) {
    QSet<QString> yes, all;
    for (const auto& f : audioFormats()) {
        all.insert(QString::fromLatin1(f.extension));
        if (canPlay && canPlay(QString::fromLatin1(f.mediaType)))
            yes.insert(QString::fromLatin1(f.extension));
    }
    return yes.isEmpty() ? all : yes;
}

const QSet<QString>& playableFormats() {
    // The query runs once, on the first call; the answer then holds for the life of the process.
    static const QSet<QString> formats = playableFormatsFrom([](const QString& type) { return canPlayType(type); });
    return formats;
}

// Lower case and without the dot: "Song.FLAC" gives "flac". A name without a dot gives an empty
// string, which isPlayable finds in no set built from audioFormats.
QString extensionOf(const Track& track) {
    const QString& file = track.name.isEmpty() ? track.rel : track.name;
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : file.mid(dot + 1).toLower();
}

bool isPlayable(const Track& track, const QSet<QString>& formats) { return formats.contains(extensionOf(track)); }

// Labels follow the order of audioFormats, not of the set, and a shared label appears once: mp3,
// m4a, aac and wav give "MP3, AAC and WAV".
QString formatList(const QSet<QString>& formats) {
    QStringList labels;
    for (const auto& f : audioFormats())
        if (formats.contains(QString::fromLatin1(f.extension)) && !labels.contains(QString::fromLatin1(f.label)))
            labels << QString::fromLatin1(f.label);
    if (labels.isEmpty())
        return QStringLiteral("nothing");
    if (labels.size() == 1)
        return labels.front();
    const QString last = labels.takeLast();
    return labels.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// The longest run of leading folders shared by all paths, compared by whole names: "Rock/Live" and
// "Rock/Lost" share "Rock", not "Rock/L". An empty path stands for a track directly in the root,
// so it leaves nothing in common.
QString commonFolder(const QStringList& paths) {
    if (paths.isEmpty())
        return {};
    QStringList common = paths.front().split(QLatin1Char('/'));
    for (const QString& path : paths) {
        if (path.isEmpty())
            return {};
        const QStringList parts = path.split(QLatin1Char('/'));
        qsizetype n = 0;
        while (n < common.size() && n < parts.size() && common[n] == parts[n])
            ++n;
        common.resize(n);
        if (common.isEmpty())
            return {};
    }
    return common.join(QLatin1Char('/'));
}

namespace {

// Case and accents folded away, and every digit run as its value padded to
// a fixed width, so that the collator's plain order is the natural one.
QString naturalForm(const QString& text) {
    // Compatibility decomposition splits an accented letter into its base letter and a combining
    // mark, which the category test below can then drop: "é" sorts as "e".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size() + 8);
    QString digits;
    const auto flush = [&] {
        if (digits.isEmpty())
            return;
        qsizetype lead = 0;
        // Stops one short of the end so that a run of zeros keeps one digit: "007" becomes "7" and
        // "000" becomes "0".
        while (lead + 1 < digits.size() && digits[lead] == QLatin1Char('0'))
            ++lead;
        const QString value = digits.mid(lead);
        // The length first, so any longer number sorts after a shorter one.
        out += QStringLiteral("%1").arg(value.size(), 4, 10, QLatin1Char('0'));
        // With the length in front, 9 becomes "00019" and 10 becomes "000210"; they first differ
        // at the fourth character, 1 against 2, so 9 comes first.
        out += value;
        digits.clear();
    };
    for (const QChar ch : decomposed) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
            digits += ch;
            continue;
        }
        flush();
        const auto cat = ch.category();
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing)
            continue;
        out += ch.toCaseFolded();
    }
    // Text that ends in digits still has its last number waiting here.
    flush();
    return out;
}

QCollator& collator() {
    // One collator per thread, since a QCollator must not be shared between threads without
    // locking. Numeric mode stays off because naturalForm has already encoded the numbers.
    thread_local QCollator c = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(false);
        return made;
    }();
    return c;
}

} // namespace

// By what the desk shows of the text: two titles alike in their first few
// thousand characters are alike to the eye too.
QCollatorSortKey naturalKey(const QString& text) { return collator().sortKey(naturalForm(textPrefix(text))); }

// Builds both keys on every call. For sorting many texts, make each key once with naturalKey and
// compare those, as RowSource does.
int naturalCompare(const QString& a, const QString& b) { return naturalKey(a).compare(naturalKey(b)); }

QString folderName(const QString& rootPath) {
    // Read in place: only the name shown is copied, however long the path.
    QStringView p(rootPath);
    // Trailing separators go first, so "/home/music/" gives "music"; the size check keeps a bare
    // "/" from becoming empty.
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    const qsizetype cut = std::max(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\')));
    const QStringView last = cut < 0 || cut == p.size() - 1 ? p : p.mid(cut + 1);
    if (last.isEmpty() || last.size() == rootPath.size())
        return shownText(rootPath);
    return shownText(last.left(kShownChars + 1).toString());
}

// Drops the file name and empty parts, and uses forward slashes: "A\B//song.mp3" gives "A/B". A
// file directly in the root gives an empty string.
QString trackFolder(const QString& rel) {
    QStringList parts = QString(rel).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    parts.removeLast();
    parts.removeAll(QString());
    return parts.join(QLatin1Char('/'));
}

// The "t:" prefix keeps a track's key apart from a folder's, which begins with the root's id.
QString rowKey(const BrowserRow& row) {
    return row.kind == BrowserRow::Kind::Track ? QStringLiteral("t:") + row.track->id : row.key;
}

// Counts the ids that still have a track in the table, so ids of tracks no longer there do not add
// to the number. doc.tracks must not be null.
qsizetype categoryTrackCount(const LibraryDocument& doc, const Category& category) {
    qsizetype n = 0;
    for (const QString& id : category.trackIds)
        if (doc.tracks->contains(id))
            ++n;
    return n;
}

// Rebuilds the per-track info and the groups when the tracks or roots differ from last time. Info
// is carried over for each record found again at the same address, along with its sort keys, so
// adding one track costs one new key per sort used. This relies on a record's texts not changing
// in place: a change has to arrive as a new record.
void RowSource::refresh(const List<Root>& roots, const Ptr<TrackTable>& tracks) {
    if (tracks == m_tracks && roots == m_roots)
        return;
    QHash<QString, int> rootIndex;
    for (std::size_t i = 0; i < sizeOf(roots); ++i)
        rootIndex.insert((*roots)[i]->id, int(i));
    std::vector<Info> info;
    QHash<const Track*, int> byRecord;
    const auto& all = tracks ? tracks->all() : std::vector<Ptr<Track>>{};
    info.reserve(all.size());
    byRecord.reserve(qsizetype(all.size()));
    for (const auto& t : all) {
        const auto old = m_byRecord.constFind(t.get());
        if (old != m_byRecord.cend()) {
            // Moving leaves the old entry hollow, so m_info must not be read again until the new
            // vector replaces it below.
            info.push_back(std::move(m_info[std::size_t(*old)]));
        } else {
            Info fresh;
            fresh.track = t;
            // A search finds what the row and its tooltip can show.
            fresh.search = (textPrefix(t->title) + QLatin1Char(' ') + textPrefix(t->artist) + QLatin1Char(' ')
                            + textPrefix(t->rel))
                               .toLower();
            fresh.folder = trackFolder(t->rel);
            info.push_back(std::move(fresh));
        }
        // Set for reused info too, since a root's position may have changed. A track whose root is
        // not in the list gets -1 and is later shown after all the roots.
        info.back().root = rootIndex.value(t->rootId, -1);
        byRecord.insert(t.get(), int(info.size() - 1));
    }
    // The common folder and the groups of each root, over all its tracks.
    std::vector<QStringList> folders(sizeOf(roots));
    for (const auto& i : info)
        if (i.root >= 0)
            folders[std::size_t(i.root)] << i.folder;
    std::vector<RootShape> shapes(sizeOf(roots));
    for (std::size_t r = 0; r < shapes.size(); ++r)
        shapes[r].common = commonFolder(folders[r]);
    for (auto& i : info) {
        if (i.root < 0) {
            i.group.clear();
            continue;
        }
        RootShape& shape = shapes[std::size_t(i.root)];
        ++shape.count;
        if (shape.common.isEmpty())
            i.group = i.folder;
        else if (i.folder == shape.common)
            i.group.clear();
        else
            i.group = i.folder.mid(shape.common.size() + 1);
        if (!i.group.isEmpty())
            ++shape.groupCount[i.group];
    }
    std::vector<QHash<QString, int>> groupAt(shapes.size());
    for (std::size_t r = 0; r < shapes.size(); ++r) {
        RootShape& shape = shapes[r];
        // Keys are made once per group before sorting, not inside the comparison.
        std::vector<std::pair<QCollatorSortKey, QString>> keyed;
        for (auto it = shape.groupCount.cbegin(); it != shape.groupCount.cend(); ++it)
            keyed.emplace_back(naturalKey(it.key()), it.key());
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        for (auto& k : keyed) {
            groupAt[r].insert(k.second, int(shape.groups.size()));
            shape.groups << k.second;
        }
    }
    for (auto& i : info)
        i.groupAt = i.root < 0 || i.group.isEmpty() ? -1 : groupAt[std::size_t(i.root)].value(i.group, -1);
    const bool sameTracks = tracks == m_tracks;
    m_info = std::move(info);
    m_byRecord = std::move(byRecord);
    m_shapes = std::move(shapes);
    m_tracks = tracks;
    m_roots = roots;
    // The sorted orders hold positions in m_info. With the same table these positions and texts
    // are unchanged, so a change of roots alone can keep the orders.
    if (!sameTracks)
        for (auto& s : m_sorted)
            s.reset();
    m_found.clear();
}

const QCollatorSortKey& RowSource::key(Info& info, SortOrder order) {
    std::optional<QCollatorSortKey>& slot = order == SortOrder::Artist ? info.artist
                                            : order == SortOrder::File ? info.file
                                                                       : info.title;
    // Filled on first use and kept with the info, so a sort order that is never chosen costs no
    // keys.
    if (!slot) {
        const Track& t = *info.track;
        slot.emplace(naturalKey(order == SortOrder::Artist ? t.artist
                                : order == SortOrder::File ? (t.name.isEmpty() ? t.rel : t.name)
                                                           : t.title));
    }
    return *slot;
}

const std::vector<int>& RowSource::sorted(SortOrder order) {
    auto& slot = m_sorted[int(order)];
    if (slot)
        return *slot;
    std::vector<int> order_(m_info.size());
    std::iota(order_.begin(), order_.end(), 0);
    // Fills every key the comparison will need before sorting starts. Artist order also needs
    // titles, which decide between tracks of the same artist; remaining ties keep the table's
    // order.
    for (auto& i : m_info) {
        key(i, order);
        if (order == SortOrder::Artist)
            key(i, SortOrder::Title);
    }
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
        Info& x = m_info[std::size_t(a)];
        Info& y = m_info[std::size_t(b)];
        const int c = key(x, order).compare(key(y, order));
        if (c != 0 || order != SortOrder::Artist)
            return c < 0;
        return key(x, SortOrder::Title).compare(key(y, SortOrder::Title)) < 0;
    });
    slot = std::move(order_);
    return *slot;
}

std::vector<BrowserRow> RowSource::build(const List<Root>& roots, const Ptr<TrackTable>& tracks,
                                         const RowQuery& query) {
    refresh(roots, tracks);
    const QString needle = query.search.trimmed().toLower();
    // A chosen category filters even when it is empty, and then no track passes.
    const bool filtering = !needle.isEmpty() || query.category;
    const std::vector<int>& order = sorted(query.sort);

    // The tracks to look at: all, or those that passed a search this one narrows.
    const std::vector<int>* from = &order;
    // A track containing the search text also contains any part of it, so after "be" a search for
    // "bea" need only look at what "be" let through. The longest earlier search that fits is
    // taken, and it must have the same sort because its results are kept in that order. Searches
    // within a category neither use nor enter this cache, as their results lack tracks outside it.
    if (!needle.isEmpty() && !query.category) {
        qsizetype best = -1;
        for (auto it = m_found.cbegin(); it != m_found.cend(); ++it)
            if (it->sort == query.sort && it.key().size() > best && needle.contains(it.key())) {
                best = it.key().size();
                from = &it->passing;
            }
    }
    std::vector<int> found;
    for (int i : *from) {
        const Info& info = m_info[std::size_t(i)];
        if (query.category && !query.category->contains(info.track->id))
            continue;
        if (!needle.isEmpty() && !info.search.contains(needle))
            continue;
        found.push_back(i);
    }
    if (!needle.isEmpty() && !query.category) {
        // Bounds the cache. Clearing is possible only now that the loop above is done, because
        // from may point into an entry.
        if (m_found.size() >= 32)
            m_found.clear();
        m_found.insert(needle, Found{query.sort, found});
    }
    // The passing tracks of each root (and the rootless), already in sort order.
    std::vector<std::vector<int>> passing(sizeOf(roots) + 1);
    m_passing = qsizetype(found.size());
    for (int i : found) {
        const Info& info = m_info[std::size_t(i)];
        passing[info.root < 0 ? passing.size() - 1 : std::size_t(info.root)].push_back(i);
    }

    std::vector<BrowserRow> rows;
    std::size_t folders = 2;
    for (const auto& shape : m_shapes)
        folders += std::size_t(shape.groups.size()) + 1;
    // Room for every passing track, a row per root and group, and the add row, so the vector does
    // not reallocate while filling.
    rows.reserve(std::size_t(m_passing) + folders);
    const auto trackRow = [&](int i, int depth) {
        BrowserRow row;
        row.kind = BrowserRow::Kind::Track;
        row.track = m_info[std::size_t(i)].track;
        row.depth = depth;
        rows.push_back(std::move(row));
    };
    for (std::size_t r = 0; r < sizeOf(roots); ++r) {
        const auto& root = (*roots)[r];
        const RootShape& shape = m_shapes[r];
        const std::vector<int>& m = passing[r];
        if (filtering && m.empty())
            continue;
        BrowserRow folder;
        folder.kind = BrowserRow::Kind::Folder;
        folder.key = root->id;
        folder.root = root;
        folder.count = shape.count;
        folder.matches = qsizetype(m.size());
        // Folds are ignored while filtering, so a match is never hidden in a closed folder; the
        // stored folds themselves stay as they are.
        folder.closed = !filtering && query.folded.contains(root->id);
        rows.push_back(folder);
        if (folder.closed)
            continue;
        // The passing tracks by group, each group still in sort order (a counting sort).
        const std::size_t groupCount = std::size_t(shape.groups.size());
        std::vector<int> start(groupCount + 1, 0);
        for (int i : m) {
            const Info& info = m_info[std::size_t(i)];
            // Tracks outside any group are emitted during the count, which puts them straight
            // under the root, ahead of its subfolders.
            if (info.groupAt < 0)
                trackRow(i, 0);
            else
                ++start[std::size_t(info.groupAt) + 1];
        }
        // Turns counts into start positions. For tracks in groups 1, 0, 1 the counts 0, 1, 2
        // become 0, 1, 3: group 0 fills slot 0 and group 1 fills slots 1 and 2.
        for (std::size_t g = 0; g < groupCount; ++g)
            start[g + 1] += start[g];
        std::vector<int> byGroup(static_cast<std::size_t>(start[groupCount]));
        // A separate copy moves forward as the slots fill, because start is still needed below as
        // the bounds of each group.
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int i : m)
            if (const int g = m_info[std::size_t(i)].groupAt; g >= 0)
                byGroup[std::size_t(fill[std::size_t(g)]++)] = i;
        for (std::size_t g = 0; g < groupCount; ++g) {
            const QString& group = shape.groups[qsizetype(g)];
            const auto first = byGroup.begin() + start[g];
            const auto last = byGroup.begin() + start[g + 1];
            const qsizetype matches = qsizetype(last - first);
            if (filtering && matches == 0)
                continue;
            BrowserRow sub;
            sub.kind = BrowserRow::Kind::SubFolder;
            sub.root = root;
            sub.dir = group;
            sub.full = shape.common.isEmpty() ? group : shape.common + QLatin1Char('/') + group;
            // Built from the full folder, not the group, so a fold survives a change of the common
            // part: "Live" under "Rock" and a later group "Rock/Live" have the same key.
            sub.key = root->id + QLatin1Char('/') + sub.full;
            sub.count = shape.groupCount.value(group);
            sub.matches = matches;
            sub.closed = !filtering && query.folded.contains(sub.key);
            rows.push_back(sub);
            if (!sub.closed)
                for (auto it = first; it != last; ++it)
                    trackRow(*it, 1);
        }
    }
    for (int i : passing.back())
        trackRow(i, 0);
    // The add row appears only in the unfiltered list, so a search or category without matches
    // gives no rows at all.
    if (!filtering) {
        BrowserRow add;
        add.key = QStringLiteral("add");
        rows.push_back(add);
    }
    return rows;
}

// For a single build: its source starts empty and is thrown away, so nothing is reused. Keep a
// RowSource for repeated builds.
std::vector<BrowserRow> buildRows(const List<Root>& roots, const Ptr<TrackTable>& tracks, const RowQuery& query) {
    RowSource source;
    return source.build(roots, tracks, query);
}

} // namespace vorn

#include "library/folder_scan.h"

#include "library/library_basics.h"
#include "library/pictures.h"
#include "library/tag_reader.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace vorn {

namespace {

QChar separatorOf(const QString& rootPath) {
    return rootPath.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
}

QString trimmedRoot(QString path) {
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

// One folder as the system lists it, in listing order.
struct Listing {
    struct Entry {
        QString name;
        bool isFile = false;   // after following a link
        bool isFolder = false; // likewise
        FileStamp stamp;       // for audio files
    };
    QString identity; // the same for every path that leads to this folder
    std::vector<Entry> entries;
    // Audio files whose names do not survive as text (a Latin-1 name on a
    // UTF-8 system): Qt could not give such a name back to the file system,
    // so they are left out, and counted.
    int unreadableNames = 0;
};

#ifdef Q_OS_UNIX
// Straight from the system: one look at the folder, and a stat relative to it
// only where the listing does not say enough (links, and the size and time
// of audio files). Much faster than Qt's listing on large trees.
bool listFolder(const QString& path, Listing& out) {
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    const auto close = qScopeGuard([dir] { ::closedir(dir); });
    const int fd = ::dirfd(dir);
    struct stat self {};
    if (::fstat(fd, &self) != 0)
        return false;
    out.identity = QStringLiteral("%1:%2").arg(quint64(self.st_dev)).arg(quint64(self.st_ino));
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray raw(e->d_name);
        if (raw == "." || raw == "..")
            continue;
        Listing::Entry entry;
        entry.name = QFile::decodeName(raw);
        const bool audio = isAudioFile(entry.name);
        if (QFile::encodeName(entry.name) != raw) {
            if (audio && !raw.startsWith('.'))
                ++out.unreadableNames;
            continue;
        }
        const unsigned char type = e->d_type;
        if (type == DT_DIR) {
            entry.isFolder = true;
        } else if (type == DT_REG && !audio) {
            entry.isFile = true;
        } else if (type == DT_REG || type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, e->d_name, &st, 0) != 0)
                continue; // a link to nothing
            entry.isFolder = S_ISDIR(st.st_mode);
            entry.isFile = S_ISREG(st.st_mode);
#ifdef Q_OS_LINUX
            const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
#else
            const qint64 ms = qint64(st.st_mtime) * 1000;
#endif
            entry.stamp = FileStamp{qint64(st.st_size), ms};
        }
        out.entries.push_back(std::move(entry));
    }
    return true;
}
#else
bool listFolder(const QString& path, Listing& out) {
    const QDir dir(path);
    if (!dir.exists() || !dir.isReadable())
        return false;
    out.identity = dir.canonicalPath();
    const QFileInfoList infos =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& info : infos) {
        Listing::Entry entry{info.fileName(), info.isFile(), info.isDir(), {}};
        if (entry.isFile && isAudioFile(entry.name))
            entry.stamp = FileStamp{info.size(), info.lastModified().toMSecsSinceEpoch()};
        out.entries.push_back(std::move(entry));
    }
    return true;
}
#endif

struct Walker {
    QString base;
    QChar sep;
    const std::function<void(int)>& onProgress;
    std::stop_token stop;
    std::vector<ScannedFile> files;
    QSet<QString> path; // the folders being visited, to stop at a link back to one of them
    int unreadableNames = 0;

    QString full(const QString& rel) const { return rel.isEmpty() ? base : base + sep + rel; }

    // Returns false when the folder could not be listed.
    bool visit(const QString& prefix, int depth) {
        if (depth > kMaxScanDepth)
            return true;
        Listing listing;
        if (!listFolder(full(prefix), listing))
            return false;
        if (path.contains(listing.identity))
            return true; // a symbolic link back up the tree
        path.insert(listing.identity);
        const auto leave = qScopeGuard([&] { path.remove(listing.identity); });
        unreadableNames += listing.unreadableNames;
        const auto relOf = [&](const QString& name) { return prefix.isEmpty() ? name : prefix + sep + name; };
        std::optional<QString> folderArt;
        for (const auto& e : listing.entries) {
            if (e.isFile && isFolderPicture(e.name)) {
                folderArt = relOf(e.name);
                break;
            }
        }
        for (const auto& e : listing.entries) {
            if (stop.stop_requested())
                return true;
            if (e.name.startsWith(QLatin1Char('.')))
                continue;
            if (e.isFolder) {
                visit(relOf(e.name), depth + 1); // an unreadable sub-folder contributes nothing
            } else if (e.isFile && isAudioFile(e.name)) {
                files.push_back(ScannedFile{relOf(e.name), e.name, folderArt, {}, {}, std::nullopt, std::nullopt, e.stamp});
                if (onProgress)
                    onProgress(int(files.size()));
            }
        }
        return true;
    }
};

// The thumbnails of folder pictures, each read once per import by whichever
// worker needs it first; the others wait for it.
class FolderArt {
public:
    template <typename Read> std::optional<QString> cover(const QString& rel, Read&& read) {
        std::shared_ptr<Entry> entry;
        {
            std::lock_guard guard(m_lock);
            auto& slot = m_entries[rel];
            if (!slot)
                slot = std::make_shared<Entry>();
            entry = slot;
        }
        std::call_once(entry->once, [&] { entry->cover = read(); });
        return entry->cover;
    }

private:
    struct Entry {
        std::once_flag once;
        std::optional<QString> cover;
    };
    std::mutex m_lock;
    QHash<QString, std::shared_ptr<Entry>> m_entries;
};

// Whether merging the file would change its track (mergeScan fills in only
// what the track lacks, and the stamp).
bool changes(const Track& track, const ScannedFile& f) {
    return (!track.cover && f.cover) || (!track.durationS && f.durationS) || (track.artist.isEmpty() && !f.artist.isEmpty())
        || (f.stamp && f.stamp != track.stamp);
}

// The file is the one the track's values were read from.
bool sameFile(const Track& track, const ScannedFile& f) { return track.stamp && track.stamp == f.stamp; }

// The track already has everything the tags could add.
bool complete(const Track& track) { return track.cover && track.durationS && !track.artist.isEmpty(); }

} // namespace

bool isFolderPicture(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^(cover|folder|front|album|artwork)\\.(jpg|jpeg|png|webp)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(fileName).hasMatch();
}

ScanResult scanFolder(const QString& rootPath, const std::function<void(int)>& onProgress, std::stop_token stop) {
    Walker walker{trimmedRoot(rootPath), separatorOf(rootPath), onProgress, std::move(stop), {}, {}, 0};
    ScanResult result;
    result.reachable = walker.visit(QString(), 0);
    result.files = std::move(walker.files);
    result.unreadableNames = walker.unreadableNames;
    return result;
}

Doc mergeScan(const Doc& doc, const QString& rootId, const std::vector<ScannedFile>& files, int leftOut,
              ScanPart part) {
    const bool last = part == ScanPart::Last;
    const auto& all = doc->tracks->all();
    QHash<QString, std::size_t> byRel; // position in `all` of this root's track with that rel
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i]->rootId == rootId)
            byRel.insert(all[i]->rel, i);

    std::vector<Ptr<Track>> next(all.begin(), all.end());
    std::vector<Ptr<Track>> added;
    QSet<QString> seen;
    bool changed = false;
    for (const ScannedFile& f : files) {
        if (last)
            seen.insert(f.rel);
        if (const auto it = byRel.constFind(f.rel); it != byRel.constEnd()) {
            const Ptr<Track>& old = all[*it];
            // Stored values win; only what the track lacks is filled in.
            // The length is the file's own, not the user's: a file replaced
            // under the same name (its stamp changed, so it was read again)
            // brings its new length.
            const bool reread = f.stamp && old->stamp && *f.stamp != *old->stamp;
            const auto cover = old->cover ? old->cover : f.cover;
            const auto duration = reread && f.durationS ? f.durationS : old->durationS ? old->durationS : f.durationS;
            const QString artist = old->artist.isEmpty() ? f.artist : old->artist;
            const auto stamp = f.stamp ? f.stamp : old->stamp;
            if (cover != old->cover || duration != old->durationS || artist != old->artist || stamp != old->stamp) {
                auto t = edit(old);
                t->cover = cover;
                t->durationS = duration;
                t->artist = artist;
                t->stamp = stamp;
                next[*it] = t;
                changed = true;
            }
            continue;
        }
        Track t;
        t.id = newId();
        t.rootId = rootId;
        t.rel = f.rel;
        t.name = f.name;
        t.title = f.title.isEmpty() ? cleanTitle(f.name) : f.title;
        t.artist = f.artist;
        t.durationS = f.durationS;
        t.cover = f.cover;
        t.stamp = f.stamp;
        added.push_back(std::make_shared<const Track>(std::move(t)));
    }
    if (!last) {
        // Files of later batches are not seen yet: nothing is gone, nothing reported.
        if (!changed && added.empty())
            return doc;
        for (auto& t : added)
            next.push_back(std::move(t));
        return withDoc(doc, [&](LibraryDocument& d) { d.tracks = std::make_shared<const TrackTable>(std::move(next)); });
    }
    QSet<QString> gone;
    for (const auto& t : all)
        if (t->rootId == rootId && !seen.contains(t->rel))
            gone.insert(t->id);

    if (!changed && added.empty() && gone.isEmpty() && doc->removed == 0 && !doc->dropped && doc->leftOut == leftOut)
        return doc; // nothing new on disk

    std::optional<UsageReport> dropped;
    if (!gone.isEmpty())
        dropped = usageOf(*doc, gone);
    Ptr<TrackTable> tracks = doc->tracks;
    if (changed || !added.empty() || !gone.isEmpty()) {
        std::vector<Ptr<Track>> kept;
        kept.reserve(next.size() + added.size());
        for (auto& t : next)
            if (!gone.contains(t->id))
                kept.push_back(std::move(t));
        for (auto& t : added)
            kept.push_back(std::move(t));
        tracks = std::make_shared<const TrackTable>(std::move(kept));
    }
    const Doc withoutGone = dropTracks(doc, gone);
    return withDoc(withoutGone, [&](LibraryDocument& d) {
        d.tracks = tracks;
        d.removed = gone.size();
        d.dropped = dropped;
        d.leftOut = leftOut;
    });
}

FolderScanner::FolderScanner(int workers, TrackReaders readers)
    : m_workers(workers > 0 ? workers : std::max(1, QThread::idealThreadCount())), m_readers(std::move(readers)) {}

FolderImporter::Result FolderScanner::import(const Root& root, const Doc& snapshot, const Listener& listener,
                                             std::stop_token stop) {
    const auto progress = [&](ScanProgress::Phase phase, int done, int total) {
        if (listener.progress)
            listener.progress(ScanProgress{phase, done, total});
    };
    progress(ScanProgress::Phase::Walking, 0, 0);
    ScanResult scan = scanFolder(root.path, [&](int n) { progress(ScanProgress::Phase::Walking, n, 0); }, stop);
    if (stop.stop_requested())
        return ImportStopped{};
    if (!scan.reachable) {
        // A drive that is not connected must not wipe the folder's tracks from everything.
        return Problem{ProblemReason::Unknown,
                       QStringLiteral("could not open the folder %1; its tracks are kept").arg(root.path), QString()};
    }

    QHash<QString, Ptr<Track>> known; // this root's tracks when the import began, by rel
    if (snapshot) {
        for (const auto& t : snapshot->tracks->all())
            if (t->rootId == root.id)
                known.insert(t->rel, t);
    }

    const QString base = trimmedRoot(root.path);
    const QChar sep = separatorOf(root.path);
    auto& files = scan.files;
    const int total = int(files.size());
    FolderArt folderArt;
    // Per file, written by its worker before it is marked ready: whether its
    // merge would change nothing, so no batch needs to carry it.
    std::vector<char> unchanged(std::size_t(total), 0);
    std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[std::size_t(total)]());
    std::mutex lock;
    std::condition_variable wake;
    int finished = 0; // under lock

    std::atomic<int> nextIndex{0};
    std::atomic<int> started{0};
    const auto work = [&] {
        for (int i = nextIndex++; i < total && !stop.stop_requested(); i = nextIndex++) {
            progress(ScanProgress::Phase::ReadingTags, ++started, total);
            ScannedFile& f = files[std::size_t(i)];
            const Ptr<Track> track = known.value(f.rel);
            // Reading the tags again would tell the merge nothing: the file is
            // the one the track was read from, or the track lacks nothing.
            if (track && (sameFile(*track, f) || complete(*track))) {
                f.title = track->title;
                f.artist = track->artist;
                f.durationS = track->durationS;
                f.cover = track->cover;
            } else {
                const TrackTags tags = m_readers.tags(base + sep + f.rel, f.name);
                f.title = tags.title;
                f.artist = tags.artist;
                f.durationS = tags.durationS;
                f.cover = tags.cover;
                if (!tags.readable)
                    f.stamp.reset(); // read again next time: it may have been locked or not yet written
            }
            // A folder picture stands in for a missing cover, each read once per
            // import (not for a track that has one: stored values win).
            if (!f.cover && f.folderArt && !(track && track->cover))
                f.cover = folderArt.cover(*f.folderArt, [&] { return m_readers.folderArt(base + sep + *f.folderArt); });
            unchanged[std::size_t(i)] = track && !changes(*track, f);
            ready[std::size_t(i)].store(true, std::memory_order_release);
            std::lock_guard guard(lock);
            if (++finished % kBatchFiles == 0 || finished == total)
                wake.notify_one();
        }
    };
    QThreadPool pool;
    pool.setMaxThreadCount(m_workers);
    for (int w = 0; w < m_workers && w < total; ++w)
        pool.start(work);

    // This thread hands out what is read, in scan order, every 200 files or
    // 100 ms, whichever comes first. The last files go with the last merge.
    // Workers finish out of order, so it also looks every 10 ms whether the
    // files in order have caught up.
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kLook{10};
    int inOrder = 0;   // files [0, inOrder) are read
    int handedOut = 0; // files [0, handedOut) went out in batches
    int seen = 0;      // `finished` when this thread last looked
    auto due = Clock::now() + kBatchInterval;
    while (inOrder < total && !stop.stop_requested()) {
        {
            std::unique_lock guard(lock);
            wake.wait_until(guard, std::min(due, Clock::now() + kLook),
                            [&] { return finished - seen >= kBatchFiles || finished == total; });
            seen = finished;
        }
        while (inOrder < total && ready[std::size_t(inOrder)].load(std::memory_order_acquire))
            ++inOrder;
        if (inOrder == total || (inOrder - handedOut < kBatchFiles && Clock::now() < due))
            continue;
        std::vector<ScannedFile> batch;
        for (int i = handedOut; i < inOrder; ++i)
            if (!unchanged[std::size_t(i)])
                batch.push_back(files[std::size_t(i)]);
        handedOut = inOrder;
        due = Clock::now() + kBatchInterval;
        if (!batch.empty() && listener.batch)
            listener.batch(Merge([rootId = root.id, batch = std::move(batch)](const Doc& doc) {
                return mergeScan(doc, rootId, batch, 0, ScanPart::Batch);
            }));
    }
    pool.waitForDone();
    if (stop.stop_requested())
        return ImportStopped{};

    return Merge([rootId = root.id, files = std::move(files), leftOut = scan.unreadableNames](const Doc& doc) {
        return mergeScan(doc, rootId, files, leftOut, ScanPart::Last);
    });
}

} // namespace vorn

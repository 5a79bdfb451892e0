// How fast the library file is saved and loaded, and what single edits cost,
// on a large library: 20,000 tracks (a third with a 5 KB cover) and 200
// playlists of 50 tracks. Prints medians of several runs.
// Usage: bench_library [TRACKS] [RUNS]

#include "library/library_basics.h"
#include "library/library_edits.h"
#include "library/library_file.h"
#include "library/library_loading.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vorn;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Tracks come first because the playlists take their ids from them. Albums hold 20 tracks and
// artists 200: track 4321 is number 02 of Album 216 by Artist 21. The finished document is const,
// so an edit has to return a new one.
Doc bigLibrary(int trackCount) {
    LibraryDocument d;
    d.roots = std::make_shared<const std::vector<Ptr<Root>>>(
        std::vector<Ptr<Root>>{std::make_shared<const Root>(Root{QStringLiteral("root0001"), QStringLiteral("/home/gm/Music"), {}})});
    const QString cover = QStringLiteral("data:image/webp;base64,") + QString(5 * 1024, QLatin1Char('Q'));
    std::vector<Ptr<Track>> tracks;
    tracks.reserve(std::size_t(trackCount));
    for (int i = 0; i < trackCount; ++i) {
        Track t;
        t.id = newId();
        t.rootId = QStringLiteral("root0001");
        t.name = QStringLiteral("%1 - Track number %2.mp3").arg(i % 20 + 1, 2, 10, QLatin1Char('0')).arg(i);
        t.rel = QStringLiteral("Artist %1/Album %2/%3").arg(i / 200).arg(i / 20).arg(t.name);
        t.title = cleanTitle(t.name);
        t.artist = QStringLiteral("Artist %1").arg(i / 200);
        t.durationS = 60 + i % 300;
        if (i % 3 == 0)
            t.cover = cover;
        tracks.push_back(std::make_shared<const Track>(std::move(t)));
    }
    auto playlists = std::make_shared<std::vector<Ptr<Playlist>>>();
    for (int p = 0; p < 200; ++p) {
        Playlist pl;
        pl.id = newId();
        pl.name = QStringLiteral("Playlist %1").arg(p);
        pl.icon = Icon::ofColor(nameColour(pl.name));
        // Steps by 7 from a start 50 further on per playlist: playlist 1, k = 2 takes track 64.
        // With 20,000 tracks no track falls into two playlists; the modulo wraps the index in
        // smaller libraries.
        for (int k = 0; k < 50; ++k)
            pl.trackIds.push_back(tracks[std::size_t((p * 50 + k * 7) % trackCount)]->id);
        pl.crossfadeS = 2;
        pl.volume = 0.8;
        playlists->push_back(std::make_shared<const Playlist>(std::move(pl)));
    }
    // Has to follow the playlist loop: the move empties the vector the loop reads ids from.
    d.tracks = std::make_shared<const TrackTable>(std::move(tracks));
    d.playlists = playlists;
    return std::make_shared<const LibraryDocument>(std::move(d));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    LibraryFiles files(dir.filePath(QStringLiteral("audio")));
    // Made here because the first write in each run goes straight to the working file instead of
    // through files.save.
    QDir().mkpath(files.dataFolder());
    const Doc doc = bigLibrary(trackCount);

    std::vector<double> save, storeSave, load, insert, drop, update;
    for (int r = 0; r < runs; ++r) {
        // Puts each run in the same state: the first write finds no file to replace, and the
        // store's save then finds the one just written.
        QFile::remove(files.workingFile());
        auto t0 = Clock::now();
        // Turning the document into text is part of the save time, here and for the store's save.
        const std::string text = documentToJsonText(*doc);
        if (const auto error = writeFileAtomically(files.workingFile(), text)) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(*error));
            return 1;
        }
        save.push_back(msSince(t0));

        // As the store saves once a working file exists: backup first, then replace.
        t0 = Clock::now();
        if (const auto error = files.save(documentToJsonText(*doc))) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(error->cause));
            return 1;
        }
        storeSave.push_back(msSince(t0));

        t0 = Clock::now();
        const LoadResult loaded = files.load();
        load.push_back(msSince(t0));
        // The count is compared too, so a load that loses tracks can't pass as a fast one. The
        // clock has been read by now.
        if (loaded.error || loaded.doc->tracks->size() != std::size_t(trackCount)) {
            std::fprintf(stderr, "load failed: %s %zu\n", loaded.error ? qPrintable(loaded.error->cause) : "",
                         loaded.doc->tracks->size());
            return 1;
        }

        const QString someTrack = doc->tracks->all()[std::size_t(r)]->id;
        const QString playlist = (*doc->playlists)[std::size_t(r)]->id;
        t0 = Clock::now();
        // All three edits start from doc, never from an earlier result, so runs don't build on
        // each other. a, b and c live to the end of the round, which keeps freeing them out of the
        // times.
        const Doc a = insertTrack(doc, playlist, someTrack, 10);
        insert.push_back(msSince(t0));
        // Filled before the clock starts. The step of 97 spreads the picks over the table: in run
        // 0 of the default library, indexes 0, 97, 194 up to 9603.
        QSet<QString> hundred;
        for (int k = 0; k < 100; ++k)
            hundred.insert(doc->tracks->all()[std::size_t((k * 97 + r) % trackCount)]->id);
        t0 = Clock::now();
        const Doc b = dropTracks(doc, hundred);
        drop.push_back(msSince(t0));
        t0 = Clock::now();
        const Doc c = updatePlaylist(doc, playlist, {.volume = 0.5});
        update.push_back(msSince(t0));
        // Compares pointers, not contents: a and c must still share doc's track table, and b must
        // be a new document.
        if (a->tracks != doc->tracks || c->tracks != doc->tracks || b == doc) {
            std::fprintf(stderr, "an edit copied the tracks or changed nothing\n");
            return 1;
        }
    }
    QFile f(files.workingFile());
    const double fileMb = double(f.size()) / (1024.0 * 1024.0);
    std::printf("{\"bench\":\"library\",\"tracks\":%d,\"file_mb\":%.1f,\"save_ms\":%.1f,\"store_save_with_backup_ms\":%.1f,"
                "\"load_ms\":%.1f,\"insert_track_ms\":%.4f,\"drop_tracks_ms\":%.3f,\"update_playlist_ms\":%.4f}\n",
                trackCount, fileMb, median(save), median(storeSave), median(load), median(insert), median(drop),
                median(update));
    return 0;
}

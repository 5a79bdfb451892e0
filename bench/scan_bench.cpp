// How fast a folder is imported the first time and rescanned unchanged, and
// how fast 20,000 unchanged files are rescanned.
// Usage: bench_scan [FOLDER]. Without a folder, a fixture library is made
// once (bench/make_scan_fixture.sh) in the build folder and imported. The
// 20,000 files are made once too, as symbolic links to the fixture's seeds.

#include "library/folder_scan.h"
#include "library/library_basics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

using namespace vorn;

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double peakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The fixture folder in the build folder, made when missing.
std::optional<QString> fixture(const char* name, int files, const char* mode) {
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name));
    if (QFileInfo::exists(folder + QStringLiteral("/.seeds/complete")))
        return folder;
    const int rc = QProcess::execute(QStringLiteral("bash"), {QStringLiteral(VORN_SCAN_FIXTURE_SCRIPT), folder,
                                                              QString::number(files), QLatin1String(mode)});
    if (rc != 0)
        return std::nullopt;
    return folder;
}

Doc withRoot(const Root& root) {
    return withDoc(emptyLibrary(), [&](LibraryDocument& d) {
        d.roots = appended(d.roots, Ptr<Root>(std::make_shared<const Root>(root)));
    });
}

// Runs an import as the store does: its batches in order, then the last merge.
std::optional<Doc> importInto(FolderScanner& scanner, const Root& root, const Doc& doc) {
    std::vector<FolderImporter::Merge> batches;
    FolderImporter::Listener listener;
    listener.batch = [&](FolderImporter::Merge merge) { batches.push_back(std::move(merge)); };
    auto result = scanner.import(root, doc, listener, {});
    if (!std::holds_alternative<FolderImporter::Merge>(result))
        return std::nullopt;
    Doc next = doc;
    for (const auto& merge : batches)
        next = merge(next);
    return std::get<FolderImporter::Merge>(result)(next);
}

// Readers for links: each seed is read once and its tags stand for every
// link to it (a link reads as its target), so the first import of 20,000
// links gives the document a real one gives, in a moment.
TrackReaders seedReaders() {
    struct Memo {
        std::mutex lock;
        QHash<QString, TrackTags> tags;
        QHash<QString, std::optional<QString>> pictures;
    };
    auto memo = std::make_shared<Memo>();
    TrackReaders r;
    r.tags = [memo](const QString& path, const QString& name) {
        const QString seed = QFileInfo(path).canonicalFilePath();
        std::lock_guard guard(memo->lock);
        auto it = memo->tags.find(seed);
        if (it == memo->tags.end())
            it = memo->tags.insert(seed, readTrackTags(seed, QString()));
        TrackTags tags = *it;
        if (tags.title.isEmpty())
            tags.title = cleanTitle(name); // the title from the link's own name
        return tags;
    };
    r.folderArt = [memo](const QString& path) {
        const QString seed = QFileInfo(path).canonicalFilePath();
        std::lock_guard guard(memo->lock);
        auto it = memo->pictures.find(seed);
        if (it == memo->pictures.end())
            it = memo->pictures.insert(seed, readFolderArt(seed));
        return *it;
    };
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (folder.isEmpty()) {
        const auto made = fixture("scan-fixture", 2000, "copies");
        if (!made) {
            std::fprintf(stderr, "could not make the fixture library (is ffmpeg installed?)\n");
            return 1;
        }
        folder = *made;
    }
    FolderScanner scanner;
    const Root root{QStringLiteral("benchroot"), QDir(folder).absolutePath(), {}};

    auto t0 = Clock::now();
    const auto doc = importInto(scanner, root, withRoot(root));
    const double firstS = secondsSince(t0);
    if (!doc) {
        std::fprintf(stderr, "import failed\n");
        return 1;
    }
    const auto files = (*doc)->tracks->size();

    t0 = Clock::now();
    const auto rescanned = importInto(scanner, root, *doc);
    const double rescanS = secondsSince(t0);

    std::size_t covers = 0;
    for (const auto& t : (*doc)->tracks->all())
        covers += t->cover ? 1 : 0;

    // 20,000 unchanged files: imported once through the seed readers, then
    // rescanned with the real ones, counting what they read.
    const auto links = fixture("scan-fixture-20k", 20000, "links");
    if (!links) {
        std::fprintf(stderr, "could not make the 20,000 links\n");
        return 1;
    }
    const Root bigRoot{QStringLiteral("bigroot"), *links, {}};
    FolderScanner primer(0, seedReaders());
    const auto big = importInto(primer, bigRoot, withRoot(bigRoot));
    std::atomic<int> reads{0};
    TrackReaders counting;
    counting.tags = [&](const QString& path, const QString& name) {
        ++reads;
        return readTrackTags(path, name);
    };
    counting.folderArt = [&](const QString& path) {
        ++reads;
        return readFolderArt(path);
    };
    FolderScanner rescanner(0, counting);
    t0 = Clock::now();
    const auto bigAgain = big ? importInto(rescanner, bigRoot, *big) : std::nullopt;
    const double rescan20kS = secondsSince(t0);
    if (!bigAgain) {
        std::fprintf(stderr, "the 20,000-file import failed\n");
        return 1;
    }

    std::printf("{\"bench\":\"scan\",\"files\":%zu,\"covers\":%zu,\"first_s\":%.2f,\"first_files_per_s\":%.0f,"
                "\"rescan_s\":%.3f,\"rescan_files_per_s\":%.0f,\"rescan_unchanged\":%s,"
                "\"rescan_20k_files\":%zu,\"rescan_20k_s\":%.3f,\"rescan_20k_reads\":%d,\"rescan_20k_unchanged\":%s,"
                "\"peak_mb\":%.0f}\n",
                files, covers, firstS, double(files) / firstS, rescanS, double(files) / rescanS,
                rescanned && *rescanned == *doc ? "true" : "false", (*big)->tracks->size(), rescan20kS, reads.load(),
                *bigAgain == *big ? "true" : "false", peakMb());
    return 0;
}

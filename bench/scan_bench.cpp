// How fast a folder is imported the first time and rescanned unchanged.
// Usage: bench_scan [FOLDER]. Without a folder, a fixture library is made
// once (bench/make_scan_fixture.sh) in the build folder and imported.

#include "library/folder_scan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

using namespace vorn;

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double peakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (folder.isEmpty()) {
        folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("scan-fixture"));
        if (!QFileInfo::exists(folder + QStringLiteral("/.seeds/cover.jpg"))) {
            const int rc = QProcess::execute(QStringLiteral("bash"), {QStringLiteral(VORN_SCAN_FIXTURE_SCRIPT), folder});
            if (rc != 0) {
                std::fprintf(stderr, "could not make the fixture library (is ffmpeg installed?)\n");
                return 1;
            }
        }
    }
    FolderScanner scanner;
    const Root root{QStringLiteral("benchroot"), QDir(folder).absolutePath(), {}};
    const FolderImporter::Listener quiet;

    auto t0 = Clock::now();
    auto first = scanner.import(root, emptyLibrary(), quiet, {});
    const double firstS = secondsSince(t0);
    if (!std::holds_alternative<FolderImporter::Merge>(first)) {
        std::fprintf(stderr, "import failed\n");
        return 1;
    }
    const Doc base = withDoc(emptyLibrary(), [&](LibraryDocument& d) {
        d.roots = appended(d.roots, Ptr<Root>(std::make_shared<const Root>(root)));
    });
    const Doc doc = std::get<FolderImporter::Merge>(first)(base);
    const auto files = doc->tracks->size();

    t0 = Clock::now();
    auto again = scanner.import(root, doc, quiet, {});
    const Doc rescanned = std::get<FolderImporter::Merge>(again)(doc);
    const double rescanS = secondsSince(t0);

    std::size_t covers = 0;
    for (const auto& t : doc->tracks->all())
        covers += t->cover ? 1 : 0;
    std::printf("{\"bench\":\"scan\",\"files\":%zu,\"covers\":%zu,\"first_s\":%.2f,\"first_files_per_s\":%.0f,"
                "\"rescan_s\":%.3f,\"rescan_files_per_s\":%.0f,\"rescan_unchanged\":%s,\"peak_mb\":%.0f}\n",
                files, covers, firstS, double(files) / firstS, rescanS, double(files) / rescanS,
                rescanned == doc ? "true" : "false", peakMb());
    return 0;
}

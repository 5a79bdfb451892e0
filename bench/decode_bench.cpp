// How long decoding takes: each file alone (beside the ffmpeg command line
// decoding it to the same 48 kHz stereo float on one thread, when ffmpeg is
// installed, and the ratio of the two), then all of them at once on the worker pool, and the memory a
// minute of decoded audio holds. The command line's time includes starting
// its process, which the desk never pays: that start-up, timed on a tenth of
// a second of audio, is printed on its own, and each file's ratio is also
// given against the command line's time less it.
// Usage: bench_decode [FILES...]. Without files, five-minute files in the
// nine formats are made once (bench/make_decode_fixture.sh) and decoded.

#include "audio/decoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace vorn;

namespace {
using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The command line decoding `path` as the desk does, to nowhere; its exit code.
int decodeWithCommandLine(const QString& path) {
    return QProcess::execute(QStringLiteral("ffmpeg"),
                             {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-threads"), QStringLiteral("1"),
                              QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ar"),
                              QStringLiteral("48000"), QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-y"),
                              QStringLiteral("/dev/null")});
}

// The quickest of three runs of the command line on a tenth of a second of
// audio: what it pays to start before it decodes; negative without ffmpeg.
double commandLineStartMs() {
    QTemporaryDir dir;
    const QString tiny = dir.filePath(QStringLiteral("tiny.wav"));
    if (!dir.isValid()
        || QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-f"),
                                                        QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                        QStringLiteral("sine=f=220:d=0.1:r=44100"), QStringLiteral("-y"), tiny})
               != 0)
        return -1;
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = Clock::now();
        if (decodeWithCommandLine(tiny) != 0)
            return -1;
        best = std::min(best, msSince(t0));
    }
    return best;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList paths;
    for (int i = 1; i < argc; ++i)
        paths << QString::fromLocal8Bit(argv[i]);
    if (paths.isEmpty()) {
        const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("decode-fixture"));
        if (!QFileInfo::exists(folder + QStringLiteral("/.done"))
            && QProcess::execute(QStringLiteral("bash"), {QStringLiteral(VORN_DECODE_FIXTURE_SCRIPT), folder}) != 0) {
            std::fprintf(stderr, "could not make the decode fixtures (is ffmpeg installed?)\n");
            return 1;
        }
        for (const char* ext : {"mp3", "m4a", "aac", "flac", "ogg", "oga", "opus", "wav", "webm"})
            paths << QDir(folder).filePath(QStringLiteral("five.%1").arg(QLatin1String(ext)));
    }
    // The first decode in a process also pays for what is set up once (the
    // codecs' tables, the first pages of sample memory): printed on its own,
    // and kept out of the figures for each file, as the desk decodes many.
    {
        const auto t0 = Clock::now();
        (void)decodeAudioFile(paths.front());
        std::printf("{\"bench\":\"decode\",\"first_in_process_ms\":%.0f}\n", msSince(t0));
    }
    const double cliStartMs = commandLineStartMs();
    if (cliStartMs >= 0)
        std::printf("{\"bench\":\"decode\",\"cli_startup_ms\":%.0f}\n", cliStartMs);
    double seconds = 0;
    std::size_t bytes = 0;
    // Each file is decoded here and by the command line in turn, three
    // times; the quickest of each is printed, so a moment of load on a
    // shared machine moves neither side alone.
    constexpr int kRounds = 3;
    for (const QString& path : paths) {
        double ms = 1e300;
        double cliMs = 1e300;
        bool cliRan = false;
        for (int round = 0; round < kRounds; ++round) {
            const auto t0 = Clock::now();
            auto result = decodeAudioFile(path);
            ms = std::min(ms, msSince(t0));
            if (!std::holds_alternative<AudioBufferPtr>(result)) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(std::get<Problem>(result).cause));
                return 1;
            }
            std::get<AudioBufferPtr>(result).reset(); // freed before the command line runs, as it would be when done with
            const auto c0 = Clock::now();
            if (decodeWithCommandLine(path) == 0) {
                cliRan = true;
                cliMs = std::min(cliMs, msSince(c0));
            }
        }
        const auto last = std::get<AudioBufferPtr>(decodeAudioFile(path));
        seconds += last->duration();
        bytes += last->bytes();
        std::printf("{\"bench\":\"decode\",\"format\":\"%s\",\"seconds_of_audio\":%.0f,\"decode_ms\":%.0f",
                    qPrintable(QFileInfo(path).suffix()), last->duration(), ms);
        if (cliRan) {
            std::printf(",\"cli_ms\":%.0f,\"ratio\":%.2f", cliMs, ms / cliMs);
            if (cliStartMs >= 0 && cliMs > cliStartMs)
                std::printf(",\"ratio_without_cli_startup\":%.2f", ms / (cliMs - cliStartMs));
        }
        std::printf("}\n");
        std::fflush(stdout);
    }
    // All at once on the worker pool, as a scene's tracks are decoded.
    const auto t0 = Clock::now();
    QtConcurrent::blockingMap(paths, [](const QString& path) { (void)decodeAudioFile(path); });
    std::printf("{\"bench\":\"decode\",\"files\":%lld,\"parallel_ms\":%.0f,\"workers\":%d}\n",
                static_cast<long long>(paths.size()), msSince(t0), QThread::idealThreadCount());
    std::printf("{\"bench\":\"decode\",\"mb_per_minute\":%.1f}\n", double(bytes) / (1024.0 * 1024.0) / (seconds / 60.0));
    return 0;
}

// Streaming: how soon a playlist of long tracks sounds and how much it
// holds, how many streamed voices play in real time without a gap, and how
// exact seeks are.
#include "audio/audio_context.h"
#include "audio/decoder.h"
#include "audio/sound_reader.h"
#include "audio/virtual_time.h"
#include "library/library_edits.h"
#include "library/library_loading.h"
#include "playback/player.h"
#include "util/background.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

using namespace vorn;

namespace {

// The second field of statm is the resident set in pages, turned into MB with 4096-byte pages:
// 25,600 pages read as 100 MB. If the file can't be read, both counts stay 0 and so does the
// result.
double rssMb() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return double(resident) * 4096.0 / (1024.0 * 1024.0);
}

// Writes a minimal library as JSON and runs it through the real parser, so the tracks arrive as
// they would from a saved file. Track i has the id "t<i>" and the path "track<i>.mp3"; the fixture
// files and the id list in main must use the same numbering, from 1. If the parser returns
// anything but a document, std::get throws and the bench ends.
Doc library(const QString& folder, int tracks) {
    std::string text = R"({"version":1,"roots":[{"id":"r","path":")" + folder.toStdString() + R"("}],"tracks":{)";
    for (int i = 1; i <= tracks; ++i)
        text += (i > 1 ? "," : "") + std::string("\"t") + std::to_string(i) + R"(":{"id":"t)" + std::to_string(i)
            + R"(","rootId":"r","rel":"track)" + std::to_string(i) + R"(.mp3","name":"t","title":"Long","artist":"","durationS":240,"cover":null})";
    text += R"(},"playlists":[],"scenes":[],"board":[]})";
    return std::get<Doc>(parseLibrary(QByteArray::fromStdString(text)));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("stream-fixture"));
    // The marker file inside the folder decides whether the fixture script runs at all. The call
    // blocks until the script ends, and a script that can't be started or crashes also gives a
    // nonzero result.
    if (!QFileInfo::exists(folder + QStringLiteral("/.done-2"))
        && QProcess::execute(QStringLiteral("bash"), {QStringLiteral(VORN_STREAM_FIXTURE_SCRIPT), folder}) != 0) {
        std::fprintf(stderr, "could not make the stream fixtures (is ffmpeg installed?)\n");
        return 1;
    }
    // This is the time for each voice count, not for the whole run: the default of 60 makes
    // section 2 last about three minutes. "prepare" is read as the second argument, so a number
    // has to stand before it even though that mode doesn't use it.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;

    // 0. What the first sound of a playlist waits for: one four-minute track
    // made ready (its head, its exact length); the median of eleven.
    if (argc > 2 && QByteArray(argv[2]) == "prepare") {
        std::vector<double> times;
        for (int i = 0; i < 11; ++i) {
            QElapsedTimer t;
            // Each round takes another file, so no round profits from an earlier one having read
            // the same track.
            t.start();
            (void)prepareStreamedSound(folder + QStringLiteral("/track%1.mp3").arg(i + 1));
            times.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        // Taken before the sort, which would otherwise put the fastest round in front. After it,
        // times[5] is the middle of the eleven.
        const double first = times.front();
        std::sort(times.begin(), times.end());
        std::printf("{\"bench\":\"stream\",\"prepare_one_ms\":%.1f,\"first_in_process_ms\":%.1f}\n", times[5], first);
        return 0;
    }

    // 1. A playlist of 50 four-minute tracks.
    {
        VirtualTimerService timers;
        // With virtual timers and an offline context, playback time moves only through
        // advanceVirtualTime, so ten minutes of playing need not take ten minutes.
        Player player(timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Offline, 256); });
        QCoro::waitFor(player.ensure());
        Doc doc = library(folder, 50);
        doc = addPlaylist(doc, QStringLiteral("Long"));
        const QString id = doc->playlists->back()->id;
        QStringList ids;
        for (int i = 1; i <= 50; ++i)
            ids << QStringLiteral("t%1").arg(i);
        doc = updatePlaylist(doc, id, {.trackIds = ids});
        // Read once the document and the engine exist, so the later differences leave out what
        // those two hold.
        const double rssBefore = rssMb();
        QElapsedTimer clock;
        clock.start();
        const PlayResult started = QCoro::waitFor(player.playPlaylist(doc, doc->playlists->back()));
        const double firstMs = double(clock.nsecsElapsed()) / 1e6;
        const auto key = ChannelKey::playlist(id);
        const auto channel = player.engine()->find(key);
        // Tracks join the queue while the event loop runs, so it has to be pumped here. The wait
        // ends at 50 entries or 120 s after the start; without a channel it is skipped, and allMs
        // is then little more than firstMs.
        while (channel && channel->queue().size() < 50 && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double allMs = double(clock.nsecsElapsed()) / 1e6;
        advanceVirtualTime(timers, player.context(), 5000);
        const double playingMb = rssMb() - rssBefore;
        // Comes on top of the 5 s above: at 605 s, tracks of 240 s played back to back are into
        // the third one.
        advanceVirtualTime(timers, player.context(), 10 * 60 * 1000);
        const double laterMb = rssMb() - rssBefore;
        std::printf("{\"bench\":\"stream\",\"playlist_tracks\":50,\"track_s\":240,\"played\":%d,\"first_sound_ms\":%.1f,"
                    "\"all_prepared_ms\":%.0f,\"rss_mb_playing\":%.1f,\"rss_mb_after_10_min\":%.1f}\n",
                    started.played, firstMs, allMs, playingMb, laterMb);
        std::fflush(stdout);
    }

    // 2. K streamed voices of distinct files, in real time on the null
    // driver, while a decode job keeps the shared pool busy.
    for (const int voices : {8, 32, 128}) {
        // A new context for each voice count, so underruns of one round aren't counted in the
        // next.
        AudioContext ctx(AudioContext::DriverKind::Null, 256);
        ctx.setStreamReaders([](const Sound& sound) { return openFrameReader(sound); });
        std::vector<SoundPtr> sounds;
        for (int i = 1; i <= voices; ++i) {
            auto prepared = prepareStreamedSound(QStringLiteral("%1/track%2.mp3").arg(folder).arg(i));
            // A file that couldn't be prepared is left out, which is why the result prints
            // sounds.size() and not the number asked for.
            if (auto* s = std::get_if<SoundPtr>(&prepared); s && *s)
                sounds.push_back(*s);
        }
        std::atomic<bool> busy{true};
        // The job holds busy and folder by reference, so it must have finished before this round's
        // scope ends; clearing busy and waiting below sees to that.
        auto load = QtConcurrent::run(&decodePool(), [&] {
            while (busy.load()) {
                QFile f(folder + QStringLiteral("/track1.mp3"));
                if (f.open(QIODevice::ReadOnly))
                    decodeAudio(f.readAll());
            }
        });
        // Each voice gets an equal share, so that the sum stays within full scale: with 8 voices
        // the gain is 0.125.
        auto strip = ctx.createStrip(1.0f / float(voices));
        std::vector<std::unique_ptr<BufferSource>> sources;
        for (const auto& s : sounds) {
            sources.push_back(ctx.createSource(*strip, s));
            sources.back()->start(ctx.currentTime() + 0.05); // from the start, as a playlist item starts
        }
        const auto cpu0 = ctx.streams().busyMicros();
        const auto t0 = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(seconds)) {
            // Called about every 20 ms for as long as the voices play, from this thread, as no
            // event loop runs here.
            ctx.service();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const double wallUs = double(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());
        busy = false;
        load.waitForFinished();
        std::printf("{\"bench\":\"stream\",\"voices\":%d,\"seconds\":%d,\"block_frames\":256,\"underrun_frames\":%llu,"
                    "\"worker_cpu_pct\":%.1f}\n",
                    int(sounds.size()), seconds, (unsigned long long)ctx.renderEngine().streamUnderrunFrames(),
                    100.0 * double(ctx.streams().busyMicros() - cpu0) / wallUs);
        std::fflush(stdout);
    }

    // 3. Seeks: 200 random frames; where the reader lands against the whole decode.
    {
        QFile f(folder + QStringLiteral("/track1.mp3"));
        f.open(QIODevice::ReadOnly);
        const auto whole = std::get<AudioBufferPtr>(decodeAudio(f.readAll()));
        // Through the sound's seek index, as the stream worker reads.
        const auto sound = std::get<SoundPtr>(prepareStreamedSound(folder + QStringLiteral("/track1.mp3")));
        auto reader = openFrameReader(*sound);
        // A fixed seed, so each run seeks to the same 200 places.
        QRandomGenerator rng(7);
        std::int64_t worstError = 0;
        double worstDiff = 0;
        std::vector<float> l(512), r(512);
        for (int i = 0; i < 200; ++i) {
            // The 600 frames kept free at the end cover the 512 read plus the largest shift of 64,
            // 576 in all.
            const std::int64_t at = std::int64_t(rng.bounded(int(whole->frames() - 600)));
            reader->seek(at);
            const int n = reader->read(l.data(), r.data(), 512);
            // The offset at which the read matches the whole decode best.
            std::int64_t best = 0;
            double bestDiff = 1e9;
            for (std::int64_t shift = -64; shift <= 64; ++shift) {
                // Near the start a negative shift would point before the first frame: at frame 10,
                // shifts below -10 are skipped.
                if (at + shift < 0 || at + shift + n > whole->frames())
                    continue;
                double d = 0;
                // The difference is the largest one of any left-channel sample, not an average, so
                // a single wrong sample shows.
                for (int k = 0; k < n; ++k)
                    d = std::max(d, double(std::abs(l[std::size_t(k)] - whole->left()[at + shift + k])));
                // A positive shift means the reader landed late: asked for frame 1000 and giving
                // the samples of 1010, it matches best at 10. On a tie the smaller shift, tried
                // first, stays.
                if (d < bestDiff) {
                    bestDiff = d;
                    best = shift;
                }
            }
            worstError = std::max(worstError, std::abs(best));
            worstDiff = std::max(worstDiff, bestDiff);
        }
        // Worked out from sizes, not measured: the ring plus two seconds of sound, each as two
        // channels of floats.
        const double mbPerVoice = (double(StreamRing::kCapacity) * 2 * sizeof(float) + 2.0 * kSampleRate * 2 * sizeof(float)) / (1024.0 * 1024.0);
        std::printf("{\"bench\":\"stream\",\"seek_cases\":200,\"seek_error_frames_max\":%lld,\"seek_sample_diff_max\":%g,"
                    "\"mb_per_voice\":%.2f}\n",
                    (long long)worstError, worstDiff, mbPerVoice);
    }

    // 4. A three-hour MP3 resumed ten seconds before its end: the first read
    // of the file (for its length) gathers where its packets lie, and a
    // reader of the sound goes straight there; beside it, a reader of the
    // file alone, which steps over every packet from the start.
    {
        const QString path = folder + QStringLiteral("/long.mp3");
        QElapsedTimer clock;
        clock.start();
        const auto sound = std::get<SoundPtr>(prepareStreamedSound(path));
        const double prepareMs = double(clock.nsecsElapsed()) / 1e6;
        std::vector<float> l(4096), r(4096);
        // The read belongs to the timing, since a seek counts only once sound comes out. The
        // reader is opened before the clock starts, so opening isn't included.
        const auto seekEnd = [&](FrameReader& reader) {
            QElapsedTimer t;
            t.start();
            reader.seek(sound->frames() - 10 * kSampleRate);
            reader.read(l.data(), r.data(), 4096);
            return double(t.nsecsElapsed()) / 1e6;
        };
        const double indexed = seekEnd(*openFrameReader(*sound));
        const double stepping = seekEnd(*openFrameReader(path));
        std::printf("{\"bench\":\"stream\",\"mp3_hours\":%.1f,\"prepare_ms\":%.0f,\"mp3_seek_end_ms\":%.1f,"
                    "\"mp3_seek_end_without_index_ms\":%.1f,\"index_entries\":%zu}\n",
                    sound->duration() / 3600.0, prepareMs, indexed, stepping,
                    sound->seekIndex() ? sound->seekIndex()->entries.size() : std::size_t(0));
    }
    return 0;
}

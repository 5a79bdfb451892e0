// What the player costs a game master: how soon a pad press is heard, how
// exactly a scene's lanes line up, whether a hammered overlap pad stays at
// four voices without growing, and what a long playlist takes to start and
// holds. Prints one line of JSON.

#include "audio/virtual_time.h"
#include "library/library_edits.h"
#include "library/library_loading.h"
#include "playback/player.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace vorn;

namespace {

using Clock = std::chrono::steady_clock;

// Memory the program holds on its heap (freed memory that the allocator keeps
// for reuse does not count).
double heapMb() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

double rssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

template <typename Done> bool spin(Done done, int ms = 600000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

Doc library(const QString& folder) {
    std::string text = R"({"version":1,"roots":[{"id":"r","path":")" + folder.toStdString() + R"("}],"tracks":{)";
    text += R"("pad":{"id":"pad","rootId":"r","rel":"pad.flac","name":"pad.flac","title":"Pad","artist":"","durationS":0,"cover":null})";
    for (int i = 1; i <= 8; ++i)
        text += ",\"lane" + std::to_string(i) + R"(":{"id":"lane)" + std::to_string(i) + R"(","rootId":"r","rel":"lanes/lane)"
            + std::to_string(i) + R"(.flac","name":"l","title":"Lane","artist":"","durationS":2,"cover":null})";
    for (int i = 1; i <= 50; ++i)
        text += ",\"long" + std::to_string(i) + R"(":{"id":"long)" + std::to_string(i) + R"(","rootId":"r","rel":"long/track)"
            + std::to_string(i) + R"(.mp3","name":"t","title":"Long","artist":"","durationS":240,"cover":null})";
    text += R"(},"playlists":[],"scenes":[],"board":[]})";
    return std::get<Doc>(parseLibrary(QByteArray::fromStdString(text)));
}

void advance(VirtualTimerService& timers, Player& player, qint64 ms) {
    advanceVirtualTime(timers, player.context(), ms);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("player-fixture"));
    if (!QFileInfo::exists(folder + QStringLiteral("/.done-2"))
        && QProcess::execute(QStringLiteral("bash"), {QStringLiteral(VORN_PLAYER_FIXTURE_SCRIPT), folder}) != 0) {
        std::fprintf(stderr, "could not make the player fixtures (is ffmpeg installed?)\n");
        return 1;
    }
    Doc doc = library(folder);
    doc = makePad(doc, QStringLiteral("pad"));
    const auto pad = doc->board->back();

    // 1. Pad latency, offline: the press between two blocks is heard from the next one.
    VirtualTimerService timers;
    static constexpr int kOfflineBlock = 128;
    Player player(timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Offline, kOfflineBlock); });
    player.ensure();
    QCoro::waitFor(player.warmPads(doc));
    advance(timers, player, 100);
    const std::int64_t pressedAt = player.context()->currentFrame();
    QCoro::waitFor(player.playPad(doc, pad));
    std::vector<float> out(std::size_t(kOfflineBlock) * 2 * 8);
    player.context()->renderOffline(kOfflineBlock * 8, out.data());
    std::int64_t offlineLatency = -1;
    for (std::size_t i = 0; i < out.size() / 2; ++i)
        if (out[2 * i] != 0.0f) {
            offlineLatency = std::int64_t(i);
            break;
        }

    // 2. A scene of eight lanes: the spread of their starts.
    Doc withScene = addScene(doc, QStringLiteral("Eight"));
    const QString sceneId = withScene->scenes->back()->id;
    for (int i = 1; i <= 8; ++i)
        withScene = addLane(withScene, sceneId, {QStringLiteral("track"), QStringLiteral("lane%1").arg(i), 0});
    const auto scene = withScene->scenes->back();
    // Each lane is a constant of its own: the spread is from the first frame of
    // the mix that is not silent to the first that holds every lane.
    advance(timers, player, 1000); // the pad is over
    QCoro::waitFor(player.playScene(withScene, scene));
    std::vector<float> mix;
    advanceVirtualTime(timers, player.context(), 500, [&](const float* out, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i)
            mix.push_back(out[2 * i]);
    });
    const float full = mix.empty() ? 0.0f : mix.back();
    std::int64_t firstSound = -1, allSound = -1;
    for (std::size_t i = 0; i < mix.size(); ++i) {
        if (firstSound < 0 && mix[i] != 0.0f)
            firstSound = std::int64_t(i);
        if (allSound < 0 && std::abs(mix[i] - full) < 1e-6f)
            allSound = std::int64_t(i);
    }
    const std::int64_t spread = firstSound < 0 || allSound < 0 ? -1 : allSound - firstSound;
    player.stopAll(0.1);
    advance(timers, player, 500);

    // 3. An overlap pad pressed 100 times a second for a minute.
    const double before = heapMb();
    const double rssBeforePads = rssMb();
    std::size_t maxVoices = 0;
    const int presses = argc > 1 ? std::atoi(argv[1]) : 6000; // 100 a second for a minute
    for (int press = 0; press < presses; ++press) {
        {
            // The pad's buffer is cached, so the press completes here, as a real one does.
            auto pressTask = player.playPad(doc, pad);
        }
        maxVoices = std::max(maxVoices, player.liveVoices(pad->id).size());
        advance(timers, player, 10);
        // The desk's event loop runs between presses (deferred deletions among what it does).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    advance(timers, player, 1000);
    const double growth = heapMb() - before;
    const double rssGrowth = rssMb() - rssBeforePads;

    // 4. The pad on the null driver: the press is heard within a block.
    std::int64_t nullLatency = -1;
    int nullBlock = 0;
    {
        VirtualTimerService nullTimers;
        Player live(nullTimers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Null); });
        live.ensure();
        nullBlock = live.context()->blockFrames();
        QCoro::waitFor(live.warmPads(doc));
        std::int64_t heardAt = -1;
        live.context()->setTap([&](const TapBlock& b) {
            if (heardAt >= 0)
                return;
            for (int i = 0; i < kTapBlockFrames; ++i)
                if (b.left[i] != 0.0f) {
                    heardAt = b.frame + i;
                    return;
                }
        });
        const std::int64_t pressed = live.context()->currentFrame();
        QCoro::waitFor(live.playPad(doc, pad));
        spin([&] {
            live.context()->service();
            return heardAt >= 0;
        }, 5000);
        nullLatency = heardAt - pressed;
    }

    if (argc > 2) { // only the pad figures
        std::printf("{\"bench\":\"player\",\"presses\":%d,\"overlap_memory_growth_mb\":%.2f,\"overlap_rss_growth_mb\":%.1f}\n",
                    presses, growth, rssGrowth);
        return 0;
    }
    // 5. A playlist of 50 four-minute tracks: every track is decoded before it starts.
    Doc withPlaylist = addPlaylist(doc, QStringLiteral("Long"));
    const QString playlistId = withPlaylist->playlists->back()->id;
    QStringList ids;
    for (int i = 1; i <= 50; ++i)
        ids << QStringLiteral("long%1").arg(i);
    withPlaylist = updatePlaylist(withPlaylist, playlistId, {.trackIds = ids});
    const double rssBefore = rssMb();
    const auto t0 = Clock::now();
    const PlayResult started = QCoro::waitFor(player.playPlaylist(withPlaylist, withPlaylist->playlists->back()));
    const double startMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    const double playlistMb = rssMb() - rssBefore;

    std::printf("{\"bench\":\"player\",\"block_frames\":%d,\"output_delay_frames\":%d,\"pad_latency_frames\":%lld,\"null_block_frames\":%d,"
                "\"null_pad_latency_frames\":%lld,\"scene_start_spread_frames\":%lld,\"overlap_voices_max\":%zu,"
                "\"overlap_memory_growth_mb\":%.2f,\"overlap_rss_growth_mb\":%.1f,\"playlist_tracks\":%d,\"playlist_start_ms\":%.0f,"
                "\"playlist_memory_mb\":%.0f}\n",
                kOfflineBlock, player.context()->outputDelayFrames(), static_cast<long long>(offlineLatency - 0 * pressedAt), nullBlock,
                static_cast<long long>(nullLatency), static_cast<long long>(spread), maxVoices, growth, rssGrowth, started.played,
                startMs, playlistMb);
    return 0;
}

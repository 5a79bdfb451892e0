// How fast the desk's frame shows a large library, and what the desk holds
// in memory then: 20,000 tracks (a third with a real 128-px WebP cover, at
// least 1,000 of them distinct), 200 playlists of 50, 50 scenes (three lanes
// of five track clips and a lane playing a playlist) and 64 pads. The library
// is written to a data folder and loaded by the store as at start; the time
// runs from the document's arrival until the whole window has painted.
// Usage: bench_ui [TRACKS]

#include "audio/audio_context.h"
#include "library/library_edits.h"
#include "library/library_file.h"
#include "library/library_store.h"
#include "library_dialogs.h"
#include "main_window.h"
#include "playback/player.h"
#include "scenes/timeline_editor.h"
#include "shell/desk_actions.h"
#include "style/look.h"
#include "style/theme.h"
#include "util/preferences.h"
#include "util/timer_service.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using namespace vorn;

namespace {

using Clock = std::chrono::steady_clock;

double rssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

QString webpCover(int n) {
    QImage image(128, 128, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 37) % 360, 120 + n % 100, 90 + (n * 7) % 120));
    QPainter p(&image);
    p.setPen(QPen(QColor::fromHsv((n * 91) % 360, 200, 230), 6));
    p.drawEllipse(QPoint(20 + n % 88, 20 + (n / 88) % 88), 18 + n % 30, 18 + n % 30);
    p.drawText(QRect(0, 90, 128, 30), Qt::AlignCenter, QString::number(n));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(82);
    writer.write(image);
    return QStringLiteral("data:image/webp;base64,") + QString::fromLatin1(bytes.toBase64());
}

Doc bigLibrary(int trackCount) {
    Doc doc = emptyLibrary();
    std::vector<QString> covers;
    for (int i = 0; i < 1000; ++i)
        covers.push_back(webpCover(i));
    std::vector<Ptr<Track>> tracks;
    tracks.reserve(std::size_t(trackCount));
    for (int i = 0; i < trackCount; ++i) {
        Track t;
        t.id = QStringLiteral("t%1").arg(i, 7, 10, QLatin1Char('0'));
        t.rootId = QStringLiteral("root0001");
        t.rel = QStringLiteral("Shelf %1/Album %2/%3 Track.ogg").arg(i / 2000).arg(i / 20).arg(i);
        t.name = t.rel.section(QLatin1Char('/'), -1);
        t.title = QStringLiteral("Track number %1").arg(i);
        t.artist = QStringLiteral("Artist %1").arg(i % 300);
        t.durationS = 60 + i % 400;
        if (i % 3 == 0)
            t.cover = covers[std::size_t(i / 3) % covers.size()];
        tracks.push_back(std::make_shared<const Track>(std::move(t)));
    }
    doc = withDoc(doc, [&](LibraryDocument& d) {
        d.roots = std::make_shared<const std::vector<Ptr<Root>>>(std::vector<Ptr<Root>>{
            std::make_shared<const Root>(Root{QStringLiteral("root0001"), QStringLiteral("/home/gm/Music"), {}})});
        d.tracks = std::make_shared<const TrackTable>(std::move(tracks));
    });
    const auto trackId = [&](int i) { return doc->tracks->all()[std::size_t(i % trackCount)]->id; };
    for (int p = 0; p < 200; ++p) {
        doc = addPlaylist(doc, QStringLiteral("Playlist %1").arg(p));
        QStringList ids;
        for (int k = 0; k < 50; ++k)
            ids << trackId(p * 50 + k);
        doc = updatePlaylist(doc, doc->playlists->back()->id, {.trackIds = ids});
    }
    for (int s = 0; s < 50; ++s) {
        doc = addScene(doc, QStringLiteral("Scene %1").arg(s));
        const QString sceneId = doc->scenes->back()->id;
        for (int lane = 0; lane < 3; ++lane) {
            doc = addLane(doc, sceneId, NewClip{QStringLiteral("track"), trackId(s * 15 + lane * 5), 0.0});
            const QString laneId = findById(doc->scenes, sceneId)->lanes->back()->id;
            for (int c = 1; c < 5; ++c)
                doc = addClip(doc, sceneId, laneId,
                              NewClip{QStringLiteral("track"), trackId(s * 15 + lane * 5 + c), c * 30.0});
        }
        doc = addLane(doc, sceneId, NewClip{QStringLiteral("playlist"), doc->playlists->at(std::size_t(s))->id, 0.0});
    }
    for (int p = 0; p < 64; ++p)
        doc = makePad(doc, trackId(7 * p + 1));
    return doc;
}

// A scene of 8 lanes of 30 clips: selecting it until its timeline and
// inspector have painted, then the median of one pointer move of a clip drag
// with its lane row drawn again.
bool benchScene(MainWindow& window, LibraryStore& store) {
    Doc doc = addScene(store.lib(), QStringLiteral("Big scene"));
    const QString sceneId = doc->scenes->back()->id;
    const auto& tracks = doc->tracks->all();
    for (int lane = 0; lane < 8; ++lane) {
        doc = addLane(doc, sceneId, NewClip{QStringLiteral("track"), tracks[std::size_t(lane * 30) % tracks.size()]->id, 0.0});
        const QString laneId = findById(doc->scenes, sceneId)->lanes->back()->id;
        for (int c = 1; c < 30; ++c)
            doc = addClip(doc, sceneId, laneId,
                          NewClip{QStringLiteral("track"), tracks[std::size_t(lane * 30 + c) % tracks.size()]->id, c * 40.0});
    }
    store.setLib(doc);
    QApplication::processEvents();
    const auto start = Clock::now();
    window.actions().select(QStringLiteral("scene"), sceneId);
    const QPixmap shown = window.grab();
    const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    auto* timeline = window.findChild<TimelineEditor*>();
    if (!timeline || timeline->clips().isEmpty() || shown.isNull())
        return false;
    ClipBlock* block = timeline->clips()[5];
    const auto mouse = [&](QEvent::Type type, double dx) {
        QMouseEvent e(type, QPointF(5 + dx, 10), QPointF(500 + dx, 500), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(block, &e);
    };
    mouse(QEvent::MouseButtonPress, 0);
    std::vector<double> frames;
    for (int i = 1; i <= 120; ++i) {
        const auto t0 = Clock::now();
        mouse(QEvent::MouseMove, (i % 40) * 3.0);
        // The frame: the lane row drawn again with the block in its new place.
        const QPixmap frame = block->parentWidget()->grab();
        if (frame.isNull())
            return false;
        frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    mouse(QEvent::MouseButtonRelease, 0);
    std::sort(frames.begin(), frames.end());
    std::printf("{\"bench\":\"ui\",\"scene_open_ms\":%.1f,\"clip_drag_frame_ms\":%.2f}\n", openMs,
                frames[frames.size() / 2]);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    QTemporaryDir home;
    loadDeskFonts();
    applyTheme(QStringLiteral("console"));

    const QString folder = home.filePath(QStringLiteral("audio"));
    QDir().mkpath(folder);
    {
        const std::string text = documentToJsonText(*bigLibrary(trackCount));
        QFile f(QDir(folder).filePath(QStringLiteral("library.json")));
        f.open(QIODevice::WriteOnly);
        f.write(text.data(), qint64(text.size()));
    }

    VirtualTimerService timers;
    Preferences prefs(home.filePath(QStringLiteral("preferences.ini")));
    NativeDialogs dialogs;
    LibraryStore store(timers, std::make_unique<LibraryFiles>(folder));
    Player player(timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Offline, 256); });
    Clock::time_point arrived;
    auto arrival = store.subscribe([&](const StoreState& s) {
        if (s.lib && arrived == Clock::time_point())
            arrived = Clock::now();
    });
    MainWindow window(store, player, prefs, dialogs, timers);
    window.resize(1920, 1080);
    window.show();
    QApplication::processEvents();
    store.start();
    QDeadlineTimer deadline(120000);
    while (!store.lib() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const QPixmap painted = window.grab();
    const double firstPaintMs = std::chrono::duration<double, std::milli>(Clock::now() - arrived).count();
    std::printf("{\"bench\":\"ui\",\"tracks\":%d,\"first_paint_ms\":%.1f,\"rss_mb\":%.1f}\n",
                int(store.lib() ? store.lib()->tracks->size() : 0), firstPaintMs, rssMb());
    if (painted.isNull())
        return 1;
    return benchScene(window, store) ? 0 : 1;
}

// How fast the desk's frame shows a large library, and what the desk holds
// in memory then: 20,000 tracks (a third with a real 128-px WebP cover, at
// least 1,000 of them distinct), 200 playlists of 50, 50 scenes (three lanes
// of five track clips and a lane playing a playlist) and 64 pads. The library
// is written to a data folder and loaded by the store as at start; the time
// runs from the document's arrival until the whole window has painted.
// Before it, a small desk whose one track has a title of 64 MB of text, used
// in a playlist, a scene's lane and a pad: its first paint and the memory
// held then, and the time to open that playlist and that scene.
// Usage: bench_ui [TRACKS] | bench_ui huge [TITLE_MB]

#include "audio/audio_context.h"
#include "browser/library_browser.h"
#include "library/library_edits.h"
#include "library/pictures.h"
#include "library/library_file.h"
#include "library/library_store.h"
#include "desk/library_dialogs.h"
#include "shell/main_window.h"
#include "pads/pad_board.h"
#include "playback/player.h"
#include "scenes/timeline_editor.h"
#include "desk/document_edits.h"
#include "style/look.h"
#include "style/theme.h"
#include "transport/transport_bar.h"
#include "control/command_player.h"
#include "control/desk_commands.h"
#include "util/preferences.h"
#include "util/timer_service.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <string>

using namespace vorn;

namespace {

using Clock = std::chrono::steady_clock;

// The kernel writes this value in kB after some blanks; std::stod skips the blanks and stops at
// the unit, so 204800 kB gives 200 MB. Without such a line the result is 0.
double rssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Everything drawn follows from n, so each run makes the same pictures. The hue comes round again
// after 360 covers, and the number written at the bottom keeps cover 5 and cover 365 apart.
QString webpCover(int n) {
    QImage image(128, 128, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 37) % 360, 120 + n % 100, 90 + (n * 7) % 120));
    QPainter p(&image);
    p.setPen(QPen(QColor::fromHsv((n * 91) % 360, 200, 230), 6));
    p.drawEllipse(QPoint(20 + n % 88, 20 + (n / 88) % 88), 18 + n % 30, 18 + n % 30);
    p.drawText(QRect(0, 90, 128, 30), Qt::AlignCenter, QString::number(n));
    // The painter has to let go of the image before it is encoded.
    p.end();
    return webpDataUrl(image).value_or(QString());
}

// The tracks go in as one finished table, while playlists, scenes and pads are made through the
// library's own edits, each of which returns a new document. trackCount must be at least 1, as
// track numbers are taken modulo it.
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
        // 2000 tracks make a shelf and 20 an album, so track 45 is "Shelf 0/Album 2/45 Track.ogg".
        // The name is the part after the last slash.
        t.rel = QStringLiteral("Shelf %1/Album %2/%3 Track.ogg").arg(i / 2000).arg(i / 20).arg(i);
        t.name = t.rel.section(QLatin1Char('/'), -1);
        t.title = QStringLiteral("Track number %1").arg(i);
        t.artist = QStringLiteral("Artist %1").arg(i % 300);
        t.durationS = 60 + i % 400;
        // Tracks 0, 3 and 6 take covers 0, 1 and 2, and track 3000 starts again at cover 0. All
        // 1000 covers are in use only from 2998 tracks up.
        if (i % 3 == 0)
            t.cover = covers[std::size_t(i / 3) % covers.size()];
        tracks.push_back(std::make_shared<const Track>(std::move(t)));
    }
    doc = withDoc(doc, [&](LibraryDocument& d) {
        // The root's id must be the one given to the tracks above, as that is what ties them to
        // this folder.
        d.roots = std::make_shared<const std::vector<Ptr<Root>>>(std::vector<Ptr<Root>>{
            std::make_shared<const Root>(Root{QStringLiteral("root0001"), QStringLiteral("/home/gm/Music"), {}})});
        d.tracks = std::make_shared<const TrackTable>(std::move(tracks));
    });
    // The number wraps round, so a small library repeats its tracks in playlists, scenes and pads
    // instead of reading past the end.
    const auto trackId = [&](int i) { return doc->tracks->all()[std::size_t(i % trackCount)]->id; };
    // Playlist p takes tracks p*50 to p*50+49, so the 200 of them run through the first 10,000
    // tracks.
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
            // The lane arrives with its first clip at 0 s, which is why the loop below starts at 1
            // and adds four more, at 30, 60, 90 and 120 s. Scene s uses the 15 tracks from s*15.
            doc = addLane(doc, sceneId, NewClip{QStringLiteral("track"), trackId(s * 15 + lane * 5), 0.0});
            // The edit makes the lane's id itself, so it is read back from the new document, where
            // the new lane is the last.
            const QString laneId = findById(doc->scenes, sceneId)->lanes->back()->id;
            for (int c = 1; c < 5; ++c)
                doc = addClip(doc, sceneId, laneId,
                              NewClip{QStringLiteral("track"), trackId(s * 15 + lane * 5 + c), c * 30.0});
        }
        // Scene s plays playlist s, which exists because 200 playlists were made before the 50
        // scenes.
        doc = addLane(doc, sceneId, NewClip{QStringLiteral("playlist"), doc->playlists->at(std::size_t(s))->id, 0.0});
    }
    for (int p = 0; p < 64; ++p)
        doc = makePad(doc, trackId(7 * p + 1));
    return doc;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The values are taken by copy, so sorting leaves the caller's order alone. For an even count this
// is the upper of the two middle values: the third of four.
double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One change in the library browser until its list has painted again.
double timed(LibraryBrowser& browser, const std::function<void()>& change) {
    const auto start = Clock::now();
    change();
    // Work that the change posted is done first, so that the list paints its new state. repaint()
    // then paints before it returns, where update() would only ask for a paint after the clock was
    // read.
    QApplication::processEvents();
    browser.list()->viewport()->repaint();
    return msSince(start);
}

struct BrowserFigures {
    double filterKeystrokeMs = 0;
    double filterKeystrokeWorstMs = 0; // any repaint a keystroke brings, the covers' too
    double rssAfterSearchMb = 0;
    double sortMs = 0;
    double sortFirstMs = 0;
    double scrollFrameMs = 0;
    double scrollFrameWorstMs = 0;
    int pages = 0;
    double rssAfterScrollMb = 0;
    double rssAfterSecondScrollMb = 0;
};

BrowserFigures browserFigures(LibraryBrowser& browser) {
    BrowserFigures f;
    // What the opening left to do is done first, so no keystroke pays for it.
    QApplication::processEvents();
    browser.covers().settle();
    QApplication::processEvents();
    // Typing a word and erasing it.
    std::vector<double> keys;
    const bool tell = qEnvironmentVariableIsSet("VORN_BENCH_FRAMES");
    const QString word = QStringLiteral("number 19");
    const auto key = [&](const QString& text) {
        keys.push_back(timed(browser, [&] { browser.searchField()->setText(text); }));
        if (tell)
            std::fprintf(stderr, "search \"%s\" %.2f\n", qPrintable(text), keys.back());
    };
    for (qsizetype i = 1; i <= word.size(); ++i)
        key(word.left(i));
    for (qsizetype i = word.size() - 1; i >= 0; --i)
        key(word.left(i));
    f.filterKeystrokeMs = median(keys);
    // Again with every cover cold: each keystroke's repaint, then each repaint
    // as its covers arrive; the worst of them all.
    browser.covers().clear();
    std::vector<double> frames;
    const auto typed = [&](const QString& text) {
        frames.push_back(timed(browser, [&] { browser.searchField()->setText(text); }));
        browser.covers().settle();
        frames.push_back(timed(browser, [] {}));
        if (tell)
            std::fprintf(stderr, "search cold \"%s\" %.2f, covers %.2f\n", qPrintable(text), frames[frames.size() - 2],
                         frames.back());
    };
    for (qsizetype i = 1; i <= word.size(); ++i)
        typed(word.left(i));
    for (qsizetype i = word.size() - 1; i >= 0; --i)
        typed(word.left(i));
    for (const QString& text : {QStringLiteral("a"), QStringLiteral("e"), QStringLiteral("t"), QString()})
        typed(text);
    // The first pass counts too: its first letter searches every track cold.
    f.filterKeystrokeWorstMs = std::max(*std::max_element(frames.begin(), frames.end()),
                                        *std::max_element(keys.begin(), keys.end()));
    f.rssAfterSearchMb = rssMb();
    // Each order in turn, twice round.
    std::vector<double> sorts;
    for (int round = 0; round < 2; ++round)
        for (int order : {1, 2, 0})
            sorts.push_back(timed(browser, [&] { browser.sortChoice()->setCurrentIndex(order); }));
    f.sortFirstMs = std::max(sorts[0], sorts[1]);
    f.sortMs = median(sorts);
    // Page by page through the whole list, every cover cold.
    browser.covers().clear();
    QScrollBar* bar = browser.list()->verticalScrollBar();
    bar->setValue(0);
    frames.clear();
    while (bar->value() < bar->maximum()) {
        frames.push_back(timed(browser, [&] { bar->setValue(bar->value() + bar->pageStep()); }));
        ++f.pages;
    }
    f.scrollFrameMs = median(frames);
    f.scrollFrameWorstMs = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    f.rssAfterScrollMb = rssMb();
    // Through it all again, cold: the covers' memory stays where it was.
    browser.covers().clear();
    bar->setValue(0);
    while (bar->value() < bar->maximum())
        timed(browser, [&] { bar->setValue(bar->value() + bar->pageStep()); });
    f.rssAfterSecondScrollMb = rssMb();
    return f;
}

// Runs the posted work and paints what it marked dirty.
void settle() {
    // Handling the first events can post new ones, such as paint requests, so a second pass picks
    // those up. Callers read their clock after this, which counts the follow-up work as part of
    // the step.
    QApplication::processEvents();
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    // sendEvent hands the event over and returns when it has been handled, so both events can live
    // on the stack.
    QKeyEvent down(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(w, &up);
}

// The playlists view on that desk: a keystroke in the inspector's name field,
// opening a playlist of 2,000 entries, and Alt+Down in its track list.
bool playlistFigures(QApplication&, MainWindow& window, LibraryStore& store) {
    settle();
    // One keystroke in the name of a playlist of 50.
    const QString first = store.lib()->playlists->front()->id;
    // The inspector's name field is looked up only after this selection has settled.
    window.edits().select(QStringLiteral("playlist"), first);
    settle();
    auto* name = window.findChild<QLineEdit*>(QStringLiteral("playlistNameField"));
    if (!name)
        return false;
    name->setFocus();
    // The cursor goes to the end with nothing selected, so the letters are added to the name
    // instead of replacing it.
    name->end(false);
    std::vector<double> keystrokes;
    for (int i = 0; i < 30; ++i) {
        const auto start = Clock::now();
        // A line edit inserts the event's text, not its key code, so both are given. The letters
        // run from a to z and begin again at the 27th keystroke.
        key(name, Qt::Key_A + i % 26, Qt::NoModifier, QString(QChar(u'a' + i % 26)));
        settle();
        keystrokes.push_back(msSince(start));
    }

    // A playlist of 2,000 entries.
    Doc doc = addPlaylist(store.lib(), QStringLiteral("Long evening"));
    const QString longId = doc->playlists->back()->id;
    QStringList ids;
    const auto& all = doc->tracks->all();
    // Every seventh track, wrapping at the end of the table. With 20,000 tracks the last one taken
    // is 13,993, so no track is repeated; smaller libraries may repeat some.
    for (int i = 0; i < 2000; ++i)
        ids << all[std::size_t(i * 7) % all.size()]->id;
    doc = updatePlaylist(doc, longId, {.trackIds = ids});
    store.setLib(doc);
    // The old selection is dropped and painted away before the clock starts, so the figure holds
    // only the opening of the long playlist.
    window.edits().clearSelection();
    settle();
    const auto openStart = Clock::now();
    window.edits().select(QStringLiteral("playlist"), longId);
    settle();
    const double openMs = msSince(openStart);

    auto* list = window.findChild<QAbstractItemView*>(QStringLiteral("trackList"));
    // The row count tells the long playlist from the one of 50 shown before; any other count means
    // the view did not open it, and the whole run then fails.
    if (!list || !list->model() || list->model()->rowCount() != 2000)
        return false;
    list->setFocus();
    list->setCurrentIndex(list->model()->index(1000, 0));
    settle();
    std::vector<double> reorders;
    for (int i = 0; i < 30; ++i) {
        const auto start = Clock::now();
        // Down and Up take turns, fifteen times each, so the entry at row 1000 swings to 1001 and
        // back and the playlist does not drift during the run.
        key(list, i % 2 ? Qt::Key_Up : Qt::Key_Down, Qt::AltModifier);
        settle();
        reorders.push_back(msSince(start));
    }
    std::printf("{\"bench\":\"ui\",\"edit_keystroke_ms\":%.2f,\"playlist_open_ms\":%.1f,\"reorder_ms\":%.2f}\n",
                median(keystrokes), openMs, median(reorders));
    return true;
}

// The live controls: one frame of the transport bar with 16 sounding strips
// (meters and times read, the times moved on) until the bar has repainted,
// and a pointer click on a pad face until the player is called through the
// desk's commands.
struct LivePlayer final : control::CommandPlayer, Observable<PlayerState>, SoundReadings {
    // The position in seconds reported for every channel; the measuring loops move it on by hand.
    double at = 0;
    // When playPad was last reached, for the press figure.
    Clock::time_point called;
    // Where presses are passed on to, when set. It is not owned, so whoever sets it keeps it
    // alive.
    control::PlayerCommands* real = nullptr;
    void rows(std::vector<RowPtr> rows) {
        publish([&](PlayerState& s) { s.channels = std::make_shared<const std::vector<RowPtr>>(std::move(rows)); });
    }
    const PlayerState& playerState() const override { return state(); }
    Subscription follow(control::CommandPlayer::Listener l) override { return subscribe(std::move(l)); }
    void playScene(const Doc&, const Ptr<Scene>&) override {}
    void playPlaylist(const Doc&, const Ptr<Playlist>&) override {}
    void playPad(const Doc& lib, const Ptr<Pad>& pad) override {
        // The time is taken before the press is passed on, so the real player's own work stays out
        // of the figure.
        called = Clock::now();
        if (real)
            real->playPad(lib, pad);
    }
    using CommandPlayer::stop;
    void stop(const ChannelKey&, double) override {}
    void skip(const ChannelKey&) override {}
    void pause(const ChannelKey&) override {}
    void resume(const ChannelKey&) override {}
    void setVolume(const ChannelKey&, double) override {}
    void preview(const Doc&, const Ptr<Track>&) override {}
    void stopPreview() override {}
    void pauseAll() override {}
    void resumeAll() override {}
    void stopAll() override {}
    void setMaster(double) override {}
    // Fixed levels keep the meters showing sound at each reading without an audio engine behind
    // them.
    float takePeak(const ChannelKey&) override { return 0.3f; }
    std::pair<float, float> takeMasterPeak() override { return {0.4f, 0.4f}; }
    std::optional<ChannelTimes> times(const ChannelKey&) const override { return ChannelTimes{at, 240}; }
};

double transportFrameMs(TimerService& timers) {
    LivePlayer source;
    control::DeskCommands commands(source, {});
    // The same object serves as the player whose state the bar follows and as the source of its
    // meter and time readings.
    TransportBar bar(source, commands, source, timers);
    bar.resize(1920, TransportBar::kHeight);
    bar.show();
    std::vector<RowPtr> rows;
    for (int i = 0; i < 16; ++i) {
        ChannelRow r;
        r.key = ChannelKey::playlist(QStringLiteral("pl%1").arg(i));
        r.name = QStringLiteral("Playlist %1").arg(i);
        r.playlistId = r.key.first;
        r.loading = false;
        r.nowPlaying = ItemMeta{QStringLiteral("Track number %1").arg(i), {}, {}, {}};
        rows.push_back(std::make_shared<const ChannelRow>(std::move(r)));
    }
    source.rows(rows);
    // The strips made for the new rows are built and painted once here, so the first timed frame
    // does not pay for them.
    QApplication::processEvents();
    bar.repaint();
    std::vector<double> ms;
    for (int i = 0; i < 60; ++i) {
        source.at += 0.033;
        const auto start = Clock::now();
        // The frame is called directly rather than through its timer, so only its work and the
        // repaint are timed.
        bar.frame();
        bar.repaint();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return median(ms);
}

// A click on a pad face until the player's playPad, through the desk's commands.
double pressToPlayerUs(const Doc& doc, Player& player) {
    // A click runs from the pad through the desk's commands to the timing player, which notes the
    // moment and then hands the press to these real commands.
    control::PlayerCommands real(player);
    LivePlayer timed;
    timed.real = &real;
    control::DeskCommands commands(timed, [doc] { return doc; });
    QWidget section;
    // The section owns the board and deletes it. Being declared after the commands, it also goes
    // away before them, so the board never outlives what it refers to.
    auto* board = new PadBoard(&section, commands, &section);
    board->setBoard(doc->board);
    section.resize(1200, 900);
    board->resize(1200, 900);
    section.show();
    QApplication::processEvents();
    const auto keys = board->keys();
    std::vector<double> us;
    // The 64 clicks go round the keys in turn. With no keys nothing is clicked and the median of
    // no values gives 0.
    for (int i = 0; i < 64 && !keys.empty(); ++i) {
        PadKey* key = keys[std::size_t(i) % keys.size()];
        const QPointF at(20, 30);
        const auto start = Clock::now();
        QMouseEvent press(QEvent::MouseButtonPress, at, key->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(key, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, key->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(key, &release);
        // The span ends at the player's time stamp, not after the events, so whatever the pad does
        // after calling the player is not counted.
        us.push_back(std::chrono::duration<double, std::micro>(timed.called - start).count());
    }
    return median(us);
}

// The desk's wake-ups per second with a library open and nothing sounding:
// every moment a timer of the desk fires, over ten seconds of virtual time.
double idleWakeupsPerS(VirtualTimerService& timers) {
    const qint64 end = timers.nowMs() + 10000;
    int wakeups = 0;
    // A negative due time means that no timer is waiting. A timer that starts itself again comes
    // back into this loop and counts each time until the ten seconds are up.
    while (timers.nextDueMs() >= 0 && timers.nextDueMs() <= end) {
        timers.fireNext();
        ++wakeups;
    }
    // Moves the clock over what is left of the ten seconds, in which nothing more is due. The
    // lower bound of 0 keeps the step from being negative.
    timers.advance(std::max<qint64>(0, end - timers.nowMs()));
    return wakeups / 10.0;
}

// The timeline of a scene of 8 lanes while it plays: the longest frame of
// the playhead's timer (the playhead moved and what that made dirty painted)
// over two seconds, its times read as the player's are.
double playheadFrameMs(DocumentEdits& actions, const Doc& doc, const QString& sceneId) {
    VirtualTimerService timers;
    LivePlayer source;
    TimelineEditor timeline(actions, source, source, timers);
    timeline.resize(1600, 700);
    const auto scene = findById(doc->scenes, sceneId);
    timeline.setScene(doc, scene, true);
    timeline.show();
    ChannelRow lane;
    lane.key = ChannelKey::lane(sceneId, scene->lanes->front()->id);
    lane.timeline = true;
    source.rows({std::make_shared<const ChannelRow>(lane)});
    // Whatever the desk before it left to lay out is done first: the frames
    // time the playhead alone.
    for (int i = 0; i < 4; ++i) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
    timeline.repaint();
    QApplication::processEvents();
    double worst = 0;
    for (int i = 0; i < 60; ++i) {
        source.at += 0.033 * 20; // a long scene: the playhead moves a few pixels a frame
        const auto start = Clock::now();
        timers.advance(TimelineEditor::kFrameMs);
        // What the frame made dirty is painted, as the window's next paint would.
        QApplication::processEvents();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (qEnvironmentVariableIsSet("VORN_BENCH_FRAMES"))
            std::fprintf(stderr, "frame %d %.2f\n", i, ms);
        worst = std::max(worst, ms);
    }
    return worst;
}

// A scene of 8 lanes of 30 clips: selecting it until its timeline and
// inspector have painted, then the median of one pointer move of a clip drag
// with its lane row drawn again.
bool benchScene(MainWindow& window, LibraryStore& store) {
    Doc doc = addScene(store.lib(), QStringLiteral("Big scene"));
    const QString sceneId = doc->scenes->back()->id;
    const auto& tracks = doc->tracks->all();
    // Lane n takes the 30 tracks from n*30, wrapping in a small library, with its clips 40 s
    // apart, the last at 1160 s.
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
    window.edits().select(QStringLiteral("scene"), sceneId);
    // grab() paints the whole window into a picture before it returns, so the time holds the
    // complete painting without waiting for the event loop.
    const QPixmap shown = window.grab();
    const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    auto* timeline = window.findChild<TimelineEditor*>();
    if (!timeline || timeline->clips().isEmpty() || shown.isNull())
        return false;
    ClipBlock* block = timeline->clips()[5];
    // The local and global positions shift by the same dx, as a real pointer's would. The release
    // reports no button held any more, unlike the press and the moves.
    const auto mouse = [&](QEvent::Type type, double dx) {
        QMouseEvent e(type, QPointF(5 + dx, 10), QPointF(500 + dx, 500), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(block, &e);
    };
    mouse(QEvent::MouseButtonPress, 0);
    std::vector<double> frames;
    for (int i = 1; i <= 120; ++i) {
        const auto t0 = Clock::now();
        // The pointer goes from 3 to 117 pixels in steps of 3 and then back to 0, three times
        // over. Move 120 is at 0 again, so the release comes where the press was.
        mouse(QEvent::MouseMove, (i % 40) * 3.0);
        // The frame: the lane row drawn again with the block in its new place.
        const QPixmap frame = block->parentWidget()->grab();
        if (frame.isNull())
            return false;
        frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    mouse(QEvent::MouseButtonRelease, 0);
    std::sort(frames.begin(), frames.end());
    std::printf("{\"bench\":\"ui\",\"scene_open_ms\":%.1f,\"clip_drag_frame_ms\":%.2f,\"playhead_frame_ms\":%.2f}\n",
                openMs, frames[frames.size() / 2], playheadFrameMs(window.edits(), store.lib(), sceneId));
    return true;
}

// A desk over a library whose track "Storm" has a title of titleMb MB of
// text, in a playlist (under a long name), a scene's lane and a pad: from
// the document's arrival until the window has painted, the memory held then
// (the title itself is twice its size as a QString), and opening the
// playlist and the scene until the window has painted again.
bool hugeTitleFigures(int titleMb) {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("audio"));
    QDir().mkpath(folder);
    {
        Doc doc = emptyLibrary();
        const qsizetype chars = qsizetype(titleMb) * 1024 * 1024;
        QString title = QStringLiteral("Storm ");
        title.reserve(chars);
        while (title.size() < chars)
            title += QStringLiteral("over the sea, ");
        title.truncate(chars);
        doc = withDoc(doc, [&](LibraryDocument& d) {
            d.roots = std::make_shared<const std::vector<Ptr<Root>>>(std::vector<Ptr<Root>>{
                std::make_shared<const Root>(Root{QStringLiteral("root0001"), QStringLiteral("/home/gm/Music"), {}})});
            std::vector<Ptr<Track>> tracks;
            for (int i = 0; i < 3; ++i) {
                Track t;
                t.id = QStringLiteral("t%1").arg(i);
                t.rootId = QStringLiteral("root0001");
                t.rel = QStringLiteral("%1.ogg").arg(i);
                t.name = t.rel;
                t.title = i == 0 ? title : QStringLiteral("Track %1").arg(i);
                t.durationS = 60;
                tracks.push_back(std::make_shared<const Track>(std::move(t)));
            }
            d.tracks = std::make_shared<const TrackTable>(std::move(tracks));
        });
        title.clear();
        doc = addPlaylist(doc, QStringLiteral("Long evening ").repeated(2000));
        doc = updatePlaylist(doc, doc->playlists->back()->id,
                             {.trackIds = QStringList{QStringLiteral("t0"), QStringLiteral("t1")}});
        doc = addScene(doc, QStringLiteral("Harbour"));
        doc = addLane(doc, doc->scenes->back()->id, NewClip{QStringLiteral("track"), QStringLiteral("t0"), 0.0});
        doc = makePad(doc, QStringLiteral("t0"));
        const std::string text = documentToJsonText(*doc);
        QFile f(QDir(folder).filePath(QStringLiteral("library.json")));
        if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size()))
            return false;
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
    auto window = std::make_unique<MainWindow>(store, player, prefs, dialogs, timers);
    window->resize(1920, 1080);
    window->show();
    QApplication::processEvents();
    store.start();
    QDeadlineTimer deadline(300000);
    while (!store.lib() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!store.lib())
        return false;
    const QPixmap painted = window->grab();
    const double firstPaintMs = msSince(arrived);
    const double rss = rssMb();
    const auto openStart = Clock::now();
    window->edits().select(QStringLiteral("playlist"), store.lib()->playlists->back()->id);
    settle();
    const QPixmap playlist = window->grab();
    window->edits().select(QStringLiteral("scene"), store.lib()->scenes->back()->id);
    settle();
    const QPixmap scene = window->grab();
    const double openMs = msSince(openStart);
    const auto closeStart = Clock::now();
    window.reset();
    const double closeMs = msSince(closeStart);
    std::printf("{\"bench\":\"ui\",\"huge_title_mb\":%d,\"huge_title_first_paint_ms\":%.1f,\"huge_title_rss_mb\":%.1f,"
                "\"huge_title_open_ms\":%.1f,\"huge_title_close_ms\":%.1f}\n",
                titleMb, firstPaintMs, rss, openMs, closeMs);
    std::fflush(stdout);
    return !painted.isNull() && !playlist.isNull() && !scene.isNull();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    loadDeskFonts();
    applyTheme(QStringLiteral("console"));
    const bool hugeOnly = argc > 1 && std::strcmp(argv[1], "huge") == 0;
    if (hugeOnly)
        return hugeTitleFigures(argc > 2 ? std::max(1, std::atoi(argv[2])) : 64) ? 0 : 1;
    // First, while the process holds little else, so its memory reads alone.
    if (!hugeTitleFigures(64))
        return 1;
    const int trackCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    QTemporaryDir home;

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
    const double rssAtFirstPaint = rssMb();
    BrowserFigures browser;
    if (auto* b = window.findChild<LibraryBrowser*>())
        browser = browserFigures(*b);
    std::printf("{\"bench\":\"ui\",\"tracks\":%d,\"first_paint_ms\":%.1f,\"rss_mb\":%.1f,"
                "\"filter_keystroke_ms\":%.2f,\"sort_ms\":%.2f,\"sort_first_ms\":%.2f,\"scroll_frame_ms\":%.2f,"
                "\"scroll_frame_worst_ms\":%.2f,\"scroll_pages\":%d,\"rss_after_scroll_mb\":%.1f,"
                "\"rss_after_second_scroll_mb\":%.1f,\"filter_keystroke_worst_ms\":%.2f,\"rss_after_search_mb\":%.1f}\n",
                int(store.lib() ? store.lib()->tracks->size() : 0), firstPaintMs, rssAtFirstPaint,
                browser.filterKeystrokeMs, browser.sortMs, browser.sortFirstMs, browser.scrollFrameMs,
                browser.scrollFrameWorstMs, browser.pages, browser.rssAfterScrollMb, browser.rssAfterSecondScrollMb,
                browser.filterKeystrokeWorstMs, browser.rssAfterSearchMb);
    if (store.lib())
        std::printf("{\"bench\":\"ui\",\"transport_frame_ms\":%.3f,\"press_to_player_us\":%.1f,"
                    "\"idle_wakeups_per_s\":%.1f}\n",
                    transportFrameMs(timers), pressToPlayerUs(store.lib(), player), idleWakeupsPerS(timers));
    if (painted.isNull())
        return 1;
    if (!playlistFigures(app, window, store))
        return 1;
    return benchScene(window, store) ? 0 : 1;
}

/*
 * Builds a demo library from short audio fixtures and painted covers, opens the main window on it
 * and drives that window into set states. The constructor creates the store, window and
 * broadcaster, waits for the store to load and then swaps in the demo document. The ids collected
 * while building that document are kept, and later calls use them to start playlists, scenes and
 * pads. Audio runs offline on virtual time while decoding runs on real threads, so the methods
 * combine timed waits with explicit time steps. Calls that wait for a state return false if it was
 * not reached.
 */
#include "demo_desk.h"

#include "settings/control_surfaces.h"
#include "settings/settings_page.h"

#include "audio/virtual_time.h"
#include "library/library_edits.h"
#include "library/library_file.h"
#include "library/pictures.h"
#include "widgets/problem_report.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QThread>

#include <algorithm>

#include <functional>
#include <iterator>

namespace vorn::shots {

namespace {

// Runs the event loop until done holds or the deadline passes (decodes run
// on workers in real time).
bool waitFor(const std::function<bool()>& done, int deadlineMs = 20000) {
    QDeadlineTimer deadline(deadlineMs);
    // The condition is tested before the deadline on each pass, so one that already holds returns
    // true without running any events, and a deadline of 0 still gives it one try.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Gives the decoding workers a chance at the processor, as this loop polls and never
        // sleeps.
        QThread::yieldCurrentThread();
    }
    return true;
}

// A 128-px cover: two colours, a few rings and a shape, as a WebP data URL.
QString paintedCover(int hue, int motif) {
    QImage image(128, 128, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 128);
    sky.setColorAt(0, QColor::fromHsv(hue, 140, 120));
    // Hues must stay within 0 to 359, hence the modulo: a hue of 340 gives 20 here.
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 40));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((hue + 180) % 360, 90, 235, 200));
    switch (motif % 4) {
    case 0: // a moon over hills
        p.drawEllipse(QPointF(88, 36), 16, 16);
        p.setBrush(QColor::fromHsv(hue, 160, 30));
        // The hills are ellipses centred below the picture. This one has its centre at y 150 and a
        // radius of 60, so only the cap from y 90 down shows.
        p.drawEllipse(QPointF(30, 150), 80, 60);
        p.drawEllipse(QPointF(110, 160), 70, 60);
        break;
    case 1: { // a mountain
        QPainterPath m;
        m.moveTo(0, 128);
        m.lineTo(52, 40);
        m.lineTo(76, 76);
        m.lineTo(92, 58);
        m.lineTo(128, 128);
        p.drawPath(m);
        break;
    }
    case 2: // rain
        p.setPen(QPen(QColor::fromHsv((hue + 180) % 360, 60, 240, 180), 2));
        // The multiplier scatters the drops without random numbers, so each run paints the same
        // picture: the first three start 0, 37 and 24 px below y 10.
        for (int i = 0; i < 14; ++i)
            p.drawLine(QPointF(8 + i * 9, 10 + (i * 37) % 50), QPointF(2 + i * 9, 30 + (i * 37) % 50));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(14, 92, 100, 18), 9, 9);
        break;
    default: // a flame
        QPainterPath f;
        f.moveTo(64, 24);
        f.cubicTo(96, 60, 92, 108, 64, 110);
        f.cubicTo(36, 108, 32, 70, 64, 24);
        p.drawPath(f);
        break;
    }
    // The painter has to finish before the image is encoded on the next line.
    p.end();
    return webpDataUrl(image).value_or(QString());
}

// A row's position sets its track id and cover, so inserting one shifts the ids of those after it.
// Other code finds tracks by title, which therefore has to be unique in the table.
struct DemoTrack {
    const char* fixture; // nullptr: the file is not there
    const char* rel;
    const char* title;
    const char* artist;
    double seconds;
};

// The fixtures' lengths, rounded as a folder import rounds them.
const DemoTrack kTracks[] = {
    {"sweep.flac", "Music/Tavern/Tavern at dusk.flac", "Tavern at dusk", "The Lantern Band", 4},
    {"sweep.ogg", "Music/Tavern/Dice and ale.ogg", "Dice and ale", "The Lantern Band", 4},
    {"sweep.mp3", "Music/Tavern/The bard's lament.mp3", "The bard's lament", "Ilse Marren", 4},
    {"sweep.opus", "Music/Battle/Steel on steel.opus", "Steel on steel", "Drums of Karn", 4},
    {"sweep.m4a", "Music/Battle/The last stand.m4a", "The last stand", "Drums of Karn", 4},
    {"dc_a.flac", "Ambience/Rain on the roof.flac", "Rain on the roof", "", 2},
    {"dc_b.flac", "Ambience/Night forest.flac", "Night forest", "", 2},
    {"dc_c.flac", "Ambience/Crackling fire.flac", "Crackling fire", "", 2},
    {"sweep.wav", "Ambience/Distant thunder.wav", "Distant thunder", "", 4},
    {"plain.flac", "Effects/Door creak.flac", "Door creak", "", 3},
    {"tagged.mp3", "Effects/Sword draw.mp3", "Sword draw", "", 1},
    {"comments.opus", "Effects/Wolf howl.opus", "Wolf howl", "", 1},
    {"whole.m4a", "Effects/Coins.m4a", "Coins", "", 1},
    {"step44.flac", "Effects/Bell toll.flac", "Bell toll", "", 1},
    {"sweep.webm", "Effects/Thunder clap.webm", "Thunder clap", "", 4},
    {nullptr, "Effects/Dragon roar.ogg", "Dragon roar", "", 3},
};

// Pads the number to two digits, so row 3 becomes demo03 and row 15 becomes demo15.
QString trackId(int i) { return QStringLiteral("demo%1").arg(i, 2, 10, QLatin1Char('0')); }

// The comparison is exact and the first match wins. Titles passed to idOf must be spelled as in
// the table, because idOf does not check for the -1.
int trackIndex(const char* title) {
    for (int i = 0; i < int(std::size(kTracks)); ++i)
        if (qstrcmp(kTracks[i].title, title) == 0)
            return i;
    return -1;
}

QString idOf(const char* title) { return trackId(trackIndex(title)); }

} // namespace

// Copies the fixtures into musicFolder and builds the document over them. Each edit returns a new
// document, so its result has to be assigned back to doc before the next step. The id of a new
// playlist, scene, pad or surface is read from the end of its list right after it is added.
std::pair<Doc, DemoIds> demoLibrary(const QString& fixtureAudio, const QString& musicFolder) {
    const QString rootId = QStringLiteral("demoroot");
    std::vector<Ptr<Track>> tracks;
    for (int i = 0; i < int(std::size(kTracks)); ++i) {
        const DemoTrack& d = kTracks[i];
        const QString rel = QString::fromUtf8(d.rel);
        // A row without a fixture copies nothing but still gets a track below, which leaves a
        // library entry whose file is absent. The Dragon roar pad relies on that.
        if (d.fixture) {
            const QString to = musicFolder + QLatin1Char('/') + rel;
            // QFile::copy does not create folders, so the target's folder has to exist first.
            QDir().mkpath(QFileInfo(to).absolutePath());
            QFile::copy(fixtureAudio + QLatin1Char('/') + QString::fromLatin1(d.fixture), to);
        }
        Track t;
        t.id = trackId(i);
        t.rootId = rootId;
        t.rel = rel;
        t.name = rel.section(QLatin1Char('/'), -1);
        t.title = QString::fromUtf8(d.title);
        t.artist = QString::fromUtf8(d.artist);
        t.durationS = d.seconds;
        // The first nine tracks get a cover, then only rows 10, 12 and 14, so the list shows
        // entries with and without one. The hue moves 47 degrees per row and wraps: row 0 gets
        // 200, row 4 gets 28.
        if (i < 9 || i % 2 == 0)
            t.cover = paintedCover((i * 47 + 200) % 360, i);
        tracks.push_back(std::make_shared<const Track>(std::move(t)));
    }
    Doc doc = withDoc(emptyLibrary(), [&](LibraryDocument& d) {
        // A single root stands for the whole music folder. Tracks refer to it by rootId, and their
        // rel paths are relative to it.
        d.roots = std::make_shared<const std::vector<Ptr<Root>>>(
            std::vector<Ptr<Root>>{std::make_shared<const Root>(Root{rootId, musicFolder, {}})});
        d.tracks = std::make_shared<const TrackTable>(std::move(tracks));
    });

    DemoIds ids;
    doc = addPlaylist(doc, QStringLiteral("Tavern evening"));
    ids.tavern = doc->playlists->back()->id;
    doc = updatePlaylist(doc, ids.tavern,
                         {.icon = Icon::ofColor(QStringLiteral("#e4a345")),
                          .trackIds = QStringList{idOf("Tavern at dusk"), idOf("Dice and ale"), idOf("The bard's lament")},
                          .loop = true,
                          .crossfadeS = 3.0,
                          .volume = 0.8});
    doc = addPlaylist(doc, QStringLiteral("Battle"));
    ids.battle = doc->playlists->back()->id;
    doc = updatePlaylist(doc, ids.battle,
                         {.icon = Icon::ofColor(QStringLiteral("#f87171")),
                          .trackIds = QStringList{idOf("Steel on steel"), idOf("The last stand"), idOf("Tavern at dusk")},
                          .loop = false,
                          .crossfadeS = 1.5,
                          .volume = 1.0});

    // A storm: rain the whole time, thunder now and then.
    doc = addScene(doc, QStringLiteral("Stormy night"));
    ids.storm = doc->scenes->back()->id;
    doc = updateScene(doc, ids.storm, {.icon = Icon::ofColor(QStringLiteral("#60a5fa"))});
    doc = addLane(doc, ids.storm, NewClip{QStringLiteral("track"), idOf("Rain on the roof"), 0.0});
    doc = addLane(doc, ids.storm, NewClip{QStringLiteral("track"), idOf("Distant thunder"), 6.0});
    {
        // The lookup must use the document that addLane just returned, since the earlier one lacks
        // the new lane. The lane added last is at the back.
        const QString lane = findById(doc->scenes, ids.storm)->lanes->back()->id;
        doc = updateLane(doc, ids.storm, lane, {.name = QStringLiteral("Thunder"), .volume = 0.7});
        doc = addClip(doc, ids.storm, lane, NewClip{QStringLiteral("track"), idOf("Thunder clap"), 20.0});
    }

    // A camp in the woods: the forest, the fire, a wolf far off and the tavern songs.
    doc = addScene(doc, QStringLiteral("Forest camp"));
    ids.camp = doc->scenes->back()->id;
    doc = updateScene(doc, ids.camp, {.icon = Icon::ofColor(QStringLiteral("#97b352"))});
    doc = addLane(doc, ids.camp, NewClip{QStringLiteral("track"), idOf("Night forest"), 0.0});
    doc = addLane(doc, ids.camp, NewClip{QStringLiteral("track"), idOf("Crackling fire"), 0.0});
    {
        const QString lane = findById(doc->scenes, ids.camp)->lanes->back()->id;
        doc = updateLane(doc, ids.camp, lane, {.volume = 0.45});
    }
    doc = addLane(doc, ids.camp, NewClip{QStringLiteral("track"), idOf("Wolf howl"), 3.0});
    {
        const QString lane = findById(doc->scenes, ids.camp)->lanes->back()->id;
        doc = updateLane(doc, ids.camp, lane, {.name = QStringLiteral("Wolves"), .volume = 0.5});
        doc = addClip(doc, ids.camp, lane, NewClip{QStringLiteral("track"), idOf("Wolf howl"), 9.0});
    }
    doc = addLane(doc, ids.camp, NewClip{QStringLiteral("playlist"), ids.tavern, 1.0});
    {
        const QString lane = findById(doc->scenes, ids.camp)->lanes->back()->id;
        doc = updateLane(doc, ids.camp, lane, {.name = QStringLiteral("Songs"), .volume = 0.35, .loop = false});
    }
    doc = updateScene(doc, ids.camp, {.lengthS = std::optional<double>(14.0)});

    // Categories, as the settings page shows them.
    doc = addCategory(doc, QStringLiteral("Weather"),
                      {idOf("Rain on the roof"), idOf("Distant thunder"), idOf("Thunder clap")},
                      QStringLiteral("#60a5fa"));
    doc = addCategory(doc, QStringLiteral("Combat"), {idOf("Steel on steel"), idOf("The last stand"), idOf("Sword draw")},
                      QStringLiteral("#f87171"));

    // Eight pads in the three modes.
    const struct {
        // Must match a title in kTracks, because the pad is made from that track's id.
        const char* title;
        const char* mode;
        const char* color;
    } pads[] = {
        {"Door creak", "overlap", "#e4c345"},  {"Sword draw", "restart", "#f87171"},
        {"Wolf howl", "overlap", "#97b352"},   {"Coins", "overlap", "#e4a345"},
        {"Bell toll", "hold", "#a78bfa"},      {"Thunder clap", "restart", "#60a5fa"},
        {"Crackling fire", "hold", "#fb923c"}, {"Dragon roar", "overlap", "#34d399"},
    };
    for (const auto& p : pads) {
        doc = makePad(doc, idOf(p.title));
        const QString padId = doc->board->back()->id;
        doc = updatePad(doc, padId, {.icon = Icon::ofColor(QString::fromLatin1(p.color)), .mode = padModeFromText(QString::fromLatin1(p.mode))});
        // Two pads are remembered for later: one whose track has a file to play, and one whose
        // track has none.
        if (qstrcmp(p.title, "Thunder clap") == 0)
            ids.thunderPad = padId;
        if (qstrcmp(p.title, "Dragon roar") == 0)
            ids.missingPad = padId;
    }
    ids.previewed = idOf("Distant thunder");

    // Control surfaces, as the settings show them: a set of shortcuts, and a
    // MIDI controller whose port is unplugged.
    doc = addSurface(doc, {QStringLiteral("hotkeys"), QStringLiteral("Shortcuts"), std::nullopt});
    const QString keys = doc->surfaces->back()->id;
    // Builds the argument object for commands that act on one item, such as {"id": "demo03"} for a
    // track id. Commands without a target, like transport.stop, are bound without it.
    const auto idArg = [](const QString& id) { return json::object{{"id", toJsonString(id)}}; };
    doc = bindControl(doc, keys, QStringLiteral("Ctrl+Shift+1"), QStringLiteral("scene.toggle"), idArg(ids.storm));
    doc = bindControl(doc, keys, QStringLiteral("Ctrl+Shift+2"), QStringLiteral("playlist.toggle"), idArg(ids.tavern));
    doc = bindControl(doc, keys, QStringLiteral("F9"), QStringLiteral("transport.stop"));
    doc = addSurface(doc, {QStringLiteral("midi"), QStringLiteral("Launchpad"), QStringLiteral("Launchpad Mini MK3")});
    ids.controller = doc->surfaces->back()->id;
    doc = bindControl(doc, ids.controller, QStringLiteral("note:36"), QStringLiteral("scene.toggle"), idArg(ids.camp));
    // Uses the pad id saved in the loop above, so the bindings have to come after the pads.
    doc = bindControl(doc, ids.controller, QStringLiteral("note:37"), QStringLiteral("pad.fire"), idArg(ids.thunderPad));
    doc = bindControl(doc, ids.controller, QStringLiteral("cc:7"), QStringLiteral("master.set"));
    return {doc, ids};
}

// Builds the objects in order of dependence: the window takes references to the store, player and
// preferences, and the broadcaster takes the player and preferences. If the library does not load
// within the default 20 seconds, the constructor returns before the demo is installed and before
// m_ready is set.
DemoDesk::DemoDesk(const QString& fixtureAudio)
    : m_player(m_timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Offline, 64); }) {
    m_prefs = std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("preferences.ini")));
    m_store = std::make_unique<LibraryStore>(m_timers,
                                             std::make_unique<LibraryFiles>(m_dir.filePath(QStringLiteral("data"))));
    m_window = std::make_unique<MainWindow>(*m_store, m_player, *m_prefs, m_dialogs, m_timers);
    m_keys.setKey(QStringLiteral("demo-room-key"));
    m_broadcaster = std::make_unique<Broadcaster>(m_player, m_timers, *m_prefs, m_keys);
    m_window->setBroadcaster(m_broadcaster.get());
    m_store->start();
    // lib() is null until the store has loaded, so the demo document goes in only once there is a
    // library to replace.
    if (!waitFor([this] { return m_store->lib() != nullptr; }))
        return;
    auto [doc, ids] = demoLibrary(fixtureAudio, m_dir.filePath(QStringLiteral("Table music")));
    m_ids = ids;
    // By now demoLibrary has copied the audio, so the files are on disk before the store and the
    // window see tracks that name them.
    m_store->setLib(doc);
    // What the hub would say: the controller is unplugged, one deck is connected.
    m_hub.put([&](control::HubState& h) {
        // The problem is tied to the demo controller by its surface id. Its message repeats the
        // port name given to addSurface, so the two have to be changed together.
        h.problems = {{ids.controller, std::nullopt, std::nullopt, QStringLiteral("no MIDI input named Launchpad Mini MK3")}};
        h.remote = control::RemoteInfo{8787};
        h.clients = 1;
    });
    // The port list is answered at once with a single port that is not the controller's, which
    // agrees with the problem set above. The lambda captures nothing, so the coroutine does not
    // depend on the lambda's lifetime.
    m_window->settingsPage()->surfaces()->setHubView(HubView{&m_hub, []() -> QCoro::Task<control::MidiPorts> {
        co_return control::MidiPorts{{QStringLiteral("Midi Through:Midi Through Port-0")}, {}};
    }});
    m_window->resize(1600, 1000);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    // Lets the pending show, resize and activation events run before the desk is marked ready.
    QApplication::processEvents();
    m_ready = true;
}

// The window was given a raw pointer to the broadcaster, so that is cleared before the broadcaster
// goes. The window goes next, ahead of the store it holds a reference to.
DemoDesk::~DemoDesk() {
    if (m_window)
        m_window->setBroadcaster(nullptr);
    m_broadcaster.reset();
    m_window.reset();
    m_store.reset();
}

// Moves the timers and the audio context forward together by ms of virtual time, then handles the
// Qt events this caused so that the widgets catch up.
void DemoDesk::advance(qint64 ms) {
    advanceVirtualTime(m_timers, m_player.context(), ms);
    QApplication::processEvents();
}

// Starts a playlist, a scene, a pad and a preview, and returns true only if all four are sounding
// at the end. Starting is not immediate because files are decoded on workers, hence the wait.
bool DemoDesk::soundEverything() {
    control::DeskCommands& commands = m_window->commands();
    commands.run({control::CommandId::PlaylistPlay, m_ids.tavern, std::nullopt});
    commands.run({control::CommandId::ScenePlay, m_ids.storm, std::nullopt});
    commands.run({control::CommandId::PadFire, m_ids.thunderPad, std::nullopt});
    // And a track of the library heard on its own.
    m_player.preview(m_store->lib(), m_store->lib()->tracks->find(m_ids.previewed));
    const auto previewing = [this] {
        const auto& rows = m_player.state().channels;
        // The preview is looked up among the player's channel rows. A row still loading does not
        // count, an unset loading flag counts as loaded, and without rows the answer is false.
        return rows && std::any_of(rows->begin(), rows->end(), [](const RowPtr& r) {
                   return r && r->key == ChannelKey::preview() && !r->loading.value_or(false);
               });
    };
    // Kept as a reference, so each poll below reads the window's current state and not a copy from
    // before the sounds began.
    const auto& sounding = m_window->sounding();
    const bool all = waitFor([&] {
        return sounding.playlists.contains(m_ids.tavern) && sounding.scenes.contains(m_ids.storm)
            && sounding.pads.contains(m_ids.thunderPad) && previewing();
    });
    // Past the fades in, so the meters stand at their level.
    advance(600);
    // Checked again because 600 ms have passed since the wait, and something that was sounding
    // then may have stopped.
    return all && sounding.playlists.contains(m_ids.tavern) && sounding.scenes.contains(m_ids.storm)
        && sounding.pads.contains(m_ids.thunderPad) && previewing();
}

// Fires the pad whose track has no file and waits until the player reports trouble and the banner
// is showing. Both must hold in the same pass, or the result is false after the deadline.
bool DemoDesk::showMissingFile() {
    m_window->commands().run({control::CommandId::PadFire, m_ids.missingPad, std::nullopt});
    return waitFor([this] { return m_player.state().trouble.has_value() && !m_window->banner()->isHidden(); });
}

void DemoDesk::dismissProblems() {
    // Clicks the banner's own button, so dismissal takes the same path as for a user. With the
    // banner already hidden, no click is sent.
    if (!m_window->banner()->isHidden())
        m_window->banner()->dismissButton()->click();
    QApplication::processEvents();
}

} // namespace vorn::shots

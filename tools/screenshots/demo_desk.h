#pragma once

#include "control/control_hub.h"

// A desk over a small demonstration library, for pictures of the program:
// sixteen tracks copied from the audio fixtures into a temporary folder (one
// of them left out, so its pad names a missing file), each with a painted
// cover; two playlists, two scenes, eight pads and two categories. The desk runs on virtual
// timers and an offline audio context, so nothing needs a sound card and
// time moves only when the desk is told to.
//
// Threading: GUI thread.

#include "audio/audio_context.h"
#include "broadcast/broadcaster.h"
#include "library/library_store.h"
#include "desk/library_dialogs.h"
#include "shell/main_window.h"
#include "playback/player.h"
#include "util/preferences.h"
#include "util/timer_service.h"

#include <QTemporaryDir>

#include <memory>

namespace vorn::shots {

// Answers no dialog: the pictures never open one.
struct NoDialogs final : DeskDialogs {
    std::optional<QString> saveLibraryPath(QWidget*) override { return std::nullopt; }
    std::optional<QString> openLibraryPath(QWidget*) override { return std::nullopt; }
    std::optional<QString> folder(QWidget*) override { return std::nullopt; }
    std::optional<QString> picturePath(QWidget*) override { return std::nullopt; }
};

// The ids of the demonstration library's records the pictures show.
struct DemoIds {
    QString tavern;      // the playlist that sounds
    QString battle;      // the playlist the inspector shows
    QString storm;       // the scene that sounds
    QString camp;        // the scene the timeline editor shows
    QString thunderPad;  // the pad that sounds
    QString missingPad;  // the pad whose file is missing
    QString previewed;   // the track heard as a preview
    QString controller;  // the MIDI surface, unplugged
};

// The hub's state as the settings show it, set by the picture program.
class DemoHub final : public Observable<control::HubState> {
public:
    void put(const std::function<void(control::HubState&)>& patch) { publish(patch); }
};

// The demonstration library over the tracks copied into musicFolder.
// Returns the document and the ids of the records above.
std::pair<Doc, DemoIds> demoLibrary(const QString& fixtureAudio, const QString& musicFolder);

class DemoDesk {
public:
    // fixtureAudio: the folder of the audio fixtures the tracks are copied from.
    explicit DemoDesk(const QString& fixtureAudio);
    ~DemoDesk();
    DemoDesk(const DemoDesk&) = delete;
    DemoDesk& operator=(const DemoDesk&) = delete;

    // Whether the library opened and was set.
    bool ready() const { return m_ready; }
    MainWindow& window() { return *m_window; }
    Player& player() { return m_player; }
    LibraryStore& store() { return *m_store; }
    const DemoIds& ids() const { return m_ids; }

    // Starts the playlist, the scene and the pad and previews a track, and
    // waits (in real time, for the decodes) until the player lists all four;
    // then lets a little virtual time pass so the meters move. Returns
    // whether all four sound.
    bool soundEverything();
    // Moves virtual time and the offline audio clock on together.
    void advance(qint64 ms);
    // Fires the pad of the missing file and waits until the banner shows it.
    bool showMissingFile();
    // Dismisses the banner's problems.
    void dismissProblems();

private:
    QTemporaryDir m_dir;
    VirtualTimerService m_timers;
    std::unique_ptr<Preferences> m_prefs;
    NoDialogs m_dialogs;
    DemoHub m_hub;
    std::unique_ptr<LibraryStore> m_store;
    Player m_player;
    // Off air, with a room key typed in.
    RoomKeyStore m_keys{RoomKeyStore::Backend::Memory};
    std::unique_ptr<Broadcaster> m_broadcaster;
    std::unique_ptr<MainWindow> m_window;
    DemoIds m_ids;
    bool m_ready = false;
};

} // namespace vorn::shots

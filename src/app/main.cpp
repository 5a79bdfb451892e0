// Vorn's start-up: the host's services and commands, the theme, the main
// window restored from windows.json, the tray icon, then the event loop.

#include "shell/gesture_waker.h"
#include "desk/library_dialogs.h"
#include "style/look.h"
#include "shell/main_window.h"
#include "style/theme.h"
#include "shell/window_keys.h"
#include "shell/window_shell.h"

#include "broadcast/broadcaster.h"
#include "broadcast/room_key_store.h"
#include "control/control_hub.h"
#include "control/hotkeys.h"
#include "control/midi.h"
#include "control/remote_adapter.h"
#include "control/remote_bridge.h"
#include "platform/app_paths.h"
#include "platform/quit_signals.h"
#include "host/address_opener.h"
#include "host/host_commands.h"
#include "host/midi_bridge.h"
#include "host/product.h"
#include "host/remote_link.h"
#include "host/shortcut_service.h"
#include "host/window_state.h"
#include "library/folder_scan.h"
#include "library/library_store.h"
#include "playback/player.h"
#include "util/background.h"
#include "util/preferences.h"
#include "util/timer_service.h"

#include <QApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

// How long the end of the program waits for workers still running.
constexpr int kQuitWaitMs = 2000;
// How long it lets the relay's goodbye and a key still being stored finish.
constexpr int kGoodbyeMs = 1000;

bool hasDisplay() {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        || qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

// Where the desk's shortcuts are registered: the desktop's system-wide
// service, or the window itself on Wayland and where there is no service.
class ShortcutPlace {
public:
    explicit ShortcutPlace(QWidget& window) {
        using namespace vorn::control;
        const SessionFacts facts{QGuiApplication::platformName(), qEnvironmentVariable("WAYLAND_DISPLAY"),
                                 qEnvironmentVariable("XDG_SESSION_TYPE")};
        const bool wayland = shortcutReachOf(facts) == ShortcutReach::WindowFocus;
        QString why;
        if (!facts.platformName.startsWith(u"wayland"))
            m_service = vorn::createShortcutService({}, &why);
        if (m_service) {
            m_bridge = std::make_unique<GlobalShortcutBridge>(*m_service);
        } else {
            m_bridge = std::make_unique<vorn::WindowKeyBridge>(&window);
            if (!wayland)
                m_notice = QStringLiteral("System-wide shortcuts are not available here (%1): these keys work "
                                          "only while Vorn's window has the focus.")
                               .arg(why);
        }
        if (wayland)
            m_notice = waylandShortcutsText();
    }
    vorn::control::HotkeysBridge& bridge() { return *m_bridge; }
    // While the settings capture keys, no shortcut takes them.
    void setSuspended(bool suspended) {
        if (m_service)
            m_service->setSuspended(suspended);
        else if (auto* window = dynamic_cast<vorn::WindowKeyBridge*>(m_bridge.get()))
            window->setSuspended(suspended);
    }
    const std::optional<QString>& notice() const { return m_notice; }

private:
    std::unique_ptr<vorn::ShortcutService> m_service;
    std::unique_ptr<vorn::control::HotkeysBridge> m_bridge;
    std::optional<QString> m_notice;
};

} // namespace

int main(int argc, char** argv) {
    using namespace vorn;

    if (!hasDisplay()) {
        std::fputs("Vorn needs a display and none was found; to run it under a virtual display, use: "
                    "xvfb-run -a scripts/run\n",
                    stderr);
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kProductName));
    QApplication::setApplicationVersion(QString::fromLatin1(kProductVersion));
    QApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));

    try {
        // 1. The host's services and its commands.
        HostCommandLayer commands;
        registerHostCommands(commands);
        HostEvents events;
        // MIDI ports, closed before the events go.
        Midi midi(createMidiPortService(), events);
        registerMidiCommands(commands, midi);
        // The remote link listens from now, so its port is known before the
        // hub asks; with every port taken the hub lists the problem.
        RemoteLink link(events);
        link.listen();
        registerRemoteCommands(commands, link);
        QtTimerService timers;
        auto prefs = Preferences::openDefault(&timers);

        // 2. The look, then the main window, hidden.
        loadDeskFonts(); // a font that can't load falls back to the system's sans-serif
        applyTheme(storedTheme(*prefs));
        FocusRing focusRing;
        const QIcon icon = applicationIcon();
        if (icon.isNull() || icon.availableSizes().isEmpty())
            throw std::runtime_error("the application icon is missing from the build");
        QApplication::setWindowIcon(icon);

        // The library (loaded in the background, autosaved after every change)
        // and the one player of the desk, which the window wakes and joins to
        // every new document.
        FolderScanner scanner;
        const auto dataFolder = LibraryFiles::defaultDataFolder();
        LibraryStore store(timers, dataFolder ? std::make_unique<LibraryFiles>(*dataFolder) : nullptr, &scanner);
        Player player(timers);
        player.chooseOutput(prefs->get(QString::fromLatin1(kPrefOutputDevice)).value_or(QString()));
        NativeDialogs dialogs;
        MainWindow window(store, player, *prefs, dialogs, timers);
        window.setWindowIcon(icon);
        // The one broadcaster, on the desk's player; the room key is read
        // from the system's credential store once, now.
        RoomKeyStore keys;
        Broadcaster broadcaster(player, timers, *prefs, keys);
        const AddressOpener opener;
        window.setBroadcaster(&broadcaster, [&opener](const QUrl& url) { opener.open(url.toString()); });

        // 3. Restore the window, then save it 400 ms after each burst of moves.
        std::unique_ptr<WindowStateSaver> saver;
        const auto statePath = windowStatePath();
        restoreWindow(window, statePath ? readWindowStateFile(*statePath) : WindowStates{});
        window.show();
        if (statePath) {
            saver = std::make_unique<WindowStateSaver>(
                timers, *statePath, kMainWindowLabel, [&window] { return snapshotOf(window); },
                [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); });
            window.setGeometryListener([&saver] { saver->noteMoveOrResize(); });
        }

        // 4. The library starts loading; a first click or key press wakes an
        // audio context the platform holds back.
        store.start();
        GestureWaker waker([&player] { player.gesture(); });

        // 5. The one control hub, started now that the window is open; the
        // window hands it every new document. Shortcuts are system-wide where
        // the desktop allows it and work in the window otherwise; button decks
        // reach the hub through the remote link, controllers through the MIDI
        // bridge; "broadcast.toggle" goes on air, or off, with the stored settings.
        ShortcutPlace shortcuts(window);
        control::RemoteBridge remoteBridge(commands, events);
        control::MidiBridge midiBridge(commands, events);
        control::HubAdapters adapters;
        adapters.hotkeys = std::make_unique<control::HotkeysAdapter>(shortcuts.bridge(), shortcuts.notice());
        adapters.midi = std::make_unique<control::MidiAdapter>(midiBridge, timers);
        adapters.remote = std::make_unique<control::RemoteAdapter>(remoteBridge);
        control::OnAir air{[&broadcaster](std::function<void(const QString&)> listener) {
                               return broadcaster.subscribe(
                                   [listener = std::move(listener)](const BroadcastState& s) { listener(s.status); });
                           },
                           [&broadcaster] { broadcaster.toggle(broadcaster.relaySettings()); }};
        const auto hub = control::createControlHub(window.commands(), std::move(adapters), std::move(air));
        hub->start();
        window.setHub(hub.get());
        window.setShortcutSuspender([&shortcuts](bool suspended) { shortcuts.setSuspended(suspended); });

        // 6. The tray icon, where the desktop has a tray area.
        std::unique_ptr<TrayIcon> tray;
        if (TrayIcon::available())
            tray = std::make_unique<TrayIcon>(&window, icon);

        // 7. The end. Whatever leaves the event loop (the tray's "Quit", the
        // last window closed, SIGTERM or SIGINT, the end of the session),
        // imports then stop (a half-done one is not written) and a change of
        // the last moments is written.
        const auto closeLibrary = [&store] {
            store.stopImports();
            store.flush();
        };
        QuitSignals quitSignals([] { QCoreApplication::exit(0); }, closeLibrary);

        const int code = QApplication::exec();
        window.setGeometryListener({});
        window.setHub(nullptr);
        window.setShortcutSuspender({});
        window.setBroadcaster(nullptr);
        QCoro::waitFor(hub->stop()); // the window has closed
        // Off air with a close frame, so the relay tells the players at once.
        broadcaster.stop();
        const QDeadlineTimer goodbye(kGoodbyeMs);
        while ((broadcaster.closing() || keys.busy()) && !goodbye.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        closeLibrary();
        // Workers get 2 s to finish. One stuck in a read that never returns
        // (a network share that went away) must not keep the program alive:
        // the library is saved, so it ends without waiting for it.
        if (!finishWork({QThreadPool::globalInstance(), &decodePool()}, kQuitWaitMs)) {
            std::fflush(nullptr);
            std::_Exit(code);
        }
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while building Vorn: %s\n", e.what());
        return 1;
    }
}

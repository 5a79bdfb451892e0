#pragma once

// The desk's one window: the header, a skip link, and the main region. While
// the store has no document the region shows "Opening the library…"; then
// the library column (with its separator and footer), the desk area (the
// problem banner and the sections "Scenes", "Playlists" and "Pads"), the
// inspector of the selected scene or playlist and the transport bar's
// place. "/settings" and "/about" open their sheet over it.
//
// The window joins the document to the player (and the control hub, when
// one is given): every new document goes to syncPlaylists, warmPads, the
// hub's setLib and the shared slot `currentLibrary`.
//
// Threading: GUI thread.

#include "control/commands.h"
#include "control/desk_commands.h"
#include "desk/current_library.h"
#include "desk/document_edits.h"
#include "desk/desk_prefs.h"
#include "desk/edit_history.h"
#include "util/subscription.h"
#include "util/timer_service.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QShortcut;
class QStackedWidget;
class QUrl;

namespace vorn {

class Broadcaster;
class DeskDialogs;
class ListeningPageSection;
class SettingsPage;
class ElidedLabel;
class HeaderBar;
class LibraryColumn;
class LibraryStore;
class Player;
class Preferences;
class ProblemReport;
class SectionHeader;
class Sheet;
class WidthSeparator;
class Inspector;
class PlaylistsView;
class PadBoard;
class TransportBar;
class ScenesView;
namespace control {
class ControlHub;
}

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 760;
    static constexpr int kMinHeight = 520;
    static constexpr int kInitialWidth = 1100;
    static constexpr int kInitialHeight = 720;
    static constexpr int kInspectorWidth = 360;

    MainWindow(LibraryStore& store, Player& player, Preferences& prefs, DeskDialogs& dialogs, TimerService& timers,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The control hub joins: it is handed the current document now and every new one.
    void setHub(control::ControlHub* hub);
    // How the settings lift the shortcuts while they capture keys (true) and
    // put them back (false).
    void setShortcutSuspender(std::function<void(bool)> suspend);
    SettingsPage* settingsPage() const { return m_settingsPage; }
    // The desk's broadcaster joins: the transport bar's on-air button, the
    // listening page in the settings, and the now list it sends, from every
    // player publish. open shows an address in the system's browser.
    void setBroadcaster(Broadcaster* broadcaster, std::function<void(const QUrl&)> open = {});
    ListeningPageSection* listeningPage() const { return m_listening; }

    // The page shown: the desk, or the settings or about sheet over it.
    enum class Page { Desk, Settings, About };
    Page page() const { return m_page; }
    void setPage(Page page);
    // The page's route ("/", "/settings", "/about"), as links and the header name pages.
    static QString routeOf(Page page);
    // Any path but "/settings" and "/about" is the desk.
    static Page pageOf(QStringView path);
    QString route() const { return routeOf(m_page); }
    void setRoute(const QString& path) { setPage(pageOf(path)); }
    HeaderBar* header() const { return m_header; }
    PadBoard* pads() const { return m_pads; }
    TransportBar* transport() const { return m_transportBar; }

    DocumentEdits& edits() { return *m_actions; }
    // The door every press of the desk goes through; the hub's too.
    control::DeskCommands& commands() { return *m_commands; }
    EditHistory& history() { return *m_history; }
    CurrentLibrary& currentLibrary() { return m_current; }
    const control::SoundingSets& sounding() const { return m_sounding; }

    int libraryWidth() const;
    bool isFolded(const QString& section) const { return m_folded.value(section); }
    void toggleSection(const QString& section);
    bool isLoading() const;
    bool inspectorShown() const;
    Sheet* openSheet() const;
    ProblemReport* banner() const { return m_banner; }
    // The line under the library ("Autosaved …", the undo note, …).
    QString footerStatus() const;

    bool undo();
    bool redo();

    // Called after every move or resize of the window (the window-state saver).
    void setGeometryListener(std::function<void()> listener) { m_geometryListener = std::move(listener); }

Q_SIGNALS:
    void routeChanged(const QString& path);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Section;
    void build();
    QWidget* buildDesk();
    void onStore(const StoreState& state);
    void onDocument(const Doc& doc);
    void refreshBanner();
    void dismissProblems();
    void refreshSections();
    void refreshInspector();
    void refreshFooter();
    void placeSeparator();
    void setLibraryWidth(int width);
    void restyle();

    LibraryStore& m_store;
    Player& m_player;
    Preferences& m_prefs;
    DeskDialogs& m_dialogs;
    TimerService& m_timers;
    control::ControlHub* m_hub = nullptr;
    std::unique_ptr<EditHistory> m_history;
    std::unique_ptr<control::PlayerCommands> m_playerCommands;
    std::unique_ptr<control::DeskCommands> m_commands;
    DocumentEdits* m_actions = nullptr;
    CurrentLibrary m_current;
    control::SoundingSets m_sounding;
    FoldedSections m_folded;
    Doc m_lib;

    QPushButton* m_skip = nullptr;
    QPointer<QWidget> m_search; // the library's search field, the window's first focus
    HeaderBar* m_header = nullptr;
    QStackedWidget* m_main = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_deskPage = nullptr;
    LibraryColumn* m_column = nullptr;
    WidthSeparator* m_separator = nullptr;
    QScrollArea* m_deskScroll = nullptr;
    ProblemReport* m_banner = nullptr;
    std::vector<std::unique_ptr<Section>> m_sections;
    Inspector* m_inspector = nullptr;
    PlaylistsView* m_playlistsView = nullptr;
    ScenesView* m_scenesView = nullptr;
    QWidget* m_transport = nullptr;
    PadBoard* m_pads = nullptr;
    TransportBar* m_transportBar = nullptr;
    Sheet* m_settingsSheet = nullptr;
    SettingsPage* m_settingsPage = nullptr;
    Broadcaster* m_broadcaster = nullptr;
    ListeningPageSection* m_listening = nullptr;
    Subscription m_airSub;
    Subscription m_airKeySub;
    Subscription m_nowSub;
    Sheet* m_aboutSheet = nullptr;
    QShortcut* m_undoKeys = nullptr;
    QShortcut* m_redoKeys = nullptr;

    TimerService::TimerId m_spin = TimerService::kNoTimer;
    Page m_page = Page::Desk;
    std::function<void()> m_geometryListener;
    Subscription m_storeSub;
    Subscription m_playerSub;
    Subscription m_troubleSub;
};

} // namespace vorn

/*
 * Assembles the desk window and keeps it in step with the library store, the player and the
 * settings. User actions go to DocumentEdits or the edit history, and the changed document comes
 * back through the store's subscription to onStore, which hands it to the views, player and
 * control hub. Player changes arrive through watches that update the sections and the banner. The
 * window itself holds the last document, what is sounding, the folded sections and the current
 * page. The constructor creates the editing objects before the widgets, since these connect to
 * them, and subscribes last.
 */
#include "shell/main_window.h"

#include "browser/categories_settings.h"
#include "settings/control_surfaces.h"
#include "settings/listening_page.h"
#include "settings/settings_page.h"
#include "settings/sound_output.h"
#include "browser/library_browser.h"
#include "shell/header_bar.h"
#include "desk/library_dialogs.h"
#include "playlists/playlist_inspector.h"
#include "playlists/playlists_view.h"
#include "pads/pad_board.h"
#include "scenes/scenes_view.h"
#include "shell/accessibility.h"
#include "shell/inspector.h"
#include "shell/library_column.h"
#include "style/look.h"
#include "style/theme.h"
#include "transport/transport_bar.h"
#include "widgets/confirm_button.h"
#include "widgets/plain_text.h"
#include "widgets/problem_report.h"
#include "widgets/enter_presses.h"
#include "widgets/section_header.h"
#include "widgets/sheet.h"

#include "control/control_hub.h"
#include "host/product.h"
#include "library/library_basics.h"
#include "library/library_edits.h"
#include "library/library_store.h"
#include "playback/player.h"
#include "util/preferences.h"
#include "util/texts.h"
#include "util/watch.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace vorn {

namespace {

// The views fill their section bodies after the whole desk is built, so their
// controls start at the end of the window's keyboard order: this puts them
// back right after the section's own header controls.
void followHeader(QWidget* body) {
    // Walks back through the focus chain to the nearest widget that Tab can reach, which becomes
    // the anchor. Coming round to the body itself means there is none, and the order is left
    // alone.
    QWidget* before = body->previousInFocusChain();
    while (before != body && (before->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
        before = before->previousInFocusChain();
    if (before == body)
        return;
    // The widgets are collected before any is moved, because setTabOrder rewrites the very chain
    // this loop walks.
    QList<QWidget*> inside;
    for (QWidget* w = body->nextInFocusChain(); w != body; w = w->nextInFocusChain())
        if (body->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus)
            inside << w;
    // Each widget is placed after the one before it, so the controls keep their order among
    // themselves.
    for (QWidget* w : inside) {
        QWidget::setTabOrder(before, w);
        before = w;
    }
}

// A turning arc while the library loads.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) { setFixedSize(28, 28); }
    void step() {
        // Twelve steps of 30 degrees make a full turn; with the 100 ms timer set in build() that
        // is 1.2 seconds.
        m_angle = (m_angle + 30) % 360;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokenColor(Token::Line), 3));
        // The inset leaves room for the 3 px pen, which is drawn centred on the outline and would
        // otherwise be cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.drawEllipse(r);
        p.setPen(QPen(tokenColor(Token::Accent), 3, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree, counter-clockwise. The minus sign makes the
        // quarter arc turn clockwise as the angle grows.
        p.drawArc(r, -m_angle * 16, 90 * 16);
    }

private:
    int m_angle = 0;
};

// Drops empty and repeated sequences and keeps the first of each, in the order given.
QList<QKeySequence> distinct(QList<QKeySequence> keys) {
    QList<QKeySequence> out;
    for (const auto& k : keys)
        if (!k.isEmpty() && !out.contains(k))
            out.push_back(k);
    return out;
}

// The second part appears only while something plays: with 2 playing the text ends in ", 2
// playing", with 0 it is the plain count.
QString playingSummary(qsizetype count, const char* noun, qsizetype playing) {
    QString text = countText(count, QString::fromLatin1(noun));
    if (playing > 0)
        text += QStringLiteral(", %1 playing").arg(playing);
    return text;
}

} // namespace

// One foldable part of the desk. The key does several jobs: it names the box widget, is the entry
// in the folded map, and selects the section's behaviour in comparisons, so changing one means
// changing them all. The widgets belong to their Qt parents, not to this struct.
struct MainWindow::Section {
    QString key;
    SectionHeader* header = nullptr;
    QWidget* body = nullptr;
};

// The store, player, preferences, dialogs and timers are held by reference and must outlive the
// window.
MainWindow::MainWindow(LibraryStore& store, Player& player, Preferences& prefs, DeskDialogs& dialogs,
                       TimerService& timers, QWidget* parent)
    : QWidget(parent), m_store(store), m_player(player), m_prefs(prefs), m_dialogs(dialogs), m_timers(timers) {
    installDeskAccessibility();
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QString::fromLatin1(kProductName));
    setAccessibleName(QString::fromLatin1(kProductName));
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kInitialWidth, kInitialHeight);
    setAutoFillBackground(true);

    // Width and folded sections are read once; a store that can't be read gives the defaults.
    m_folded = foldedFrom(m_prefs.get(QString::fromLatin1(kPrefFolded)));

    // The order matters: the history needs the store, the desk commands need the player commands,
    // and the edits need the history. All must exist before build(), which passes them to the
    // views and connects buttons to them.
    m_history = std::make_unique<EditHistory>(m_store, m_timers);
    m_playerCommands = std::make_unique<control::PlayerCommands>(m_player);
    // The commands ask for the document through a function, so each use reads the store's present
    // one and not a copy from start-up.
    m_commands = std::make_unique<control::DeskCommands>(*m_playerCommands, [this] { return m_store.lib(); });
    m_actions = new DocumentEdits(m_store, *m_history, m_dialogs, this, this);
    // A lane's fader in the transport moves the lane's level in its scene.
    m_commands->setLaneLevelStore([this](const QString& sceneId, const QString& laneId, double level) {
        // Only the volume is named in the patch given to updateLane.
        m_actions->updateLane(sceneId, laneId, {.volume = level});
    });
    build();
    // Needs the separator and column, so it can only follow build().
    setLibraryWidth(libraryWidthFrom(m_prefs.get(QString::fromLatin1(kPrefLibraryWidth))));

    m_history->setListener([this] { refreshFooter(); });
    connect(m_actions, &DocumentEdits::selectionChanged, this, [this] {
        refreshInspector();
    });
    connect(m_actions, &DocumentEdits::pictureProblemChanged, this, &MainWindow::refreshBanner);

    restyle();
    connect(&ThemeSignals::instance(), &ThemeSignals::themeChanged, this, &MainWindow::restyle);

    m_player.wake();
    // The inspector gets every change of the channels, while the sections are refreshed only when
    // the set of sounding things differs from the last one. The lock on sounding scenes is renewed
    // at the same moment, before the refresh.
    m_playerSub = watch(m_player, [](const PlayerState& s) { return s.channels; }, [this](const Rows& rows) {
        m_playlistsView->inspector()->showPlaying(rows);
        const auto sounding = control::soundingSets(rows);
        if (sounding == m_sounding)
            return;
        m_sounding = sounding;
        m_actions->setLockedScenes(m_sounding.scenes);
        refreshSections();
    });
    m_troubleSub = watch(
        m_player, [](const PlayerState& s) { return s.trouble; },
        [this](const std::optional<Trouble>& trouble) {
            // A file cut short plays what it has: the track takes that length.
            if (trouble && trouble->cutShort() && trouble->track)
                m_history->amend([id = trouble->track->id, seconds = trouble->cutToS](const Doc& doc) {
                    // The id and length were copied into the edit, so it doesn't depend on the
                    // trouble value after this callback returns.
                    return setTrackLength(doc, id, seconds);
                });
            refreshBanner();
        });
    // Comes last because onStore reaches into the views, banner, footer and history, which must
    // all be in place by the time a state arrives.
    m_storeSub = m_store.subscribe([this](const StoreState& s) { onStore(s); });
}

// The child widgets are deleted later, by the QWidget base. Callbacks that use them are cut here
// first: the broadcaster's, the spinner's timer, which holds a plain pointer, and the store and
// player subscriptions.
MainWindow::~MainWindow() {
    setBroadcaster(nullptr);
    m_timers.cancel(m_spin);
    m_storeSub.reset();
    m_playerSub.reset();
    m_troubleSub.reset();
}

void MainWindow::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // First in the keyboard order, seen only while it has the focus.
    m_skip = new QPushButton(QStringLiteral("Skip to the desk"), this);
    m_skip->setObjectName(QStringLiteral("skipLink"));
    m_skip->setAccessibleName(QStringLiteral("Skip to the desk"));
    // Parked far outside the window and not hidden, because a hidden widget can't take the focus.
    // The event filter brings it into view and sends it back.
    m_skip->move(-10000, -10000);
    m_skip->installEventFilter(this);
    new EnterPressesButtons(this);
    // Does nothing while the loading page is up. The search follows the order of child widgets,
    // and passes over those hidden in a folded section, disabled, or out of Tab's reach.
    connect(m_skip, &QPushButton::clicked, this, [this] {
        // The first control of the desk area.
        if (m_main->currentWidget() == m_deskPage)
            for (QWidget* w : m_deskScroll->widget()->findChildren<QWidget*>())
                if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
                    w->setFocus(Qt::TabFocusReason);
                    return;
                }
    });

    m_header = new HeaderBar(m_timers, this);
    column->addWidget(m_header);
    connect(m_header, &HeaderBar::routeRequested, this, &MainWindow::setRoute);

    m_main = new QStackedWidget(this);
    m_main->setObjectName(QStringLiteral("mainRegion"));
    m_main->setAccessibleName(QStringLiteral("Desk"));
    column->addWidget(m_main, 1);

    m_loading = new QWidget(m_main);
    m_loading->setObjectName(QStringLiteral("loading"));
    auto* loading = new QVBoxLayout(m_loading);
    loading->addStretch(1);
    auto* spinner = new Spinner(m_loading);
    loading->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* opening = new QLabel(QStringLiteral("Opening the library\u2026"), m_loading);
    opening->setObjectName(QStringLiteral("loadingText"));
    loading->addWidget(opening, 0, Qt::AlignHCenter);
    loading->addStretch(1);
    m_main->addWidget(m_loading);
    // The timer keeps a plain pointer to the spinner, so it has to be cancelled before the spinner
    // goes; onDocument does so on the first library, the destructor otherwise.
    m_spin = m_timers.every(100, [spinner] { spinner->step(); });

    m_deskPage = buildDesk();
    m_main->addWidget(m_deskPage);
    // The desk is fully built but stays behind the loading page until onDocument gets the first
    // library.
    m_main->setCurrentWidget(m_loading);

    m_settingsSheet = new Sheet(QStringLiteral("Settings"), this, 1360);
    m_aboutSheet = new Sheet(QStringLiteral("About"), this);
    // The page is given m_current before it holds a document; onDocument fills it and replaces it
    // on each change.
    m_settingsPage = new SettingsPage(m_current, m_prefs, this);
    m_settingsSheet->body()->addWidget(m_settingsPage);
    m_settingsPage->soundPlace()->layout()->addWidget(new SoundOutputSection(
        OutputControl{&m_player, [this] { return m_player.outputDevices(); },
                      [this](const QString& name) { m_player.chooseOutput(name); }},
        m_prefs, m_settingsPage->soundPlace()));
    // A sheet's close request goes through setPage, so the page, the header's route and
    // routeChanged stay in agreement with what is shown.
    for (Sheet* sheet : {m_settingsSheet, m_aboutSheet})
        connect(sheet, &Sheet::closeRequested, this, [this] { setPage(Page::Desk); });

    // Outside text fields (which keep their own undo), Ctrl+Z and Ctrl+Shift+Z.
    m_undoKeys = new QShortcut(this);
    m_undoKeys->setKeys(distinct(QKeySequence::keyBindings(QKeySequence::Undo)));
    m_undoKeys->setContext(Qt::WindowShortcut);
    connect(m_undoKeys, &QShortcut::activated, this, &MainWindow::undo);
    m_redoKeys = new QShortcut(this);
    // The platform's own redo keys may already include Ctrl+Shift+Z; distinct keeps a single copy,
    // with this one first.
    m_redoKeys->setKeys(distinct(QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}
                                 + QKeySequence::keyBindings(QKeySequence::Redo)));
    m_redoKeys->setContext(Qt::WindowShortcut);
    connect(m_redoKeys, &QShortcut::activated, this, &MainWindow::redo);
}

// Builds the page from left to right: library column, scrolling sections, inspector, then the
// transport below. The scenes and playlists views come after the loop that makes their sections,
// because they also need the inspector.
QWidget* MainWindow::buildDesk() {
    auto* page = new QWidget(m_main);
    page->setObjectName(QStringLiteral("deskPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    column->addLayout(row, 1);

    m_column = new LibraryColumn(page);
    // The separator lies outside the layouts, so the window watches the column's moves and resizes
    // to put it back on the edge.
    m_column->installEventFilter(this);
    row->addWidget(m_column);
    auto* footer = m_column->footer();
    connect(footer->saveButton(), &QPushButton::clicked, m_actions, &DocumentEdits::saveNow);
    connect(footer->saveAsButton(), &QPushButton::clicked, m_actions, &DocumentEdits::saveAs);
    connect(footer->openButton(), &QPushButton::clicked, m_actions, &DocumentEdits::openFile);
    auto* browser = new LibraryBrowser(m_store, m_player, *m_commands, *m_actions, m_prefs, m_column->browserPlace());
    m_column->browserPlace()->layout()->addWidget(browser);
    connect(browser, &LibraryBrowser::settingsRequested, this, [this] { setPage(Page::Settings); });
    // Ctrl+F goes to the search, from anywhere on the desk.
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    m_search = browser->searchField();
    connect(find, &QShortcut::activated, this, [this, browser] {
        // The shortcut belongs to the whole window and would also fire with a sheet open, moving
        // the focus to a field behind it.
        if (m_page != Page::Desk)
            return;
        browser->searchField()->setFocus(Qt::ShortcutFocusReason);
        browser->searchField()->selectAll();
    });
    // Each call places the second control after the first, so these pairs form a chain and have to
    // run in this order. The separator is added to its end further down.
    setTabOrder(browser->lastControl(), footer->saveButton());
    setTabOrder(footer->saveButton(), footer->saveAsButton());
    setTabOrder(footer->saveAsButton(), footer->openButton());

    m_deskScroll = new QScrollArea(page);
    m_deskScroll->setObjectName(QStringLiteral("deskArea"));
    m_deskScroll->setFrameShape(QFrame::NoFrame);
    m_deskScroll->setWidgetResizable(true);
    m_deskScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_deskScroll->setFocusPolicy(Qt::NoFocus);
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("deskContent"));
    auto* parts = new QVBoxLayout(area);
    parts->setContentsMargins(25, 18, 25, 18);
    parts->setSpacing(28);

    m_banner = new ProblemReport(area);
    m_banner->hide();
    connect(m_banner, &ProblemReport::dismissed, this, &MainWindow::dismissProblems);
    parts->addWidget(m_banner);

    // The keys reappear in comparisons and in the stored folding state. A null add text means the
    // section gets no add button, as with the pads.
    const struct {
        const char* key;
        const char* title;
        const char* hint;
        const char* add;
    } sections[] = {
        {"scenes", "Scenes", "One press starts everything in it", "New scene"},
        {"playlists", "Playlists", "Drop tracks on one to add them", "New playlist"},
        {"soundboard", "Pads", "Tap to fire once", nullptr},
    };
    for (const auto& s : sections) {
        auto section = std::make_unique<Section>();
        section->key = QString::fromLatin1(s.key);
        auto* box = new QWidget(area);
        box->setObjectName(section->key);
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 0);
        boxColumn->setSpacing(14);
        section->header = new SectionHeader(section->key, QString::fromLatin1(s.title), QString::fromLatin1(s.hint),
                                            true, box);
        boxColumn->addWidget(section->header);
        if (s.add) {
            auto* add = new QPushButton(QString::fromLatin1(s.add), section->header);
            add->setObjectName(QStringLiteral("sectionAdd"));
            add->setAccessibleName(QString::fromLatin1(s.add));
            add->setCursor(Qt::PointingHandCursor);
            section->header->addAction(add);
            if (section->key == QLatin1String("scenes"))
                connect(add, &QPushButton::clicked, m_actions, &DocumentEdits::newScene);
            else
                connect(add, &QPushButton::clicked, m_actions, &DocumentEdits::newPlaylist);
        }
        section->body = new QWidget(box);
        section->body->setObjectName(section->key + QStringLiteral("-body"));
        new QVBoxLayout(section->body);
        section->body->layout()->setContentsMargins(0, 0, 0, 0);
        boxColumn->addWidget(section->body);
        // The pad board needs no inspector, so it can be filled at once; the other two bodies stay
        // empty until the inspector exists.
        if (section->key == QLatin1String("soundboard")) {
            m_pads = new PadBoard(box, *m_commands, section->body);
            connect(m_pads, &PadBoard::makePadRequested, m_actions, &DocumentEdits::makePad);
            connect(m_pads, &PadBoard::modeRequested, m_actions, &DocumentEdits::setPadMode);
            connect(m_pads, &PadBoard::pictureRequested, m_actions, &DocumentEdits::padPictureFromDialog);
            connect(m_pads, &PadBoard::removeRequested, m_actions, &DocumentEdits::deletePad);
            connect(m_pads, &PadBoard::pictureDropped, m_actions, &DocumentEdits::padPictureFromDrop);
            section->body->layout()->addWidget(m_pads);
        }
        // The lambda gets its own copy of the key, as the section is moved into m_sections just
        // below.
        const QString key = section->key;
        connect(section->header, &SectionHeader::toggleRequested, this, [this, key] { toggleSection(key); });
        parts->addWidget(box);
        m_sections.push_back(std::move(section));
    }
    parts->addStretch(1);
    m_deskScroll->setWidget(area);
    row->addWidget(m_deskScroll, 1);

    m_inspector = new Inspector(page);
    m_inspector->setFixedWidth(kInspectorWidth);
    m_inspector->hide();
    row->addWidget(m_inspector);
    // The selection is cleared before the focus is given back, so the opener gets it after the
    // edits have dropped the record.
    connect(m_inspector, &Inspector::closeRequested, this, [this] {
        m_actions->clearSelection();
        m_inspector->returnFocus();
    });
    // The record is taken from the selection at the moment of the signal, not from the inspector.
    // With neither kind selected, nothing is changed.
    connect(m_inspector, &Inspector::renamed, this, [this](const QString& name) {
        const Selection sel = m_actions->selection();
        if (sel.kind == QLatin1String("scene"))
            m_actions->updateScene(sel.id, {.name = name});
        else if (sel.kind == QLatin1String("playlist"))
            m_actions->updatePlaylist(sel.id, {.name = name});
    });
    connect(m_inspector, &Inspector::deleteConfirmed, this, [this] {
        const Selection sel = m_actions->selection();
        if (sel.kind == QLatin1String("scene"))
            m_actions->deleteScene(sel.id);
        else if (sel.kind == QLatin1String("playlist"))
            m_actions->deletePlaylist(sel.id);
    });

    // Runs over every section in desk order, pads included, so that each body's controls follow
    // their own header in the keyboard order.
    for (const auto& s : m_sections) {
        if (s->key == QLatin1String("playlists"))
            m_playlistsView = new PlaylistsView(*m_actions, *m_commands, s->body, m_inspector, this);
        if (s->key == QLatin1String("scenes"))
            m_scenesView =
                new ScenesView(*m_actions, *m_commands, m_player, m_player, m_timers, s->body, m_inspector, this);
        followHeader(s->body);
    }

    // The transport bar's place, under the whole row.
    m_transport = new QWidget(page);
    m_transport->setObjectName(QStringLiteral("transportPlace"));
    new QVBoxLayout(m_transport);
    m_transport->layout()->setContentsMargins(0, 0, 0, 0);
    m_transportBar = new TransportBar(m_player, *m_commands, m_player, m_timers, m_transport);
    m_transport->layout()->addWidget(m_transportBar);
    column->addWidget(m_transport);

    // Given no layout, since it has to overlap the column's edge; placeSeparator sets its
    // geometry.
    m_separator = new WidthSeparator(page);
    // Dragging, arrow keys and setLibraryWidth all change the slider's value, and this one
    // connection carries it to the column. The preference is written separately, so a drag doesn't
    // write it at every move.
    connect(m_separator, &QSlider::valueChanged, this, [this](int width) { m_column->setFixedWidth(width); });
    connect(m_separator, &WidthSeparator::widthStored, this, [this](int width) {
        m_prefs.set(QString::fromLatin1(kPrefLibraryWidth), QString::number(width));
    });
    // In the keyboard order right after the library column's controls.
    setTabOrder(m_column->footer()->openButton(), m_separator);
    return page;
}

// Replaces or removes the broadcaster. Subscriptions to the old one and its listening section go
// first, so nothing here still calls it when the new one comes in. The broadcaster is not owned:
// its address is kept in the handle's functions, so call this with null before it is destroyed.
void MainWindow::setBroadcaster(Broadcaster* broadcaster, std::function<void(const QUrl&)> open) {
    m_airSub.reset();
    m_airKeySub.reset();
    m_nowSub.reset();
    // The member is already null by the time the old section's destructor runs.
    delete std::exchange(m_listening, nullptr);
    m_broadcaster = broadcaster;
    if (!broadcaster) {
        m_transportBar->setOnAir(std::nullopt);
        return;
    }
    // The handle asks the broadcaster afresh at each call. A relay key made only of spaces counts
    // as none, because it is trimmed before the test.
    m_transportBar->setOnAir(OnAirHandle{
        [broadcaster] {
            const BroadcastState& s = broadcaster->state();
            return OnAirStatus{s.status, s.listeners, s.message.value_or(QString())};
        },
        [broadcaster] { return !broadcaster->relaySettings().key.trimmed().isEmpty(); },
        [broadcaster] { broadcaster->toggle(broadcaster->relaySettings()); }});
    m_airSub = broadcaster->subscribe([this](const BroadcastState&) { m_transportBar->refreshOnAir(); });
    m_airKeySub = broadcaster->keys().onChange([this] { m_transportBar->refreshOnAir(); });
    // Sends the playing items on whenever the channels change. The items are worked out from the
    // player's whole state, so the rows passed in are not needed.
    m_nowSub = watch(m_player, [](const PlayerState& s) { return s.channels; },
                     [this](const Rows&) { m_broadcaster->setNow(nowItems(m_player.state())); });
    m_listening = new ListeningPageSection(*broadcaster, m_timers, std::move(open), m_settingsPage->listeningPlace());
    m_settingsPage->listeningPlace()->layout()->addWidget(m_listening);
}

// Works in either order with loading: a hub set after the library gets it here, one set before
// gets it from onDocument. Null detaches the hub.
void MainWindow::setHub(control::ControlHub* hub) {
    m_hub = hub;
    m_settingsPage->surfaces()->setHub(hub);
    if (m_hub && m_lib)
        m_hub->setLib(m_lib);
}

void MainWindow::onStore(const StoreState& state) {
    // The store also reports changes that leave the document alone, such as a new save time or
    // trouble. Those skip the costly part and only refresh the banner and footer.
    if (state.lib && state.lib != m_lib)
        onDocument(state.lib);
    refreshBanner();
    refreshFooter();
}

// Hands a new document to everyone who depends on it. m_lib is set first, because the refreshes at
// the end read it and not the argument.
void MainWindow::onDocument(const Doc& doc) {
    const bool first = !m_lib;
    m_lib = doc;
    if (first) {
        // Once the library is there the spinner is out of sight, so its timer stops. The id is
        // reset so that the destructor doesn't cancel an old one.
        m_timers.cancel(m_spin);
        m_spin = TimerService::kNoTimer;
        m_main->setCurrentWidget(m_deskPage);
        placeSeparator();
    }
    m_player.syncPlaylists(doc);
    m_player.followLaneLevels(doc);
    m_player.warmPads(doc);
    if (m_hub)
        m_hub->setLib(doc);
    // The settings get the document together with two ways to change it. Both go through the edit
    // history: the first files the edit under "settings", the second lets the caller name the
    // record and kind.
    m_current.put(LibrarySlot{
        doc,
        [this](const LibrarySlot::Edit& edit) {
            m_history->change(QStringLiteral("settings"), EditHistory::Kind::Edit, edit);
        },
        [this](const QString& record, EditHistory::Kind kind, const LibrarySlot::Edit& edit) {
            m_history->change(record, kind, edit);
        }});
    m_pads->setBoard(doc->board);
    refreshSections();
    refreshInspector();
}

bool MainWindow::isLoading() const { return m_main->currentWidget() == m_loading; }

// The banner holds one problem, and the first that applies wins: store trouble, a file cut short,
// other player trouble, a picture problem, then what the last rescan left in the document. With
// none of these it is hidden.
void MainWindow::refreshBanner() {
    std::optional<ProblemDescription> shown;
    if (const auto& t = m_store.state().trouble) {
        // An unreadable library names where it was set aside.
        shown = describeProblem(*t, {.detail = t->reason == ProblemReason::LoadCorrupt && !t->cause.isEmpty()
                                                   ? std::optional<QString>(t->cause)
                                                   : std::nullopt});
    } else if (const auto& p = m_player.state().trouble; p && p->cutShort()) {
        // Adding 0.5 and taking the floor rounds to whole seconds before the text is made: 61.4
        // becomes 61 and 61.5 becomes 62.
        shown = describeProblem(static_cast<const Problem&>(*p),
                                {.title = QStringLiteral("Only %1 of %2 could be read from this file.")
                                              .arg(minutesText(std::floor(p->cutToS + 0.5)), minutesText(std::floor(p->claimedS + 0.5))),
                                 .hint = p->track ? p->track->title + QStringLiteral(", ") + p->track->rel : QString()});
    } else if (const auto& p = m_player.state().trouble) {
        // The track is named only when the reason is known; an Unknown problem is described
        // without that detail.
        ProblemExtras extras;
        if (p->track && p->reason != ProblemReason::Unknown)
            extras.detail = shownText(p->track->title) + QStringLiteral(", ") + shownText(p->track->rel);
        shown = describeProblem(static_cast<const Problem&>(*p), extras);
    } else if (const auto& pic = m_actions->pictureProblem()) {
        shown = describeProblem(*pic);
    } else if (m_lib && (m_lib->removed != 0 || m_lib->leftOut != 0)) {
        // Whatever the last rescan has to say, also when nothing was dropped.
        ProblemExtras extras{.detail = rescanReport(*m_lib)};
        // Reached with no track removed only if some were left out, so the title and hint are
        // changed to speak of those alone.
        if (m_lib->removed == 0) {
            extras.title = QStringLiteral("Some files were left out");
            extras.hint = QStringLiteral("Rename them with letters Vorn can read, then rescan the folder.");
        }
        shown = describeProblem(QStringView(u"tracks-gone"), extras);
    }
    if (shown)
        m_banner->showProblem(*shown);
    else
        m_banner->hide();
}

// Clears every source that refreshBanner looks at, not just the one on show; otherwise the next in
// line would appear as soon as this one was dismissed.
void MainWindow::dismissProblems() {
    m_store.clearTrouble();
    m_player.clearTrouble();
    m_actions->clearPictureProblem();
    if (m_lib && (m_lib->removed != 0 || m_lib->leftOut != 0))
        m_history->change(QStringLiteral("vanished"), EditHistory::Kind::Edit, [](const Doc& doc) {
            // The rescan counts are part of the document, so clearing them is an edit through the
            // history. The test above avoids making one when both are already zero.
            return withDoc(doc, [](LibraryDocument& d) {
                d.removed = 0;
                d.leftOut = 0;
                d.dropped.reset();
            });
        });
    refreshBanner();
}

// Brings the views, folding and summaries in line with the document and m_sounding. It returns
// early before the first library, as player changes can call it by then.
void MainWindow::refreshSections() {
    if (!m_lib)
        return;
    m_playlistsView->refresh(m_lib, m_sounding.playlists);
    m_scenesView->refresh(m_lib, m_sounding.scenes);
    m_pads->setSounding(m_sounding.pads);
    // Folding hides the body and leaves the header, whose summary still tells what plays inside.
    // The pads' summary is a plain count.
    for (const auto& s : m_sections) {
        s->header->setCollapsed(isFolded(s->key));
        s->body->setVisible(!isFolded(s->key));
        if (s->key == QLatin1String("scenes"))
            s->header->setSummary(playingSummary(qsizetype(m_lib->scenes->size()), "scene", m_sounding.scenes.size()));
        else if (s->key == QLatin1String("playlists"))
            s->header->setSummary(
                playingSummary(qsizetype(m_lib->playlists->size()), "playlist", m_sounding.playlists.size()));
        else
            s->header->setSummary(countText(qint64(m_lib->board->size()), QStringLiteral("pad")));
    }
}

// Flips the section in the map and stores the whole map at once, so the preference always holds
// the state of all recorded sections.
void MainWindow::toggleSection(const QString& section) {
    m_folded.insert(section, !isFolded(section));
    m_prefs.set(QString::fromLatin1(kPrefFolded), foldedText(m_folded));
    refreshSections();
}

// Makes the inspector match the selection: hidden without a target, otherwise filled and shown.
// Both views are refreshed first, as they depend on the selection too.
void MainWindow::refreshInspector() {
    const Selection sel = m_actions->selection();
    m_playlistsView->refresh(m_lib, m_sounding.playlists);
    m_scenesView->refresh(m_lib, m_sounding.scenes);
    const auto target = m_lib ? addTargetOf(*m_lib, sel) : std::nullopt;
    if (!target) {
        // Has to happen before hide(): hiding a widget that holds the focus makes Qt move it
        // elsewhere, and the test would then find it outside.
        if (m_inspector->isVisible() && m_inspector->isAncestorOf(QApplication::focusWidget()))
            m_inspector->returnFocus();
        m_inspector->hide();
        return;
    }
    // The opener is noted only when the inspector opens or changes record, so a refresh during
    // typing keeps the first one. The test must run before showRecord, which changes recordId. A
    // focus already inside the inspector is no place to return to and is stored as null.
    if (!m_inspector->isVisible() || m_inspector->recordId() != target->id) {
        QWidget* opener = QApplication::focusWidget();
        m_inspector->setOpener(opener && !m_inspector->isAncestorOf(opener) ? opener : nullptr);
    }
    m_inspector->showRecord(target->kind, target->id, target->name);
    m_inspector->show();
    // When the edits ask for the name of this very record, its field takes the focus with the text
    // selected, ready to be typed over. nameFocused reports the request as met, so later refreshes
    // need not repeat it.
    if (!m_actions->pendingNameFocus().isEmpty() && m_actions->pendingNameFocus() == target->id) {
        m_inspector->nameField()->setFocus(Qt::OtherFocusReason);
        m_inspector->nameField()->selectAll();
        m_actions->nameFocused();
    }
}

// isHidden tells whether the inspector itself was hidden; isVisible would also be false while the
// window around it is not shown.
bool MainWindow::inspectorShown() const { return !m_inspector->isHidden(); }

void MainWindow::setShortcutSuspender(std::function<void(bool)> suspend) {
    m_settingsPage->surfaces()->setShortcutSuspender(std::move(suspend));
}

Sheet* MainWindow::openSheet() const {
    if (!m_settingsSheet->isHidden())
        return m_settingsSheet;
    if (!m_aboutSheet->isHidden())
        return m_aboutSheet;
    return nullptr;
}

void MainWindow::refreshFooter() {
    auto* footer = m_column->footer();
    footer->setButtonsEnabled(m_store.insideHost());
    footer->setStatus(footerStatus());
}

// The first that applies is shown: no data folder, a note from the history, the last save time,
// then the general text before any save.
QString MainWindow::footerStatus() const {
    if (!m_store.insideHost())
        return QStringLiteral("Nothing is saved: Vorn has no data folder");
    if (const QString note = m_history->footerNote(); !note.isEmpty())
        return note;
    if (const auto& at = m_store.state().savedAt)
        return QStringLiteral("Autosaved ") + QLocale().toString(at->time(), QLocale::ShortFormat);
    return QStringLiteral("Autosaves after every change");
}

bool MainWindow::undo() { return m_history->undo(); }

bool MainWindow::redo() { return m_history->redo(); }

// The slider's value is the one record of the width; the column follows it.
int MainWindow::libraryWidth() const { return m_separator->value(); }

// The column is also set directly because a slider signals only real changes. It starts at its
// minimum of 240, so asking for 240 would send nothing and leave the column without its fixed
// width.
void MainWindow::setLibraryWidth(int width) {
    m_separator->setValue(clampLibraryWidth(width));
    m_column->setFixedWidth(m_separator->value());
}

// Centres the bar on the column's last pixel, where the dividing line is drawn. For a column at x
// 0 and 300 wide, right() is 299, so the bar starts at 299 + 1 - 3 - 1 = 296 and covers 296 to
// 302.
void MainWindow::placeSeparator() {
    const QRect r = m_column->geometry();
    m_separator->setGeometry(r.right() + 1 - WidthSeparator::kWidth / 2 - 1, r.top(), WidthSeparator::kWidth,
                             r.height());
    // The bar overlaps the desk area beside the column and must lie above it to be seen and
    // grabbed.
    m_separator->raise();
}

QString MainWindow::routeOf(Page page) {
    switch (page) {
    case Page::Settings: return QStringLiteral("/settings");
    case Page::About: return QStringLiteral("/about");
    case Page::Desk: break;
    }
    return QStringLiteral("/");
}

// The reverse of routeOf, built on it so that the two can't drift apart. Any other path, "/"
// included, means the desk.
MainWindow::Page MainWindow::pageOf(QStringView path) {
    for (const Page page : {Page::Settings, Page::About})
        if (path == routeOf(page))
            return page;
    return Page::Desk;
}

// The single way to change page. Asking for the current page returns at once, so routeChanged is
// sent only for a real change, and the old sheet closes before the new one opens.
void MainWindow::setPage(Page page) {
    if (page == m_page)
        return;
    m_page = page;
    const QString route = routeOf(page);
    m_header->setRoute(route);
    if (page != Page::Settings)
        m_settingsSheet->close();
    if (page != Page::About)
        m_aboutSheet->close();
    if (page == Page::Settings)
        m_settingsSheet->open();
    else if (page == Page::About)
        m_aboutSheet->open();
    Q_EMIT routeChanged(route);
}

// Watches the skip link's focus and the library column's geometry. Events are only observed: each
// still goes on to its own widget.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_skip) {
        if (event->type() == QEvent::FocusIn) {
            // The window's first focus goes to the search; the link shows
            // only to the keyboard that reaches it.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && m_search && m_search->isVisible()
                && m_search->isEnabled()) {
                // Queued because the focus is still changing hands while FocusIn is handled; the
                // search takes it once that is finished. The early return keeps the link out of
                // sight meanwhile.
                QMetaObject::invokeMethod(
                    m_search,
                    [this, search = m_search] {
                        if (m_skip->hasFocus()) // unless the focus went on meanwhile
                            search->setFocus(Qt::OtherFocusReason);
                    },
                    Qt::QueuedConnection);
                return QWidget::eventFilter(watched, event);
            }
            // Sized to its text now, as the style sheet can change its padding, and raised above
            // the header it covers.
            m_skip->adjustSize();
            m_skip->move(8, 6);
            m_skip->raise();
        } else if (event->type() == QEvent::FocusOut) {
            m_skip->move(-10000, -10000);
        }
    } else if (watched == m_column && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeSeparator();
    }
    return QWidget::eventFilter(watched, event);
}

// A sheet is closed by going back to the desk page, which also corrects the route. With no sheet
// open, Escape is passed on like other keys.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Escape that nothing inside took: the innermost open thing closes.
    if (event->key() == Qt::Key_Escape) {
        if (openSheet()) {
            setPage(Page::Desk);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// The listener is optional and is called after the base class, for moves and resizes alike.
void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (m_geometryListener)
        m_geometryListener();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_geometryListener)
        m_geometryListener();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    event->accept(); // the desk has no context menu of its own outside text fields
}

// The window's own background comes from the palette, which autofill paints, and the named parts
// get theirs from the style sheet. Both hold fixed colours, so this runs once at construction and
// again on each theme change.
void MainWindow::restyle() {
    QPalette p = palette();
    p.setColor(QPalette::Window, tokenColor(Token::Night));
    setPalette(p);
    const auto c = [](Token t) { return tokenColor(t).name(); };
    setStyleSheet(QStringLiteral("#deskArea, #deskContent { background: %1; }"
                                 "#loadingText { color: %2; }"
                                 "#skipLink { background: %3; color: %1; border: none; border-radius: 6px;"
                                 " padding: 6px 12px; }"
                                 "#sectionAdd { background: %4; color: %5; border: none; border-radius: 6px;"
                                 " padding: 5px 12px; }"
                                 "#sectionAdd:hover { background: %6; }"
                                 "#libraryHeading { color: %7; }")
                      .arg(c(Token::Night), c(Token::InkMuted), c(Token::Accent), c(Token::Raised), c(Token::Ink),
                           c(Token::High), c(Token::InkSoft)));
}

} // namespace vorn

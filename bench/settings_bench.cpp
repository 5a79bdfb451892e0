// The settings sheet with 8 control surfaces of 64 bindings and a 600-item
// catalogue, offscreen: the sheet opened until its first card is painted; a
// "Bind" until its new row is painted; 1,000 presses at 500 a second from the hub while a
// card learns (the longest of those desk-thread events, and the widgets
// made meanwhile: none); the window crossing 1024 px, laid out and painted
// again (the offscreen platform repaints nothing by itself on a resize), and
// the same with the sheet closed, the desk's own share of it.
// Usage: bench_settings.

#include "library/library_edits.h"
#include "library/library_store.h"
#include "playback/player.h"
#include "settings/control_surfaces.h"
#include "settings/settings_page.h"
#include "settings/surface_card.h"
#include "settings/theme_section.h"
#include "shell/main_window.h"
#include "style/look.h"
#include "style/theme.h"
#include "desk/library_dialogs.h"
#include "util/preferences.h"
#include "util/timer_service.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace vorn;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Runs the event loop until the widget has been painted (the desk's own
// repaint of what changed, not a grab of the whole window).
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintWatch() override {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    bool wait() {
        QDeadlineTimer deadline(5000);
        while (!m_painted && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return m_painted;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    bool m_painted = false;
};

class BenchHub final : public Observable<control::HubState> {
public:
    void put(const std::function<void(control::HubState&)>& patch) { publish(patch); }
};

Doc benchLibrary() {
    Doc doc = std::make_shared<const LibraryDocument>();
    for (int i = 0; i < 200; ++i) {
        doc = addScene(doc, QStringLiteral("Scene %1").arg(i));
        doc = addPlaylist(doc, QStringLiteral("Playlist %1").arg(i));
    }
    doc = withDoc(doc, [](LibraryDocument& d) {
        auto board = std::make_shared<std::vector<Ptr<Pad>>>();
        for (int i = 0; i < 195; ++i) {
            Pad pad;
            pad.id = QStringLiteral("d%1").arg(i);
            pad.name = QStringLiteral("Pad %1").arg(i);
            board->push_back(std::make_shared<const Pad>(std::move(pad)));
        }
        d.board = board;
    });
    for (int s = 0; s < 8; ++s) {
        const bool midi = s % 2 == 1;
        doc = addSurface(doc, {midi ? QStringLiteral("midi") : QStringLiteral("hotkeys"),
                               QStringLiteral("Surface %1").arg(s), std::nullopt});
        const QString id = doc->surfaces->back()->id;
        const char* const modifiers[3] = {"Ctrl+Alt+", "Ctrl+Shift+", "Alt+Shift+"};
        for (int b = 0; b < 64; ++b) {
            const QString control = midi ? QStringLiteral("note:%1").arg(b)
                                         : QString::fromLatin1(modifiers[b / 26]) + QChar(u'A' + b % 26);
            doc = bindControl(doc, id, control, QStringLiteral("scene.toggle"),
                              json::object{{"id", toJsonString(doc->scenes->at(std::size_t(b))->id)}});
        }
    }
    return doc;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    loadDeskFonts();
    applyTheme(QStringLiteral("console"));
    QTemporaryDir home;
    VirtualTimerService timers;
    Preferences prefs(home.filePath(QStringLiteral("preferences.ini")));
    NativeDialogs dialogs;
    LibraryStore store(timers, nullptr);
    Player player(timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Offline, 256); });
    MainWindow window(store, player, prefs, dialogs, timers);
    window.resize(1280, 800);
    window.show();
    store.start();
    while (!store.lib())
        QApplication::processEvents();
    const Doc lib = benchLibrary();
    store.setLib(lib);
    BenchHub hub;
    ControlSurfacesSettings* surfaces = window.settingsPage()->surfaces();
    surfaces->setHubView(HubView{&hub, [] () -> QCoro::Task<control::MidiPorts> { co_return control::MidiPorts{}; }});
    QApplication::processEvents();
    (void)window.grab();
    int bindings = 0;
    for (const auto& s : *store.lib()->surfaces)
        bindings += int(s->bindings->size());

    // Opening the sheet, until the last card is painted.
    auto t0 = Clock::now();
    double openMs = 0;
    {
        PaintWatch painted(surfaces->cards().front());
        window.setPage(MainWindow::Page::Settings);
        painted.wait();
        openMs = msSince(t0);
    }

    // A bind on the first card.
    SurfaceCard* first = surfaces->cards().front();
    first->controlField()->setText(QStringLiteral("Ctrl+Shift+9"));
    first->commandPicker()->setCurrentIndex(first->commandPicker()->findText(QStringLiteral("Scene 3")));
    // The user sees the row they bind on.
    for (auto* scroll : window.findChildren<QScrollArea*>())
        if (scroll->widget() && scroll->widget()->isAncestorOf(first))
            scroll->ensureWidgetVisible(first->bindButton(), 0, 200);
    QApplication::processEvents();
    t0 = Clock::now();
    first->bindButton()->click();
    double bindMs = -1;
    if (!first->unbindButtons().empty()) {
        PaintWatch painted(first->unbindButtons().back()->parentWidget());
        if (painted.wait())
            bindMs = msSince(t0);
    }

    // Presses from one controller while another card learns.
    SurfaceCard* learner = surfaces->cards().at(1);
    learner->learnButton()->click();
    const QString from = store.lib()->surfaces->at(3)->id;
    const int widgetsBefore = int(window.findChildren<QWidget*>().size());
    double longest = 0;
    int sent = 0;
    QTimer presses;
    presses.setTimerType(Qt::PreciseTimer);
    QObject::connect(&presses, &QTimer::timeout, [&] {
        const auto at = Clock::now();
        hub.put([&](control::HubState& h) {
            h.lastPress = control::LastPress{from, QStringLiteral("cc:7"), (sent % 128) / 127.0, 1000 + sent};
        });
        longest = std::max(longest, msSince(at));
        if (++sent == 1000)
            presses.stop();
    });
    presses.start(2);
    while (sent < 1000) {
        const auto at = Clock::now();
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longest = std::max(longest, msSince(at) > 1.5 ? 0.0 : msSince(at)); // a wait is no work
    }
    const int widgetsMade = int(window.findChildren<QWidget*>().size()) - widgetsBefore;

    // The window crossing 1024 px, there and back.
    double relayout = 0;
    const auto cross = [&] {
        double most = 0;
        for (const int width : {1000, 1100}) {
            QApplication::processEvents();
            const auto start = Clock::now();
            window.resize(width, 800);
            QApplication::processEvents(); // laid out anew
            window.repaint();              // and painted where it shows
            most = std::max(most, msSince(start));
        }
        return most;
    };
    relayout = cross();
    // The same crossing with the sheet closed: the desk's own share.
    window.setPage(MainWindow::Page::Desk);
    const double deskRelayout = cross();

    std::printf("{\"bench\":\"settings\",\"surfaces\":%d,\"bindings\":%d,\"catalogue_items\":%d,\"open_ms\":%.1f,"
                "\"bind_ms\":%.1f,\"sweep_longest_event_ms\":%.2f,\"sweep_widgets_made\":%d,\"relayout_ms\":%.1f,"
                "\"relayout_sheet_closed_ms\":%.1f}\n",
                int(store.lib()->surfaces->size()), bindings,
                int(store.lib()->scenes->size() + store.lib()->playlists->size() + store.lib()->board->size() + 5),
                openMs, bindMs, longest, std::max(0, widgetsMade), relayout, deskRelayout);
    return 0;
}

// System-wide shortcuts end to end on an X server of the bench's own (Xvfb):
// keys faked through XTEST reach the shortcut service, the hotkeys adapter,
// the hub and its commands, and the time from the faked press to the
// player's call is taken; then a key held until the server has repeated it
// 30 times (how many runs: one), and the adapter's configure of 200
// bindings, and again after one of them changed.
// Usage: bench_hotkeys [PRESSES] (default 500). Skips without Xvfb.

#include "control/control_hub.h"
#include "control/hotkeys.h"
#include "host/shortcut_service.h"
#include "host/x11_shortcuts.h"

#include "bench_support.h"
#include "support/x_display.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vorn;
using namespace vorn::control;

namespace {

using bench::Clock;
using bench::percentile;
using bench::RecordingPlayer;
using bench::runUntil;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

template <typename T> T finish(QCoro::Task<T> task) {
    if (!task.isReady())
        std::abort(); // the shortcut adapter answers at once
    return QCoro::waitFor(std::move(task));
}
void finish(QCoro::Task<void> task) {
    if (!task.isReady())
        std::abort();
    QCoro::waitFor(std::move(task));
}

// Sixteen playlists, each toggled by Ctrl+Shift and a function key or a digit
// (not Ctrl+Alt: with a function key that is the X server's own switch of
// virtual terminal, which no client sees).
constexpr xcb_keycode_t kKeycodes[16] = {67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 95, 96, 10, 11, 12, 13};
const char* const kKeys[16] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
                               "F9", "F10", "F11", "F12", "1", "2", "3", "4"};

Doc sixteenBindings() {
    auto playlists = std::make_shared<std::vector<Ptr<Playlist>>>();
    auto bindings = std::make_shared<std::vector<Ptr<Binding>>>();
    for (int i = 0; i < 16; ++i) {
        Playlist p;
        p.id = QStringLiteral("p%1").arg(i);
        p.name = QStringLiteral("Playlist %1").arg(i);
        playlists->push_back(std::make_shared<const Playlist>(std::move(p)));
        Binding b;
        b.id = QStringLiteral("b%1").arg(i);
        b.control = QStringLiteral("Ctrl+Shift+") + QString::fromLatin1(kKeys[i]);
        b.command = QStringLiteral("playlist.toggle");
        b.args["id"] = toJsonString(QStringLiteral("p%1").arg(i));
        bindings->push_back(std::make_shared<const Binding>(std::move(b)));
    }
    Surface s;
    s.id = QStringLiteral("k1");
    s.kind = QStringLiteral("hotkeys");
    s.name = QStringLiteral("Shortcuts");
    s.bindings = bindings;
    auto doc = std::make_shared<LibraryDocument>();
    doc->playlists = playlists;
    doc->surfaces = std::make_shared<std::vector<Ptr<Surface>>>(1, std::make_shared<const Surface>(std::move(s)));
    return doc;
}

// 200 shortcuts: eight sets of modifiers on the letters.
std::vector<Ptr<Surface>> twoHundred(int changed) {
    const char* const modifiers[8] = {"Ctrl+", "Ctrl+Alt+", "Ctrl+Shift+", "Ctrl+Alt+Shift+",
                                      "Alt+Shift+", "Ctrl+Super+", "Alt+Super+", "Shift+Super+"};
    auto bindings = std::make_shared<std::vector<Ptr<Binding>>>();
    for (int i = 0; i < 200; ++i) {
        Binding b;
        b.id = QStringLiteral("b%1").arg(i);
        b.control = QString::fromLatin1(modifiers[i / 26]) + QChar(u'A' + i % 26);
        if (i == changed)
            b.control = QStringLiteral("Ctrl+Alt+Shift+Super+Z");
        b.command = QStringLiteral("transport.stop");
        bindings->push_back(std::make_shared<const Binding>(std::move(b)));
    }
    auto s = std::make_shared<Surface>();
    s->id = QStringLiteral("k2");
    s->kind = QStringLiteral("hotkeys");
    s->bindings = bindings;
    return {s};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;

    test::XDisplay display;
    if (display.name().empty()) {
        std::printf("{\"bench\":\"hotkeys\",\"skipped\":\"no Xvfb\"}\n");
        return 0;
    }
    QString error;
    const auto service = createX11ShortcutService(QByteArray::fromStdString(display.name()), &error);
    test::XKeys keys(display.name());
    if (!service || !keys.ok()) {
        std::printf("{\"bench\":\"hotkeys\",\"skipped\":\"%s\"}\n", qPrintable(error));
        return 0;
    }

    RecordingPlayer player;
    Doc lib = sixteenBindings();
    DeskCommands commands(player, [&lib] { return lib; });
    GlobalShortcutBridge bridge(*service);
    HubAdapters adapters;
    adapters.hotkeys = std::make_unique<HotkeysAdapter>(bridge);
    const auto hub = createControlHub(commands, std::move(adapters));
    finish(hub->setLib(lib));
    finish(hub->start());
    if (!hub->state().problems.empty()) {
        std::fprintf(stderr, "a shortcut was refused: %s\n", qPrintable(hub->state().problems.front().message));
        return 1;
    }

    // Key to command: Ctrl and Shift held, each key tapped in turn.
    std::vector<double> keyToRun;
    keys.down(test::XKeys::kControl);
    keys.down(test::XKeys::kShift);
    keys.sync();
    for (int i = 0; i < presses; ++i) {
        const xcb_keycode_t key = kKeycodes[i % 16];
        const long before = player.calls;
        const auto t0 = Clock::now();
        keys.down(key);
        xcb_flush(keys.connection());
        if (!runUntil([&] { return player.calls > before; })) {
            std::fprintf(stderr, "a press never ran its command\n");
            return 1;
        }
        keyToRun.push_back(std::chrono::duration<double, std::micro>(player.lastCall - t0).count());
        keys.up(key);
        keys.sync();
    }

    // A key held until the keyboard has repeated it 30 times.
    const long beforeHeld = player.calls;
    const int repeatsBefore = repeatsHeldBack(*service);
    keys.down(kKeycodes[0]);
    keys.sync();
    if (!runUntil([&] { return repeatsHeldBack(*service) - repeatsBefore >= 30; })) {
        std::fprintf(stderr, "the server never repeated the held key\n");
        return 1;
    }
    keys.up(kKeycodes[0]);
    keys.up(test::XKeys::kShift);
    keys.up(test::XKeys::kControl);
    keys.sync();
    QCoreApplication::processEvents();
    const long repeatsRun = player.calls - beforeHeld;
    finish(hub->stop());

    // Configure: 200 bindings, then the same with one changed.
    HotkeysAdapter adapter(bridge);
    finish(adapter.open({}));
    auto t0 = Clock::now();
    const auto first = finish(adapter.configure(twoHundred(-1)));
    const double configureMs = msSince(t0);
    t0 = Clock::now();
    const auto again = finish(adapter.configure(twoHundred(117)));
    const double reconfigureMs = msSince(t0);
    const auto problemsOf = [](const Result<std::vector<control::Problem>>& r) {
        return std::holds_alternative<std::vector<control::Problem>>(r) ? std::get<std::vector<control::Problem>>(r).size() : 999u;
    };
    if (problemsOf(first) != 0 || problemsOf(again) != 0 || adapter.registered().size() != 200) {
        std::fprintf(stderr, "the 200 shortcuts were not all registered\n");
        return 1;
    }
    finish(adapter.close());

    std::printf("{\"bench\":\"hotkeys\",\"key_to_run_us_p50\":%.1f,\"key_to_run_us_p99\":%.1f,\"repeats_run\":%ld,"
                "\"configure_200_ms\":%.2f,\"reconfigure_one_ms\":%.3f}\n",
                percentile(keyToRun, 0.5), percentile(keyToRun, 0.99), repeatsRun, configureMs, reconfigureMs);
    return 0;
}

// What the control hub costs on the desk thread: a refresh after a player
// state that changes nothing bound (the ticker's), one after a scene starts,
// a full refresh after a library change (with the size of the catalogue it
// sends), and a press from the adapter's callback to the player's call.
// A library of 200 scenes, 200 playlists and 200 pads (a third of each with
// a 5 KB picture), 4 MIDI surfaces of 64 bindings, one remote adapter; the
// adapters and the player answer at once.
// Usage: bench_hub [ROUNDS] (default 2000).

#include "control/control_hub.h"

#include "bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vorn;
using namespace vorn::control;

namespace {

using Clock = std::chrono::steady_clock;

double usBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

// Takes the list by value so the sort leaves the caller's samples alone. An even count gives the
// upper of the two middle values, not their mean: 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Serves as both the controller and the remote. The hub owns the two instances, while main keeps
// raw pointers to read the counters and to call the hooks.
class BenchAdapter final : public Adapter {
public:
    explicit BenchAdapter(QString kind) : m_kind(std::move(kind)) {}
    QString kind() const override { return m_kind; }
    QCoro::Task<Done> open(AdapterHooks given) override {
        // The hooks are kept so that main can play the part of a device and call onPress itself.
        // The coroutine awaits nothing, which is what lets finish() find the hub's tasks ready.
        hooks = std::move(given);
        co_return Ok{};
    }
    void render(const QString&, const QString&, const std::optional<ControlDisplay>&) override { ++renders; }
    // Holds just the latest message, so its size after a library change is that of the last text
    // the hub sent.
    void send(std::optional<quint64>, const QByteArray& text) override { lastText = text; }

    AdapterHooks hooks;
    long renders = 0;
    QByteArray lastText;

private:
    QString m_kind;
};

QString id(const char* prefix, int i) { return QString::fromLatin1(prefix) + QString::number(i); }

// Builds all records anew on each call, so two documents share no pointers even where their
// contents are equal. Apart from the first scene's name, the contents are the same from call to
// call.
Doc benchLibrary(const QString& firstSceneName) {
    // The prefix is 23 characters long, so prefix and filler together make 5 * 1024 = 5120
    // characters.
    const QString picture = QStringLiteral("data:image/webp;base64,") + QString(5 * 1024 - 23, QLatin1Char('Q'));
    const auto iconOf = [&](int i) {
        // Indexes 0, 3, ... 198 get the picture: 67 of the 200 scenes, and as many playlists and
        // pads.
        return i % 3 == 0 ? Icon::ofImage(picture) : Icon::ofColor(QStringLiteral("#60a5fa"));
    };
    auto scenes = std::make_shared<std::vector<Ptr<Scene>>>();
    auto playlists = std::make_shared<std::vector<Ptr<Playlist>>>();
    auto board = std::make_shared<std::vector<Ptr<Pad>>>();
    for (int i = 0; i < 200; ++i) {
        Scene s;
        s.id = id("s", i);
        s.name = i == 0 ? firstSceneName : id("Scene ", i);
        s.icon = iconOf(i);
        auto lanes = std::make_shared<std::vector<Ptr<Lane>>>();
        for (int l = 0; l < 2; ++l) {
            Lane lane;
            lane.id = id("l", l);
            lanes->push_back(std::make_shared<const Lane>(std::move(lane)));
        }
        s.lanes = lanes;
        scenes->push_back(std::make_shared<const Scene>(std::move(s)));
        Playlist p;
        p.id = id("p", i);
        p.name = id("Playlist ", i);
        p.icon = iconOf(i);
        playlists->push_back(std::make_shared<const Playlist>(std::move(p)));
        Pad pad;
        pad.id = id("d", i);
        pad.name = id("Pad ", i);
        pad.icon = iconOf(i);
        board->push_back(std::make_shared<const Pad>(std::move(pad)));
    }
    auto surfaces = std::make_shared<std::vector<Ptr<Surface>>>();
    for (int m = 0; m < 4; ++m) {
        Surface s;
        s.id = id("m", m);
        s.kind = QStringLiteral("midi");
        s.name = QStringLiteral("MIDI controller");
        auto bindings = std::make_shared<std::vector<Ptr<Binding>>>();
        for (int b = 0; b < 64; ++b) {
            Binding binding;
            // Numbered across surfaces so that no two bindings share an id: the last surface holds
            // b192 to b255.
            binding.id = id("b", m * 64 + b);
            // Surfaces start 50 items apart and so overlap in part. Past 199 the target wraps:
            // binding 62 of surface 3 gives 150 + 62 = 212, which becomes 12.
            const int target = m * 50 + b;
            if (b == 63) {
                binding.control = QStringLiteral("cc:7");
                binding.command = QStringLiteral("master.set");
            } else {
                binding.control = id("note:", b);
                const char* commands[] = {"scene.toggle", "playlist.toggle", "pad.fire"};
                binding.command = QString::fromLatin1(commands[b % 3]);
                // Runs parallel to the commands above. Both are indexed by b % 3, so a command
                // gets the id of an item of its own kind.
                const char* prefixes[] = {"s", "p", "d"};
                binding.args["id"] = toJsonString(id(prefixes[b % 3], target % 200));
            }
            bindings->push_back(std::make_shared<const Binding>(std::move(binding)));
        }
        s.bindings = bindings;
        surfaces->push_back(std::make_shared<const Surface>(std::move(s)));
    }
    auto doc = std::make_shared<LibraryDocument>();
    doc->scenes = scenes;
    doc->playlists = playlists;
    doc->board = board;
    doc->surfaces = surfaces;
    return doc;
}

RowPtr row(ChannelKey key) {
    ChannelRow r;
    r.key = std::move(key);
    return std::make_shared<const ChannelRow>(std::move(r));
}

// Nothing in this program runs an event loop, so a task that is not ready here is treated as a
// broken bench rather than waited for.
template <typename T> void finish(QCoro::Task<T> task) {
    if (!task.isReady())
        std::abort(); // the bench's adapters answer at once
}

} // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const auto player = std::make_shared<bench::RecordingPlayer>();
    std::vector<std::unique_ptr<Adapter>> adapters;
    auto midiOwned = std::make_unique<BenchAdapter>(QStringLiteral("midi"));
    auto remoteOwned = std::make_unique<BenchAdapter>(QStringLiteral("remote"));
    // Taken before the owners are moved into the hub. They stay valid as long as the hub keeps its
    // adapters.
    BenchAdapter* midi = midiOwned.get();
    BenchAdapter* remote = remoteOwned.get();
    adapters.push_back(std::move(midiOwned));
    adapters.push_back(std::move(remoteOwned));
    DeskCommands commands(*player, {});
    ControlHub hub(commands, std::move(adapters), HubOptions{QStringLiteral("bench"), {}, {}, {}});

    Doc lib = benchLibrary(QStringLiteral("Scene 0"));
    finish(hub.setLib(lib));
    finish(hub.start());
    std::size_t items = lib->scenes->size() + lib->playlists->size() + lib->board->size() + 5;
    std::size_t bindings = 0;
    for (const auto& s : *lib->surfaces)
        bindings += s->bindings->size();

    // Something nobody binds plays on; each tick is a new row record with the same key.
    const ChannelKey unbound = ChannelKey::playlist(QStringLiteral("elsewhere"));
    // Put in place before the timing starts, so that the first timed round already replaces a row
    // of the same key instead of adding one.
    player->setRows({row(unbound)});
    std::vector<double> idle, scene, full, press;
    const long rendersBefore = midi->renders;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        player->setRows({row(unbound)});
        idle.push_back(usBetween(t0, Clock::now()));
    }
    const long idleRenders = midi->renders - rendersBefore;

    // The bound scene s0 starts and stops in turn.
    for (int i = 0; i < rounds; ++i) {
        std::vector<RowPtr> rows{row(unbound)};
        // Even rounds add both lanes of s0, odd rounds drop them, so the state differs from the
        // one before in each round. Starts and stops go into one list and share a median.
        if (i % 2 == 0) {
            rows.push_back(row(ChannelKey::lane(QStringLiteral("s0"), QStringLiteral("l0"))));
            rows.push_back(row(ChannelKey::lane(QStringLiteral("s0"), QStringLiteral("l1"))));
        }
        const auto t0 = Clock::now();
        player->setRows(std::move(rows));
        scene.push_back(usBetween(t0, Clock::now()));
    }

    // A library change: the first scene renamed back and forth.
    for (int i = 0; i < std::max(10, rounds / 100); ++i) {
        // The library set at the start says "Scene 0", so round 0 has to say "Renamed" for the
        // first round to be a change too. The document is built before the clock starts.
        const Doc next = benchLibrary(i % 2 ? QStringLiteral("Scene 0") : QStringLiteral("Renamed"));
        const auto t0 = Clock::now();
        finish(hub.setLib(next));
        // Kept in milliseconds, unlike the other three lists, which hold microseconds.
        full.push_back(usBetween(t0, Clock::now()) / 1000.0);
    }
    // Read before the presses below, while the last text is still the one from the library change.
    const double catalogueKb = double(remote->lastText.size()) / 1024.0;

    // A pad pressed on the controller, through the adapter's callback.
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        // On surface m3, note 62 has 62 % 3 = 2, which is "pad.fire", with target (150 + 62) % 200
        // = 12, so the press fires pad d12. The time ends at the player's own stamp, not at the
        // callback's return.
        midi->hooks.onPress(QStringLiteral("m3"), QStringLiteral("note:62"), std::nullopt);
        press.push_back(usBetween(t0, player->lastCall));
    }

    finish(hub.stop());
    // Goes to stderr so that stdout stays one line of JSON. The exit status does not change.
    if (idleRenders != 0)
        std::fprintf(stderr, "a state that changes nothing bound rendered %ld times\n", idleRenders);
    std::printf("{\"bench\":\"hub\",\"items\":%zu,\"bindings\":%zu,\"refresh_idle_us\":%.2f,\"refresh_scene_us\":%.2f,"
                "\"full_refresh_ms\":%.2f,\"catalogue_kb\":%.0f,\"press_us\":%.2f}\n",
                items, bindings, median(idle), median(scene), median(full), catalogueKb, median(press));
    return 0;
}

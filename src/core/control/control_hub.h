#pragma once

// The control hub joins the desk's control surfaces to the commands. It owns
// one adapter per kind of surface (shortcuts, MIDI, remotes), hands each
// bound adapter the library's surfaces of its kind, turns presses into
// command runs, renders feedback to the surfaces whenever what sounds
// changes (only where a control's display changed), keeps remote clients'
// catalogues current (the whole catalogue after a library change, only the
// changed items after a change of the player or the broadcaster), and
// publishes the last press, problems, the number of remotes and the remote
// link's details for the settings.
//
// Openings, closings and configurations run one at a time: a setLib made
// while another configures waits, documents in between may be skipped, and
// the adapters end configured with the newest one; a stop that comes while
// start opens leaves nothing open. Presses and refreshes may come in
// between; a press is judged against the newest document handed in.
//
// Threading: GUI thread only. start, stop, setLib and ports wait on the
// adapters (QCoro tasks that resume on the GUI thread). Stop the hub and let
// its waits end before destroying it.

#include "control/adapter.h"
#include "control/async_lock.h"
#include "control/catalogue.h"
#include "control/desk_commands.h"
#include "util/observable.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>


namespace vorn::control {

struct LastPress {
    QString surfaceId;
    QString control;
    std::optional<double> value;
    qint64 at = 0; // ms since 1970-01-01 UTC
    bool operator==(const LastPress&) const = default;
};

struct HubState {
    // The last press from any bound surface, bound or not (the settings learn controls from it).
    std::optional<LastPress> lastPress;
    std::vector<Problem> problems;
    int clients = 0;
    std::optional<RemoteInfo> remote;
};

// The on-air facility as the hub sees it: its status text as it changes
// (subscribe calls the listener at once), and the toggle.
struct OnAir {
    std::function<Subscription(std::function<void(const QString& status)>)> subscribe;
    std::function<void()> toggle;
};

// What a remote client's message asks for: the replies to send it, in
// order, and possibly a binding to run with a value.
struct RemoteReply {
    std::vector<json::object> replies;
    std::optional<Binding> run;
    std::optional<double> value;
};
using RemoteHandler = std::function<RemoteReply(const QString& text, const LibraryDocument& lib,
                                                const PlayerState& state, const AirHandle* air,
                                                const QString& version)>;

struct HubOptions {
    QString version; // sent in the remote greeting
    std::optional<OnAir> air;
    std::function<qint64()> wallClock; // ms since the epoch; the system clock by default
    RemoteHandler remoteHandler;       // none: remote messages are dropped
};

class ControlHub : public Observable<HubState> {
public:
    // Adapters are kept in the order given.
    // Every press and remote run goes through the desk's commands.
    ControlHub(DeskCommands& commands, std::vector<std::unique_ptr<Adapter>> adapters, HubOptions options = {});
    ~ControlHub() override;
    ControlHub(const ControlHub&) = delete;
    ControlHub& operator=(const ControlHub&) = delete;

    // Opens the bound adapters, then the remote ones, follows the player and
    // the broadcaster, and applies the library handed in last. Nothing when running.
    QCoro::Task<void> start();
    // Stops following, closes every adapter that was opened, forgets what was
    // shown. Problems, the last press, clients, the link's details and the
    // controls' levels stay. Nothing when stopped.
    QCoro::Task<void> stop();
    // Keeps the document; while running, configures the bound adapters with
    // it and renders everything afresh.
    QCoro::Task<void> setLib(Doc lib);
    // Renders changed feedback and brings remotes up to date; with full, every
    // binding is rendered and remotes get the whole catalogue.
    void refresh(bool full = false);
    // A press from a bound surface; true when a command ran. A value makes it
    // a fader: "range" commands take every value, others fire when it rises
    // through one half.
    bool press(const QString& surfaceId, const QString& control, std::optional<double> value = std::nullopt);
    // One message from a remote client, through the remote handler.
    void message(quint64 clientId, const QString& text);
    void setRemoteHandler(RemoteHandler handler) { m_remoteHandler = std::move(handler); }
    // The message as compact JSON to every client, or to one.
    void broadcast(const json::object& message);
    void sendTo(quint64 clientId, const json::object& message);
    // The MIDI adapter's ports; empty lists without one or when it fails.
    QCoro::Task<MidiPorts> ports();

    bool running() const { return m_running; }
    const Doc& lib() const { return m_lib; }
    const QString& version() const { return m_version; }

private:
    struct Slot {
        std::unique_ptr<Adapter> adapter;
        QString kind;
        bool remote = false;
        bool touched = false; // opened (or tried) since the last stop
    };
    struct Plan; // what one document binds and lists, worked out once
    struct ItemState {
        bool active = false;
        std::optional<double> value;
        bool operator==(const ItemState&) const = default;
    };
    struct Sent { // the catalogue with state last sent to remotes
        std::shared_ptr<const Plan> plan;
        std::vector<ItemState> states;
    };
    // Everything a display or an item's state is made from. When a refresh
    // finds the same as the last one (a row changed its level or its track), no
    // display and no item can have changed.
    struct Inputs {
        std::shared_ptr<const Plan> plan;
        SoundingSets sounding;
        bool allPaused = false;
        bool anyChannel = false;
        double master = 1;
        std::optional<QString> airStatus;
        bool operator==(const Inputs&) const = default;
    };

    QCoro::Task<void> apply();
    void refreshOnce(bool full);
    std::shared_ptr<const Plan> planFor(const Doc& lib);
    std::vector<ItemState> itemStates(const Plan& plan, const SoundingSets& sounding) const;
    std::vector<CatalogueItem> withStates(const Plan& plan, const std::vector<ItemState>& states) const;
    void addProblem(Problem problem);
    // The problems of every adapter, whole-adapter failures first.
    void publishProblems();
    void adapterProblems(const QString& kind, std::vector<Problem> problems);
    void failAdapter(const Slot& slot, const QString& message);
    void followAir(const QString& status);
    const AirHandle* air() const { return m_airHandle ? &*m_airHandle : nullptr; }
    void sendText(std::optional<quint64> clientId, const QByteArray& text);

    DeskCommands& m_commands;
    std::vector<Slot> m_slots;
    bool m_hasRemote = false;
    std::optional<OnAir> m_air;
    std::optional<AirHandle> m_airHandle;
    QString m_version;
    std::function<qint64()> m_wallClock;
    RemoteHandler m_remoteHandler;

    Doc m_lib;
    quint64 m_libGen = 0;
    PlayerState m_play;
    QHash<QString, std::optional<ControlDisplay>> m_shown;
    std::shared_ptr<const Plan> m_shownPlan; // shown holds no key this plan lacks
    QHash<QString, double> m_levels;
    Sent m_items;
    std::optional<Inputs> m_lastInputs; // of the last refresh, while shown and items hold its result
    std::shared_ptr<const Plan> m_plan;

    bool m_running = false;
    bool m_opened = false; // start has opened the adapters
    QSet<QString> m_failed;
    struct SlotProblems {
        std::vector<Problem> problems; // the adapter's surface and binding problems
        std::optional<QString> failure; // or its configure failed
    };
    QHash<QString, SlotProblems> m_slotProblems; // by kind
    Subscription m_off;
    Subscription m_offAir;
    quint64 m_epoch = 0; // each start and stop takes the next
    quint64 m_appliedEpoch = 0;
    quint64 m_appliedGen = 0;
    AsyncLock m_lock;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    bool m_refreshAgainFull = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The adapters of a desk, each optional; the hub keeps them in this order.
struct HubAdapters {
    std::unique_ptr<Adapter> hotkeys;
    std::unique_ptr<Adapter> midi;
    std::unique_ptr<Adapter> remote;
};

// The desk's hub over its commands, with the build's version.
std::unique_ptr<ControlHub> createControlHub(DeskCommands& commands, HubAdapters adapters = {},
                                             std::optional<OnAir> air = std::nullopt);

} // namespace vorn::control

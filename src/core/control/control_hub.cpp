#include "control/control_hub.h"

#include "control/remote_messages.h"
#include "control/remote_protocol.h"
#include "host/product.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vorn::control {

namespace {

// Rethrowing is the way to reach the message inside an exception_ptr. The pointer must not be
// null, so this is called with std::current_exception() from inside a handler.
QString failureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

// Matches the form that failAdapter and a failed configure give their problems: a kind, but
// neither surface nor control.
bool isWholeAdapterProblem(const Problem& p) { return p.kind && !p.surfaceId && !p.control; }

std::vector<Ptr<Surface>> surfacesOfKind(const LibraryDocument& lib, const QString& kind) {
    std::vector<Ptr<Surface>> out;
    for (const auto& s : *lib.surfaces)
        if (s->kind == kind)
            out.push_back(s);
    return out;
}

// The plan, the shown displays and the stored levels all use this key, so a change of its form has
// to be made here for all of them.
QString bindingKey(const QString& surfaceId, const QString& control) {
    return surfaceId + QLatin1Char('|') + control;
}

} // namespace

// One bound control, as a refresh meets it: every binding of every surface
// of a bound adapter's kind. Two bindings of one control on a surface, or two
// surfaces with one id: the first wins, as a press finds it.
struct ControlHub::Plan {
    // A control whose command is unknown or whose target is gone stays in the plan with a null def
    // or an empty target; it is then rendered with no display, which clears what it showed before.
    // slot is an index into m_slots, which is filled in the constructor and keeps its order.
    struct Control {
        std::size_t slot = 0;
        QString surfaceId;
        Ptr<Binding> binding;
        QString key;
        const CommandDef* def = nullptr;
        Target target;
    };
    // Runs parallel to catalogue: items[i] holds the looked-up command and target of catalogue[i].
    struct Item {
        const CommandDef* def = nullptr;
        Target target;
    };
    Doc lib;
    std::vector<Control> controls;
    QSet<QString> keys;
    std::vector<CatalogueItem> catalogue; // without state
    std::vector<Item> items;
};

ControlHub::ControlHub(DeskCommands& commands, std::vector<std::unique_ptr<Adapter>> adapters, HubOptions options)
    : m_commands(commands), m_air(std::move(options.air)), m_version(std::move(options.version)),
      m_wallClock(std::move(options.wallClock)), m_remoteHandler(std::move(options.remoteHandler)),
      m_play(commands.playerState()) {
    if (!m_wallClock)
        m_wallClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    for (auto& adapter : adapters) {
        // An adapter may be null, and then the hub simply has no slot for it.
        if (!adapter)
            continue;
        Slot slot;
        // The kind has to be read before the adapter is moved into the slot, because the local
        // pointer is empty afterwards.
        slot.kind = adapter->kind();
        slot.remote = slot.kind == u"remote";
        slot.adapter = std::move(adapter);
        m_hasRemote = m_hasRemote || slot.remote;
        m_slots.push_back(std::move(slot));
    }
    // "off" stands until the broadcast subscription reports a status. Without an OnAir there is no
    // handle, and "broadcast.toggle" then has nothing to run.
    if (m_air)
        m_airHandle = AirHandle{QStringLiteral("off"), m_air->toggle};
}

// Coroutines and hooks hold their own copy of the flag pointer, so they can still read it when the
// hub is gone. It is cleared first, before the subscriptions are dropped and the members go.
ControlHub::~ControlHub() {
    *m_alive = false;
    m_off.reset();
    m_offAir.reset();
}

void ControlHub::addProblem(Problem problem) {
    publish([&](HubState& s) { s.problems.push_back(std::move(problem)); });
}

void ControlHub::failAdapter(const Slot& slot, const QString& message) {
    // Failures are remembered by kind, so apply() passes over each slot of that kind and keeps its
    // problem in the list until the next start.
    m_failed.insert(slot.kind);
    addProblem({std::nullopt, std::nullopt, slot.kind, message});
}

void ControlHub::publishProblems() {
    std::vector<Problem> problems;
    for (const auto& p : state().problems)
        if (isWholeAdapterProblem(p) && m_failed.contains(*p.kind))
            problems.push_back(p);
    for (const auto& slot : m_slots) {
        if (slot.remote || m_failed.contains(slot.kind))
            continue;
        const auto it = m_slotProblems.constFind(slot.kind);
        if (it == m_slotProblems.constEnd())
            continue;
        if (it->failure)
            problems.push_back({std::nullopt, std::nullopt, slot.kind, *it->failure});
        else
            problems.insert(problems.end(), it->problems.begin(), it->problems.end());
    }
    publish([&](HubState& s) { s.problems = std::move(problems); });
}

void ControlHub::adapterProblems(const QString& kind, std::vector<Problem> problems) {
    if (!m_running || m_failed.contains(kind))
        return;
    auto& slot = m_slotProblems[kind];
    if (slot.failure || slot.problems == problems)
        return;
    slot.problems = std::move(problems);
    publishProblems();
}

void ControlHub::followAir(const QString& status) {
    if (m_airHandle)
        m_airHandle->status = status;
    refresh();
}

QCoro::Task<void> ControlHub::start() {
    if (m_running)
        co_return;
    const auto alive = m_alive;
    m_running = true;
    m_opened = false;
    const quint64 epoch = ++m_epoch;
    m_failed.clear();
    // Open failures are the last start's; this start finds its own.
    if (std::any_of(state().problems.begin(), state().problems.end(), isWholeAdapterProblem))
        publish([](HubState& s) { std::erase_if(s.problems, isWholeAdapterProblem); });

    m_off = m_commands.player().follow([this](const PlayerState& s) {
        m_play = s;
        refresh();
    });
    if (m_air && m_air->subscribe)
        m_offAir = m_air->subscribe([this](const QString& status) { followAir(status); });

    {
        auto guard = co_await m_lock.lock();
        if (!*alive || epoch != m_epoch)
            co_return;
        AdapterHooks hooks;
        hooks.onPress = [this, alive](const QString& surfaceId, const QString& control, std::optional<double> value) {
            if (*alive)
                press(surfaceId, control, value);
        };
        hooks.onMessage = [this, alive](quint64 client, const QString& text) {
            if (*alive)
                message(client, text);
        };
        hooks.onClients = [this, alive](int clients) {
            if (*alive)
                publish([clients](HubState& s) { s.clients = clients; });
        };
        // Bound adapters first, then remote ones, each in its order.
        for (const bool remotes : {false, true}) {
            for (auto& slot : m_slots) {
                if (slot.remote != remotes || epoch != m_epoch)
                    continue;
                slot.touched = true;
                std::optional<QString> failure;
                AdapterHooks slotHooks = hooks;
                slotHooks.onProblems = [this, alive, kind = slot.kind](std::vector<Problem> problems) {
                    if (*alive)
                        adapterProblems(kind, std::move(problems));
                };
                try {
                    const Done done = co_await slot.adapter->open(slotHooks);
                    if (const auto* f = std::get_if<Failure>(&done))
                        failure = f->message;
                } catch (...) {
                    failure = failureText(std::current_exception());
                }
                if (!*alive)
                    co_return;
                if (failure) {
                    if (epoch == m_epoch)
                        failAdapter(slot, *failure);
                    continue;
                }
                if (!slot.remote || epoch != m_epoch)
                    continue;
                try {
                    const auto info = co_await slot.adapter->info();
                    if (const auto* f = std::get_if<Failure>(&info))
                        failure = f->message;
                    else if (const auto& remote = std::get<std::optional<RemoteInfo>>(info))
                        publish([&](HubState& s) { s.remote = *remote; });
                } catch (...) {
                    failure = failureText(std::current_exception());
                }
                if (!*alive)
                    co_return;
                if (failure && epoch == m_epoch)
                    failAdapter(slot, *failure);
            }
        }
        if (epoch != m_epoch)
            co_return;
        m_opened = true;
    }
    co_await apply();
}

QCoro::Task<void> ControlHub::stop() {
    if (!m_running)
        co_return;
    const auto alive = m_alive;
    m_running = false;
    m_opened = false;
    // Raised before waiting for the lock, so a start or apply that holds it gives up at its next
    // check and does not work through its remaining adapters.
    ++m_epoch;
    m_off.reset();
    m_offAir.reset();
    // After whatever opens or configures now: what it opened is closed here.
    auto guard = co_await m_lock.lock();
    if (!*alive)
        co_return;
    for (auto& slot : m_slots) {
        if (!slot.touched)
            continue;
        slot.touched = false;
        // A close that throws is passed over so the other adapters are still closed.
        try {
            co_await slot.adapter->close();
        } catch (...) {
        }
        if (!*alive)
            co_return;
    }
    // Forgetting what was shown makes the next run compare against nothing and send everything
    // afresh.
    m_shown.clear();
    m_shownPlan.reset();
    m_items = {};
    m_lastInputs.reset();
}

QCoro::Task<void> ControlHub::setLib(Doc lib) {
    // The document is stored even while the hub is stopped; the apply() at the end of the next
    // start picks it up.
    m_lib = std::move(lib);
    ++m_libGen;
    co_await apply();
}

QCoro::Task<void> ControlHub::apply() {
    if (!m_running || !m_lib)
        co_return;
    const auto alive = m_alive;
    const quint64 epoch = m_epoch;
    const quint64 wanted = m_libGen;
    auto guard = co_await m_lock.lock();
    if (!*alive || epoch != m_epoch || !m_lib)
        co_return;
    if (m_appliedEpoch == epoch && m_appliedGen >= wanted)
        co_return; // a later call configured a newer document while this one waited
    const Doc lib = m_lib;
    const quint64 gen = m_libGen;

    for (auto& slot : m_slots) {
        if (slot.remote || m_failed.contains(slot.kind))
            continue;
        std::optional<QString> failure;
        std::vector<Problem> found;
        try {
            auto result = co_await slot.adapter->configure(surfacesOfKind(*lib, slot.kind));
            if (auto* list = std::get_if<std::vector<Problem>>(&result))
                found = std::move(*list);
            else
                failure = std::get<Failure>(result).message;
        } catch (...) {
            failure = failureText(std::current_exception());
        }
        if (!*alive || epoch != m_epoch)
            co_return; // stopped meanwhile: the stop closes what this configured
        m_slotProblems[slot.kind] = SlotProblems{std::move(found), failure};
    }
    publishProblems();
    m_appliedEpoch = epoch;
    m_appliedGen = gen;
    refresh(true);
}

// The plan is kept until another document comes, so a player change costs no new lookups in the
// library. Refreshes also use the plan's identity to tell whether the library changed.
std::shared_ptr<const ControlHub::Plan> ControlHub::planFor(const Doc& lib) {
    if (m_plan && m_plan->lib == lib)
        return m_plan;
    auto plan = std::make_shared<Plan>();
    plan->lib = lib;
    const TargetIndex index(*lib);
    QSet<QString> surfaceIds;
    QSet<const Surface*> firsts; // the first surface of each id, in document order
    for (const auto& s : *lib->surfaces)
        if (!surfaceIds.contains(s->id)) {
            surfaceIds.insert(s->id);
            firsts.insert(s.get());
        }
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].remote)
            continue;
        for (const auto& surface : *lib->surfaces) {
            // A surface whose id already appeared is left out even when the earlier one is of
            // another kind, because press() searches all surfaces by id and would find that
            // earlier one.
            if (surface->kind != m_slots[i].kind || !firsts.contains(surface.get()))
                continue;
            for (const auto& binding : *surface->bindings) {
                QString key = bindingKey(surface->id, binding->control);
                // Keeps the first binding of a control, the same one at which press() ends its
                // search.
                if (plan->keys.contains(key))
                    continue;
                plan->keys.insert(key);
                Plan::Control c;
                c.slot = i;
                c.surfaceId = surface->id;
                c.binding = binding;
                c.key = std::move(key);
                c.def = findCommand(binding->command);
                if (c.def && c.def->hasTarget())
                    c.target = index.find(*c.def, argId(*binding));
                plan->controls.push_back(std::move(c));
            }
        }
    }
    if (m_hasRemote) {
        // The catalogue serves remotes alone, so without a remote adapter both lists stay empty.
        plan->catalogue = catalogueItems(*lib);
        plan->items.reserve(plan->catalogue.size());
        for (const auto& item : plan->catalogue) {
            Plan::Item it;
            it.def = findCommand(item.command);
            if (it.def && it.def->hasTarget())
                if (const auto* id = item.args.if_contains("id"); id && id->is_string())
                    it.target = index.find(*it.def, toQString(id->get_string()));
            plan->items.push_back(std::move(it));
        }
    }
    m_plan = plan;
    return m_plan;
}

// Results line up with plan.items by index. An item without a display keeps its default entry, so
// the positions do not shift.
std::vector<ControlHub::ItemState> ControlHub::itemStates(const Plan& plan, const SoundingSets& sounding) const {
    std::vector<ItemState> states(plan.items.size());
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        const auto& item = plan.items[i];
        if (!item.def || (item.def->hasTarget() && !item.target))
            continue; // no display: not active, no value
        states[i].active = activeOf(*item.def, item.target, sounding, m_play, air());
        states[i].value = valueOf(*item.def, m_play);
    }
    return states;
}

std::vector<CatalogueItem> ControlHub::withStates(const Plan& plan, const std::vector<ItemState>& states) const {
    // Works on a copy, because the plan's catalogue is shared between refreshes and must stay
    // without state.
    std::vector<CatalogueItem> items = plan.catalogue;
    for (std::size_t i = 0; i < items.size() && i < states.size(); ++i) {
        items[i].active = states[i].active;
        items[i].value = states[i].value;
    }
    return items;
}

void ControlHub::refresh(bool full) {
    // Nested calls are only noted here and run in the loop below, so passes follow one another and
    // do not recurse. One full request among several nested ones makes the next pass full.
    if (m_refreshing) { // a render or a send led back here: once more when this one ends
        m_refreshAgain = true;
        m_refreshAgainFull = m_refreshAgainFull || full;
        return;
    }
    const auto alive = m_alive;
    m_refreshing = true;
    refreshOnce(full);
    // *alive goes first: a render or a send may have destroyed the hub, and then m_refreshAgain
    // may no longer be read.
    while (*alive && m_refreshAgain) {
        // Both flags are cleared before the pass, so a request that arrives during it is kept for
        // another round.
        m_refreshAgain = false;
        const bool again = std::exchange(m_refreshAgainFull, false);
        refreshOnce(again);
    }
    if (*alive)
        m_refreshing = false;
}

void ControlHub::refreshOnce(bool full) {
    if (!m_running || !m_opened || !m_lib)
        return;
    const auto alive = m_alive;
    const auto plan = planFor(m_lib);
    // Gathers what the displays and item states are compared by: the plan, what sounds, the pause,
    // whether there are rows, the master level and the broadcast status. A player change that
    // alters none of these ends at the test below, before a display is built.
    Inputs inputs{plan,
                  soundingSets(m_play.channels),
                  m_play.allPaused,
                  m_play.channels && !m_play.channels->empty(),
                  m_play.master,
                  m_airHandle ? std::optional<QString>(m_airHandle->status) : std::nullopt};
    if (!full && m_lastInputs == inputs)
        return;
    m_lastInputs = inputs;
    const SoundingSets& sounding = inputs.sounding;

    if (m_shownPlan != plan) { // bindings or surfaces that went away
        // Dropping the entries of vanished controls means that a control bound again later is
        // rendered anew, even with the same display as before.
        for (auto it = m_shown.begin(); it != m_shown.end();)
            it = plan->keys.contains(it.key()) ? std::next(it) : m_shown.erase(it);
        m_shownPlan = plan;
    }
    for (const auto& c : plan->controls) {
        auto display = displayOf(*c.binding, c.def, c.target, sounding, m_play, air());
        if (!full) {
            const auto it = m_shown.constFind(c.key);
            if (it != m_shown.constEnd() && sameDisplay(*it, display))
                continue;
        }
        // Stored before the render, so a display whose render throws counts as shown and is sent
        // again only when it changes or in a full pass.
        m_shown.insert(c.key, display);
        try {
            m_slots[c.slot].adapter->render(c.surfaceId, c.binding->control, display);
        } catch (...) {
        }
        if (!*alive)
            return;
    }

    if (!m_hasRemote)
        return;
    std::vector<ItemState> states = itemStates(*plan, sounding);
    // Reads m_items.plan without a null test, so the condition below has to check that pointer
    // first. Order counts: two swapped items are enough to make the keys differ.
    const auto sameKeys = [&] {
        if (m_items.plan == plan)
            return true;
        const auto& before = m_items.plan->catalogue;
        if (before.size() != plan->catalogue.size())
            return false;
        for (std::size_t i = 0; i < before.size(); ++i)
            if (before[i].key != plan->catalogue[i].key)
                return false;
        return true;
    };
    // Clients get the whole catalogue when items came, went or moved. A renamed scene keeps its
    // key and so travels as a changed item only.
    if (full || !m_items.plan || !sameKeys()) {
        // The message has to be built before the next line moves states away.
        const auto message = catalogueMessage(withStates(*plan, states));
        m_items = {plan, std::move(states)};
        broadcast(message);
        return;
    }
    std::vector<ChangedItem> changed;
    if (m_items.plan == plan) { // same labels and icons: only states can differ
        for (std::size_t i = 0; i < states.size(); ++i)
            if (!(states[i] == m_items.states[i])) {
                const auto& item = plan->catalogue[i];
                changed.push_back({item.key, states[i].active, states[i].value, item.label, item.icon});
            }
    } else {
        // The library changed but the keys did not, so labels and icons may differ as well as
        // states, and whole items are compared.
        changed = changedItems(withStates(*m_items.plan, m_items.states), withStates(*plan, states));
    }
    m_items = {plan, std::move(states)};
    if (!changed.empty())
        broadcast(stateMessage(changed));
}

bool ControlHub::press(const QString& surfaceId, const QString& control, std::optional<double> value) {
    const qint64 at = m_wallClock();
    // Published before any lookup, so lastPress also shows the press of a control that has no
    // binding.
    publish([&](HubState& s) { s.lastPress = LastPress{surfaceId, control, value, at}; });
    const Doc lib = m_lib;
    if (!lib)
        return false;
    const Ptr<Surface> surface = findById(lib->surfaces, surfaceId);
    if (!surface)
        return false;
    Ptr<Binding> binding;
    for (const auto& b : *surface->bindings)
        if (b->control == control) {
            binding = b;
            break;
        }
    if (!binding)
        return false;
    const PlayerState play = m_play; // the run may publish a new state while it reads this one
    const std::optional<AirHandle> onAir = m_airHandle;
    const AirHandle* air = onAir ? &*onAir : nullptr;
    // A press without a value runs the command at once and leaves the stored level alone.
    if (!value)
        return m_commands.run(*binding, lib, play, std::nullopt, air);
    // Keeps NaN out of m_levels, where it would fail the "previous < 0.5" test and swallow the
    // next press.
    if (!std::isfinite(*value))
        return false;
    const CommandDef* def = findCommand(binding->command);
    // A range command runs for each value, because the value itself is the level to set.
    if (def && def->kind == CommandKind::Range)
        return m_commands.run(*binding, lib, play, value, air);
    // Other commands fire only when the value rises through 0.5, starting from 0 for a control not
    // met before. The values 0.2, 0.6, 0.9, 0.3, 0.7 run the command twice, at 0.6 and at 0.7. The
    // level is stored whether or not the command runs, so that the next value has something to be
    // compared with.
    const QString key = bindingKey(surfaceId, control);
    const double previous = m_levels.value(key, 0.0);
    m_levels.insert(key, *value);
    if (previous < 0.5 && *value >= 0.5)
        return m_commands.run(*binding, lib, play, std::nullopt, air);
    return false;
}

void ControlHub::message(quint64 clientId, const QString& text) {
    const Doc lib = m_lib;
    if (!lib || !m_remoteHandler)
        return;
    // Copies, as in press(): the run below may change the hub's own state while the command still
    // reads this one.
    const PlayerState play = m_play;
    const std::optional<AirHandle> onAir = m_airHandle;
    const AirHandle* airPtr = onAir ? &*onAir : nullptr;
    RemoteReply reply;
    try {
        reply = m_remoteHandler(text, *lib, play, airPtr, m_version);
    } catch (...) {
        // A message on which the handler throws is dropped, and the client gets no reply.
        return;
    }
    // Replies go out before the command runs, so a client sees them ahead of the state changes
    // that the command brings about.
    for (const auto& r : reply.replies)
        sendTo(clientId, r);
    if (!reply.run)
        return;
    if (!m_commands.run(*reply.run, lib, play, reply.value, airPtr))
        sendTo(clientId, errorMessage(QStringLiteral("nothing to run for ")
                                      + QString::fromStdString(compactJson(commandJson(*reply.run)))));
}

// No client id means all clients. A send that throws is passed over so the next remote slot still
// gets the text.
void ControlHub::sendText(std::optional<quint64> clientId, const QByteArray& text) {
    for (auto& slot : m_slots) {
        if (!slot.remote)
            continue;
        try {
            slot.adapter->send(clientId, text);
        } catch (...) {
        }
    }
}

void ControlHub::broadcast(const json::object& message) {
    // Without a remote adapter the message is not even turned into text.
    if (m_hasRemote)
        sendText(std::nullopt, messageText(message));
}

void ControlHub::sendTo(quint64 clientId, const json::object& message) {
    if (m_hasRemote)
        sendText(clientId, messageText(message));
}

// Asks the first adapter of the kind "midi" only. A missing adapter and a throwing one both give
// an empty MidiPorts, so the caller cannot tell them apart.
QCoro::Task<MidiPorts> ControlHub::ports() {
    for (auto& slot : m_slots) {
        if (slot.kind != u"midi")
            continue;
        try {
            co_return co_await slot.adapter->ports();
        } catch (...) {
        }
        co_return MidiPorts{};
    }
    co_return MidiPorts{};
}

std::unique_ptr<ControlHub> createControlHub(DeskCommands& commands, HubAdapters adapters, std::optional<OnAir> air) {
    std::vector<std::unique_ptr<Adapter>> list;
    list.push_back(std::move(adapters.hotkeys));
    list.push_back(std::move(adapters.midi));
    list.push_back(std::move(adapters.remote));
    HubOptions options;
    options.version = QString::fromLatin1(kProductVersion);
    options.air = std::move(air);
    options.remoteHandler = &handleRemoteText;
    return std::make_unique<ControlHub>(commands, std::move(list), std::move(options));
}

} // namespace vorn::control

/*
 * Works out what a bound command shows on a control surface, and lists the commands on offer for a
 * library. catalogueItems() builds that list, catalogueWithState() adds the active flag and value
 * to each item through displayOf(), and changedItems() compares two such lists by key to find what
 * needs sending. The results depend on the arguments alone; nothing is remembered between calls,
 * so the caller keeps the previous list.
 */
#include "control/catalogue.h"

#include <QHash>

namespace vorn::control {

namespace {

// None and an empty string count as different.
bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    // Copies of one stored text share their data: a picture is compared once per change, not per refresh.
    if (a->size() == b->size() && a->constData() == b->constData())
        return true;
    return *a == *b;
}

// A missing delta or one of 0 counts as down, so such a binding is labelled "Master down".
bool deltaIsUp(const json::object& args) {
    const auto delta = argNumber(args, "delta");
    return delta && *delta > 0;
}

// Labels for commands without a target, and empty for the rest. catalogueItems() spells out the
// same words for its transport items, so change both together or a control and the list will
// disagree.
QString fixedLabel(const CommandDef& def, const json::object& args) {
    switch (def.id) {
    case CommandId::TransportPause: return QStringLiteral("Pause all");
    case CommandId::TransportStop: return QStringLiteral("Stop all");
    case CommandId::BroadcastToggle: return QStringLiteral("On air");
    case CommandId::MasterNudge: return deltaIsUp(args) ? QStringLiteral("Master up") : QStringLiteral("Master down");
    case CommandId::MasterSet: return QStringLiteral("Master");
    default: return {};
    }
}

CatalogueItem itemOf(const QString& command, json::object args, QString label, const QString& group,
                     std::optional<Icon> icon) {
    CatalogueItem item;
    item.command = command;
    item.args = std::move(args);
    item.label = std::move(label);
    item.group = group;
    item.icon = std::move(icon);
    // The key is made from the command and arguments alone. Renaming a scene therefore keeps its
    // key, and changedItems() can report the new label instead of losing track of the item.
    Binding b;
    b.command = item.command;
    b.args = item.args;
    item.key = commandKey(b);
    return item;
}

json::object idArgs(const QString& id) { return json::object{{"id", toJsonString(id)}}; }

} // namespace

bool sameIcon(const std::optional<Icon>& a, const std::optional<Icon>& b) {
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    return sameText(a->color, b->color) && sameText(a->image, b->image) && a->extra == b->extra;
}

bool sameDisplay(const std::optional<ControlDisplay>& a, const std::optional<ControlDisplay>& b) {
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    // The icon comes last because its image text can be large; a difference in a cheaper field
    // settles the matter first. The value is compared exactly, so the smallest move of the master
    // counts as a change.
    return a->active == b->active && a->value == b->value && a->label == b->label && sameIcon(a->icon, b->icon);
}

// For a command with a target only the target's sounding state matters, not the verb: every
// command on one scene lights up together. A target that was not found is inactive.
bool activeOf(const CommandDef& def, const Target& target, const SoundingSets& sounding, const PlayerState& state,
              const AirHandle* air) {
    if (def.hasTarget()) {
        if (target.scene)
            return sounding.scenes.contains(target.scene->id);
        if (target.playlist)
            return sounding.playlists.contains(target.playlist->id);
        if (target.pad)
            return sounding.pads.contains(target.pad->id);
        return false;
    }
    switch (def.id) {
    case CommandId::TransportPause: return state.allPaused;
    // Lit as long as the channel list has an entry, whatever that channel is doing; a null list
    // counts as empty.
    case CommandId::TransportStop: return state.channels && !state.channels->empty();
    case CommandId::BroadcastToggle: return air && air->status == u"live";
    default: return false;
    }
}

// Nudge and set both carry the current master level, so a nudge control can show it too; other
// commands have no value.
std::optional<double> valueOf(const CommandDef& def, const PlayerState& state) {
    if (def.id == CommandId::MasterNudge || def.id == CommandId::MasterSet)
        return state.master;
    return std::nullopt;
}

// Takes the target and sounding sets ready made, so a caller with many bindings builds the sets
// once. Gives none for an unknown command or a target that is gone. A display with a target has an
// icon and no value; one without has no icon.
std::optional<ControlDisplay> displayOf(const Binding& binding, const CommandDef* def, const Target& target,
                                        const SoundingSets& sounding, const PlayerState& state, const AirHandle* air) {
    if (!def)
        return std::nullopt;
    ControlDisplay display;
    if (def->hasTarget()) {
        if (!target)
            return std::nullopt;
        display.label = target.name();
        display.icon = iconOrNull(target.icon());
    } else {
        display.label = fixedLabel(*def, binding.args);
        display.value = valueOf(*def, state);
    }
    display.active = activeOf(*def, target, sounding, state, air);
    return display;
}

// For a single binding: it looks up the command and target itself and builds the sounding sets on
// each call, which is wasteful in a loop over many bindings.
std::optional<ControlDisplay> displayOf(const Binding& binding, const LibraryDocument& lib, const PlayerState& state,
                                        const AirHandle* air) {
    const CommandDef* def = findCommand(binding.command);
    if (!def)
        return std::nullopt;
    const Target target = def->hasTarget() ? findTarget(lib, *def, argId(binding)) : Target{};
    return displayOf(binding, def, target, soundingSets(state.channels), state, air);
}

std::vector<CatalogueItem> catalogueItems(const LibraryDocument& lib) {
    static const QString scenes = QStringLiteral("Scenes"), playlists = QStringLiteral("Playlists"),
                         pads = QStringLiteral("Pads"), transport = QStringLiteral("Transport"),
                         sceneToggle = QStringLiteral("scene.toggle"), playlistToggle = QStringLiteral("playlist.toggle"),
                         padFire = QStringLiteral("pad.fire");
    std::vector<CatalogueItem> items;
    // The 5 stands for the transport items added at the end. It only sizes the reservation, so a
    // wrong count costs a reallocation, not an item.
    items.reserve(sizeOf(lib.scenes) + sizeOf(lib.playlists) + sizeOf(lib.board) + 5);
    for (const auto& s : *lib.scenes)
        items.push_back(itemOf(sceneToggle, idArgs(s->id), s->name, scenes, iconOrNull(s->icon)));
    for (const auto& p : *lib.playlists)
        items.push_back(itemOf(playlistToggle, idArgs(p->id), p->name, playlists, iconOrNull(p->icon)));
    for (const auto& p : *lib.board)
        items.push_back(itemOf(padFire, idArgs(p->id), p->name, pads, iconOrNull(p->icon)));
    items.push_back(itemOf(QStringLiteral("transport.pause"), {}, QStringLiteral("Pause all"), transport, {}));
    items.push_back(itemOf(QStringLiteral("transport.stop"), {}, QStringLiteral("Stop all"), transport, {}));
    // The two nudges share a command and differ in the sign of delta, which is part of the
    // arguments their keys are made from.
    items.push_back(itemOf(QStringLiteral("master.nudge"), json::object{{"delta", kNudgeStep}}, QStringLiteral("Master up"),
                           transport, {}));
    items.push_back(itemOf(QStringLiteral("master.nudge"), json::object{{"delta", -kNudgeStep}},
                           QStringLiteral("Master down"), transport, {}));
    items.push_back(itemOf(QStringLiteral("broadcast.toggle"), {}, QStringLiteral("On air"), transport, {}));
    return items;
}

std::vector<CatalogueItem> catalogueWithState(const LibraryDocument& lib, const PlayerState& state,
                                              const AirHandle* air) {
    std::vector<CatalogueItem> items = catalogueItems(lib);
    // Built once for the whole list, not once per item.
    const SoundingSets sounding = soundingSets(state.channels);
    for (auto& item : items) {
        Binding b;
        b.command = item.command;
        b.args = item.args;
        const CommandDef* def = findCommand(item.command);
        const Target target = def && def->hasTarget() ? findTarget(lib, *def, argId(b)) : Target{};
        const auto display = displayOf(b, def, target, sounding, state, air);
        // An item without a display stays in the list, inactive and with no value. Label and icon
        // remain those set by catalogueItems().
        item.active = display && display->active;
        item.value = display ? display->value : std::nullopt;
    }
    return items;
}

// Reports only items whose key is in both lists. With A and B before, and a changed B and a new C
// now, the result is B alone: the caller has to notice additions and removals in another way.
std::vector<ChangedItem> changedItems(const std::vector<CatalogueItem>& previous,
                                      const std::vector<CatalogueItem>& current) {
    // Points into previous, which must stay unchanged while the map is in use. If a key occurs
    // twice, the later item replaces the earlier one.
    QHash<QString, const CatalogueItem*> byKey;
    byKey.reserve(qsizetype(previous.size()));
    for (const auto& item : previous)
        byKey.insert(item.key, &item);
    std::vector<ChangedItem> changed;
    for (const auto& item : current) {
        const CatalogueItem* before = byKey.value(item.key);
        if (!before)
            continue;
        if (before->active == item.active && before->value == item.value && before->label == item.label
            && sameIcon(before->icon, item.icon))
            continue;
        changed.push_back({item.key, item.active, item.value, item.label, item.icon});
    }
    return changed;
}

// Text for a person reading the binding, so it always says something: "Nothing" for an unknown
// command, and the command's own label with " (gone)" when the target no longer exists.
QString describeBinding(const LibraryDocument& lib, const Binding& binding) {
    const CommandDef* def = findCommand(binding.command);
    if (!def)
        return QStringLiteral("Nothing");
    if (def->hasTarget()) {
        const Target target = findTarget(lib, *def, argId(binding));
        if (!target)
            return def->label + QStringLiteral(" (gone)");
        // The part after the first dot. Toggle and fire give the target's name alone; another verb
        // is put in front with a capital, so "stop" on a target named Rain would read "Stop Rain".
        const QString verb = def->command.mid(def->command.indexOf(QLatin1Char('.')) + 1);
        if (verb == u"toggle" || verb == u"fire")
            return target.name();
        return verb.left(1).toUpper() + verb.mid(1) + QLatin1Char(' ') + target.name();
    }
    // Handled before fixedLabel(), which would give the shorter "Master" meant for a control's
    // display.
    if (def->id == CommandId::MasterSet)
        return QStringLiteral("Master volume");
    return fixedLabel(*def, binding.args);
}

} // namespace vorn::control

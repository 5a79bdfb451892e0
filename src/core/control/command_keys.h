#pragma once

// The fixed table of what a control surface can do to the desk, and the text
// form of a command with its argument, the command key ("scene.toggle:k3v9q2aa",
// "master.nudge:-0.05", "transport.stop"): the identity of a catalogue item
// and the way remotes name a command. Command keys are case-sensitive.
//
// Threading: pure functions; the table is built once and never changes.

#include "library/library_document.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace vorn::control {

// "toggle" and "trigger" behave alike; "step" needs a non-zero `delta`;
// "range" takes the continuous value of the control that fired it.
enum class CommandKind { Toggle, Trigger, Step, Range };
// The library collection a command's `id` is looked up in.
enum class TargetKind { None, Scene, Playlist, Pad };
// The commands, in the table's order.
enum class CommandId {
    SceneToggle,
    ScenePlay,
    SceneStop,
    PlaylistToggle,
    PlaylistPlay,
    PlaylistStop,
    PlaylistSkip,
    PadFire,
    TransportPause,
    TransportStop,
    MasterNudge,
    MasterSet,
    BroadcastToggle,
};

struct CommandDef {
    CommandId id = CommandId::SceneToggle;
    QString command; // "scene.toggle"
    QString label;   // "Play or stop a scene"
    CommandKind kind = CommandKind::Trigger;
    TargetKind target = TargetKind::None;

    bool hasTarget() const { return target != TargetKind::None; }
};

// "toggle", "trigger", "step", "range"; "scene", "playlist", "pad" (empty for none).
QString kindName(CommandKind kind);
QString targetName(TargetKind target);

// The thirteen commands, in the order the settings offer them.
std::span<const CommandDef> commandTable();
// The table entry of a command name, or null.
const CommandDef* findCommand(QStringView command);

// The master volume's nudge step, as a fraction of full volume.
inline constexpr double kNudgeStep = 0.05;

// The key of a binding's command and arguments: the command, ":" and the id
// when `args` has a text `id`; else ":" and the delta, written as every JSON
// number of the desk is written, when `args` has a finite numeric `delta`;
// else the command alone.
QString commandKey(const Binding& binding);

// The reverse: a binding with `command` and `args` only, or nothing for a
// key that names no command, a target command without an id, or a step
// command whose step is not a finite, non-zero decimal number.
std::optional<Binding> parseCommandKey(QStringView key);
// The same for a JSON value as a remote sent it: anything but a text is nothing.
std::optional<Binding> parseCommandKey(const json::value& key);

// A binding's `id` argument when it is a text; empty otherwise.
QString argId(const Binding& binding);
// A numeric argument ("delta", "value"): nothing when missing, NaN when it is
// there but not a number, so callers can tell "none" from "bad".
std::optional<double> argNumber(const json::object& args, std::string_view name);

} // namespace vorn::control

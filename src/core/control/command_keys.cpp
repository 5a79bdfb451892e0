/*
 * Keeps the fixed list of commands and turns a binding into its text key and back. Parsing cuts
 * the key at the first colon, finds the definition by exact name and lets that definition decide
 * whether the rest is an id, a step or of no use; writing a key looks only at the arguments
 * present and does not consult the table. Steps are read by a strict decimal reader, so the same
 * text gives the same number on every system locale. Pointers into the table stay valid, because
 * it is built on first use and not changed afterwards.
 */
#include "control/command_keys.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vorn::control {

namespace {

// The vector is a function-local static, so the first caller builds it and findCommand can hand
// out pointers that live until the program ends. Adding to it after that first call could move the
// entries and break those pointers.
const std::vector<CommandDef>& table() {
    using enum CommandId;
    const auto def = [](CommandId id, const char16_t* command, const char16_t* label, CommandKind kind,
                        TargetKind target) {
        return CommandDef{id, QString::fromUtf16(command), QString::fromUtf16(label), kind, target};
    };
    static const std::vector<CommandDef> defs{
        def(SceneToggle, u"scene.toggle", u"Play or stop a scene", CommandKind::Toggle, TargetKind::Scene),
        def(ScenePlay, u"scene.play", u"Play a scene", CommandKind::Trigger, TargetKind::Scene),
        def(SceneStop, u"scene.stop", u"Stop a scene", CommandKind::Trigger, TargetKind::Scene),
        def(PlaylistToggle, u"playlist.toggle", u"Play or stop a playlist", CommandKind::Toggle, TargetKind::Playlist),
        def(PlaylistPlay, u"playlist.play", u"Play a playlist", CommandKind::Trigger, TargetKind::Playlist),
        def(PlaylistStop, u"playlist.stop", u"Stop a playlist", CommandKind::Trigger, TargetKind::Playlist),
        def(PlaylistSkip, u"playlist.skip", u"Next track of a playlist", CommandKind::Trigger, TargetKind::Playlist),
        def(PadFire, u"pad.fire", u"Fire a pad", CommandKind::Trigger, TargetKind::Pad),
        def(TransportPause, u"transport.pause", u"Pause or resume everything", CommandKind::Toggle, TargetKind::None),
        def(TransportStop, u"transport.stop", u"Stop everything", CommandKind::Trigger, TargetKind::None),
        def(MasterNudge, u"master.nudge", u"Master volume up or down", CommandKind::Step, TargetKind::None),
        def(MasterSet, u"master.set", u"Master volume", CommandKind::Range, TargetKind::None),
        def(BroadcastToggle, u"broadcast.toggle", u"Go on air, or off", CommandKind::Toggle, TargetKind::None),
    };
    return defs;
}

// A decimal number as a person or a JSON writer writes it: an optional sign,
// digits with an optional fraction, an optional exponent. No hex, no
// "Infinity", no "NaN". Nothing for anything else or for a number beyond
// the range of a double.
std::optional<double> readDecimal(QStringView text) {
    std::string ascii;
    ascii.reserve(std::size_t(text.size()));
    for (const QChar c : text) {
        // Has to come before the narrowing below: U+0131 cut down to one byte would be 0x31, the
        // digit "1", and a foreign letter would pass as a number.
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.push_back(char(c.unicode()));
    }
    std::size_t i = 0;
    // Moves i past a run of digits and returns how many there were, so zero means that no digit
    // stood there.
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9')
            ++i;
        return i - from;
    };
    bool negative = false;
    if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-'))
        negative = ascii[i++] == '-';
    const std::size_t mantissaAt = i;
    std::size_t count = digits();
    if (i < ascii.size() && ascii[i] == '.') {
        ++i;
        count += digits();
    }
    // The count covers both sides of the point, so "5." and ".5" pass while ".", "-" and an empty
    // text do not.
    if (count == 0)
        return std::nullopt;
    if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E')) {
        ++i;
        if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    // Whatever the grammar did not consume makes the text invalid: "0x10" stops at the "x", and "1
    // " at the space.
    if (i != ascii.size())
        return std::nullopt;
    // from_chars takes no leading "+" and reads a bare "." fraction as well.
    std::string body = ascii.substr(mantissaAt);
    // At least one digit was counted, so body has a first character here. ".5" goes on as "0.5".
    if (body.front() == '.')
        body.insert(body.begin(), '0');
    double value = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    // A number out of range, such as "1e999", is well formed but ends here with an error code.
    if (error != std::errc() || end != body.data() + body.size())
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

QString kindName(CommandKind kind) {
    switch (kind) {
    case CommandKind::Toggle: return QStringLiteral("toggle");
    case CommandKind::Trigger: return QStringLiteral("trigger");
    case CommandKind::Step: return QStringLiteral("step");
    case CommandKind::Range: return QStringLiteral("range");
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return {};
}

QString targetName(TargetKind target) {
    switch (target) {
    case TargetKind::None: return {};
    case TargetKind::Scene: return QStringLiteral("scene");
    case TargetKind::Playlist: return QStringLiteral("playlist");
    case TargetKind::Pad: return QStringLiteral("pad");
    }
    return {};
}

std::span<const CommandDef> commandTable() { return table(); }

// The comparison is exact, so "Scene.Toggle" finds nothing. The result points into the static
// table and may be kept, as the hub's plan does.
const CommandDef* findCommand(QStringView command) {
    for (const auto& def : table())
        if (def.command == command)
            return &def;
    return nullptr;
}

QString argId(const Binding& binding) {
    const auto* id = binding.args.if_contains("id");
    return id && id->is_string() ? toQString(id->get_string()) : QString();
}

// Whole numbers count too: a delta stored as the integer 1 comes back as 1.0.
std::optional<double> argNumber(const json::object& args, std::string_view name) {
    const auto* v = args.if_contains(json::string_view(name.data(), name.size()));
    if (!v)
        return std::nullopt;
    return v->is_number() ? v->to_number<double>() : std::numeric_limits<double>::quiet_NaN();
}

// A text id wins over a delta when both are present. A delta that is NaN or infinite is left out,
// so the key falls back to the bare command name.
QString commandKey(const Binding& binding) {
    if (const auto* id = binding.args.if_contains("id"); id && id->is_string())
        return binding.command + QLatin1Char(':') + toQString(id->get_string());
    if (const auto delta = argNumber(binding.args, "delta"); delta && std::isfinite(*delta))
        return binding.command + QLatin1Char(':') + QString::fromStdString(formatJsonNumber(*delta));
    return binding.command;
}

std::optional<Binding> parseCommandKey(QStringView key) {
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    // Only the first colon separates, so an id may hold colons itself: "scene.play:a:b" gives the
    // command "scene.play" and the id "a:b".
    const QStringView name = colon < 0 ? key : key.left(colon);
    const QStringView argument = colon < 0 ? QStringView() : key.mid(colon + 1);
    const CommandDef* def = findCommand(name);
    if (!def)
        return std::nullopt;
    Binding binding;
    binding.command = def->command;
    if (def->hasTarget()) {
        // The id is taken as it stands, without trimming. Whether a record with that id exists
        // shows only when the binding is run or displayed.
        if (argument.isEmpty())
            return std::nullopt;
        binding.args["id"] = toJsonString(argument.toString());
    } else if (def->kind == CommandKind::Step) {
        const QStringView text = argument.trimmed();
        // A missing step is read as 0 and then refused by the zero test, so "master.nudge" and
        // "master.nudge:0" both give nothing, while "master.nudge: -0.05" gives -0.05.
        const auto delta = text.isEmpty() ? std::optional<double>(0.0) : readDecimal(text);
        if (!delta || !std::isfinite(*delta) || *delta == 0)
            return std::nullopt;
        binding.args["delta"] = *delta;
    }
    // For the remaining commands an argument is dropped without an error: "transport.stop:x"
    // parses as "transport.stop", and "master.set:0.5" gives a binding without a level.
    return binding;
}

std::optional<Binding> parseCommandKey(const json::value& key) {
    if (!key.is_string())
        return std::nullopt;
    return parseCommandKey(toQString(key.get_string()));
}

} // namespace vorn::control

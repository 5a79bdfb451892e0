/*
 * Turns the bytes of a library file into a document in four steps: parse, validate, normalise,
 * build. Validation looks at the version and the top-level containers and gives the first reason
 * it finds for a refusal. Normalisation then edits the parsed JSON in place, filling in defaults
 * and rewriting older scenes. It has to follow validation, which establishes that the value is an
 * object. The functions share no state, and the file on disk is not touched.
 */
#include "library/library_loading.h"

#include "library/library_basics.h"

namespace vorn {

namespace {

// A value as JavaScript writes it into a template string.
QString scriptText(const json::value* v) {
    if (!v)
        return QStringLiteral("undefined");
    switch (v->kind()) {
    case json::kind::null: return QStringLiteral("null");
    case json::kind::bool_: return v->get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case json::kind::int64: return QString::number(v->get_int64());
    case json::kind::uint64: return QString::number(v->get_uint64());
    case json::kind::double_: return QString::fromStdString(formatJsonNumber(v->get_double()));
    case json::kind::string: return toQString(v->get_string());
    case json::kind::object: return QStringLiteral("[object Object]");
    case json::kind::array: {
        QStringList parts;
        for (const auto& item : v->get_array())
            parts << (item.is_null() ? QString() : scriptText(&item));
        return parts.join(QLatin1Char(','));
    }
    }
    return {};
}

// Compares as a number, so 1 and 1.0 both pass, while the text "1", true and an absent field do
// not.
bool isOne(const json::value* v) {
    return v && v->is_number() && v->to_number<double>() == 1.0;
}

json::value newIdValue() { return json::value(toJsonString(newId())); }

// Having a "lanes" field at all marks a scene as current and leaves it alone. Otherwise each
// channel becomes one lane with one clip starting at 0: {id: "a", playlistId: "p", volume: 0.5}
// turns into lane "a" with volume 0.5, loop true and a playlist clip with refId "p". A scene
// without a channels array gets an empty list of lanes.
void normalizeScene(json::object& scene) {
    if (scene.contains("lanes"))
        return;
    json::array lanes;
    if (const auto* channels = scene.if_contains("channels"); channels && channels->is_array()) {
        for (const auto& ch : channels->get_array()) {
            // Stands in for a channel that is not an object, which then becomes a lane made of
            // defaults alone. It is declared outside the conditional because c is a reference and
            // needs it to stay alive.
            const json::object empty;
            const json::object& c = ch.is_object() ? ch.get_object() : empty;
            const auto* kind = c.if_contains("kind");
            // An absent, null, empty or false kind counts as none given. Such a channel is taken
            // as a playlist and its reference read from "playlistId"; with a kind, the reference
            // is in "refId".
            const bool hasKind = kind && !kind->is_null() && !(kind->is_string() && kind->get_string().empty())
                && !(kind->is_bool() && !kind->get_bool());
            json::object clip;
            clip["id"] = newIdValue();
            clip["kind"] = hasKind ? *kind : json::value("playlist");
            if (const auto* ref = c.if_contains(hasKind ? "refId" : "playlistId"))
                clip["refId"] = *ref;
            clip["at"] = 0;
            json::object lane;
            const auto* id = c.if_contains("id");
            lane["id"] = id && !id->is_null() ? *id : newIdValue();
            lane["name"] = "";
            const auto* volume = c.if_contains("volume");
            // Only an absent or null value takes the default, so a volume of 0 and, below, a loop
            // of false are kept.
            lane["volume"] = volume && !volume->is_null() ? *volume : json::value(0.8);
            const auto* loop = c.if_contains("loop");
            lane["loop"] = loop && !loop->is_null() ? *loop : json::value(true);
            lane["clips"] = json::array{std::move(clip)};
            lanes.push_back(std::move(lane));
        }
    }
    // Done after the loop, since channels points into the scene and erasing the field ends its
    // life.
    if (const auto it = scene.find("channels"); it != scene.end())
        scene.stable_erase(it); // keeps the order of the other fields
    // Null means automatic length; it also overwrites a length the older scene may have had.
    scene["lengthS"] = nullptr;
    scene["lanes"] = std::move(lanes);
}

} // namespace

// Checks the outer shape only. The elements inside the arrays are not looked at, which is why
// normalizeLibrary tests each one for being an object before changing it.
std::optional<QString> validateLibrary(const json::value& value) {
    if (!value.is_object())
        return QStringLiteral("not an object");
    const auto& o = value.get_object();
    if (const auto* version = o.if_contains("version"); !isOne(version))
        return QStringLiteral("version %1 is not 1").arg(scriptText(version));
    for (const char* field : {"roots", "playlists", "scenes", "board"}) {
        const auto* v = o.if_contains(field);
        if (!v || !v->is_array())
            return QStringLiteral("%1 is missing").arg(QLatin1String(field));
    }
    const auto* tracks = o.if_contains("tracks");
    if (!tracks || !tracks->is_object())
        return QStringLiteral("tracks is missing");
    return std::nullopt;
}

void normalizeLibrary(json::object& doc) {
    // operator[] adds an absent field as null, which the array test then turns into an empty list.
    // Such an insertion can move the object's fields, so each of these references is finished with
    // before the next field is looked up.
    auto& categories = doc["categories"];
    if (!categories.is_array())
        categories = json::array();
    for (auto& c : categories.get_array()) {
        if (!c.is_object())
            continue;
        auto& cat = c.get_object();
        // A colour that is not a non-empty text reads as missing.
        const auto* color = cat.if_contains("color");
        if (!color || !color->is_string() || color->get_string().empty()) {
            const auto* name = cat.if_contains("name");
            // The colour is derived from the name, and a name that is absent or not text counts as
            // empty.
            cat["color"] = toJsonString(nameColour(name && name->is_string() ? toQString(name->get_string()) : QString()));
        }
    }

    auto& board = doc["board"];
    if (!board.is_array())
        board = json::array();
    for (auto& p : board.get_array()) {
        if (!p.is_object())
            continue;
        auto& pad = p.get_object();
        const auto* mode = pad.if_contains("mode");
        // A mode that is absent, not text or not recognised by padModeFromText becomes "overlap"
        // below.
        const bool known = mode && mode->is_string() && padModeFromText(toQString(mode->get_string()));
        if (!known)
            pad["mode"] = "overlap";
    }

    auto& surfaces = doc["surfaces"];
    if (!surfaces.is_array())
        surfaces = json::array();
    for (auto& s : surfaces.get_array()) {
        if (!s.is_object())
            continue;
        auto& surface = s.get_object();
        // Only an absent port is filled in; a value that is there stays, whatever its type.
        if (!surface.contains("port"))
            surface["port"] = nullptr;
        if (const auto* b = surface.if_contains("bindings"); !b || !b->is_array())
            surface["bindings"] = json::array();
    }

    auto& scenes = doc["scenes"];
    if (!scenes.is_array())
        scenes = json::array();
    for (auto& s : scenes.get_array())
        if (s.is_object())
            normalizeScene(s.get_object());
}

std::variant<Doc, ParseFailure> parseLibrary(const QByteArray& bytes) {
    std::string why;
    // The parsed value is only a step on the way to the document: take its
    // memory from one arena and drop it whole.
    json::monotonic_resource arena;
    auto value = parseJson(bytes, &why, &arena);
    if (!value)
        return ParseFailure{true, QString::fromStdString(why)};
    // The false flag tells the caller that the text was JSON but not a library, which
    // readLibraryCopy words differently.
    if (const auto reason = validateLibrary(*value))
        return ParseFailure{false, *reason};
    normalizeLibrary(value->get_object());
    return documentFromJson(value->get_object());
}

} // namespace vorn

/*
 * Turns one client text into a RemoteReply, by parsing it, reading its "type" and branching on
 * that. A reply carries either one message to send back or, for "run", a binding that the caller
 * has to run, since nothing is executed here. Each failure path ends in errorReply, so a text that
 * cannot be used still gets an answer.
 */
#include "control/remote_protocol.h"

#include "control/command_keys.h"
#include "control/remote_messages.h"

namespace vorn::control {

namespace {

RemoteReply errorReply(const QString& message) {
    RemoteReply r;
    r.replies.push_back(errorMessage(message));
    return r;
}

// The key as the client sent it: a text as it stands, anything else as its
// JSON, and "undefined" when there was none.
QString keyAsSent(const json::value* key) {
    if (!key)
        return QStringLiteral("undefined");
    if (const auto* s = key->if_string())
        return QString::fromUtf8(s->data(), qsizetype(s->size()));
    return QString::fromStdString(compactJson(*key));
}

} // namespace

RemoteReply handleRemoteText(const QString& text, const LibraryDocument& lib, const PlayerState& state,
                             const AirHandle* air, const QString& version) {
    const auto parsed = parseJson(text.toUtf8());
    if (!parsed)
        return errorReply(QStringLiteral("not JSON"));
    const json::object* message = parsed->if_object();
    // JSON that is not an object, such as [1], has no type to look up and ends in the same "no
    // type" error as {"type":5}. Past this check message is not null, which the "run" branch
    // relies on.
    const json::value* type = message ? message->if_contains("type") : nullptr;
    if (!type || !type->is_string())
        return errorReply(QStringLiteral("no type"));
    const json::string& kind = type->get_string();

    if (kind == "hello") {
        json::object hello;
        hello["type"] = "hello";
        hello["app"] = "vorn";
        hello["version"] = json::string(version.toStdString());
        hello["protocol"] = kRemoteProtocol;
        RemoteReply r;
        r.replies.push_back(std::move(hello));
        return r;
    }
    if (kind == "catalogue") {
        RemoteReply r;
        r.replies.push_back(catalogueMessage(catalogueWithState(lib, state, air)));
        return r;
    }
    if (kind == "run") {
        const json::value* key = message->if_contains("key");
        // A missing key and one that does not parse share the error below: {"type":"run"} gives
        // "no such command: undefined".
        auto binding = key ? parseCommandKey(*key) : std::nullopt;
        if (!binding)
            return errorReply(QStringLiteral("no such command: ") + keyAsSent(key));
        RemoteReply r;
        r.run = std::move(binding);
        // A value that is not a number is ignored, and the command is still handed back without
        // one.
        if (const json::value* value = message->if_contains("value"); value && value->is_number())
            r.value = value->to_number<double>();
        return r;
    }
    return errorReply(QStringLiteral("unknown type: ") + QString::fromUtf8(kind.data(), qsizetype(kind.size())));
}

} // namespace vorn::control

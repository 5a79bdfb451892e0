/*
 * Feeds texts straight into handleRemoteText, with no hub or link, and checks the returned
 * RemoteReply: messages to send back, or a command to run with an optional value. A table fixes
 * the exact answer to well-formed and malformed requests, a second test compares the catalogue
 * reply with one built directly from the same library and state, and a third holds a large set of
 * broken texts to general rules instead of exact answers. Nothing is executed here; a command is
 * only handed back.
 */
#include "control/remote_protocol.h"
#include "control/remote_messages.h"

#include "core/library/fixture.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::control;

namespace {

// The ids matter to the tests below: "scene.toggle:s1" has to name a scene in this library, and
// the catalogue's first item is that scene.
Doc library() {
    return test::docFromText(R"({"version":1,"roots":[],"tracks":{},
      "playlists":[{"id":"p1","name":"Tavern","icon":{"color":"#60a5fa"},"trackIds":[],"loop":true}],
      "scenes":[{"id":"s1","name":"Forest","icon":{"color":"#97b352"},"lengthS":null,"lanes":[]}],
      "board":[],"surfaces":[]})");
}

QStringList texts(const RemoteReply& reply) {
    QStringList out;
    for (const auto& r : reply.replies)
        out << QString::fromUtf8(messageText(r));
    return out;
}

// Expected errors go through the same errorMessage and messageText as the real ones, so the table
// fixes the wording and leaves JSON quoting and field order to that code.
QString error(const char* message) {
    return QString::fromUtf8(messageText(errorMessage(QString::fromUtf8(message))));
}

} // namespace

TEST(RemoteProtocol, EveryMessageGetsItsReplyOrItsCommand) {
    const Doc lib = library();
    const PlayerState state;
    const QString version = QStringLiteral("0.3.7");
    // A key that is not a text is quoted in the error as JSON, a missing one as "undefined". 1e400
    // is too large for a double and is quoted as null, just like a real null key.
    const struct {
        const char* text;
        QStringList replies;
        const char* run;  // the command key handed back to run, or none
        // A value counts only when it is a JSON number: 0.4 is passed on, while the text "0.4"
        // leaves it empty and the command is still handed back. The argument in the key and the
        // value stay apart, as in "master.nudge:0.05" with 2.
        std::optional<double> value;
    } cases[] = {
        {"hello", {error("not JSON")}, nullptr, {}},
        {"{\"type\":", {error("not JSON")}, nullptr, {}},
        {"null", {error("no type")}, nullptr, {}},
        {"5", {error("no type")}, nullptr, {}},
        {"[]", {error("no type")}, nullptr, {}},
        {"{\"type\":5}", {error("no type")}, nullptr, {}},
        {"{}", {error("no type")}, nullptr, {}},
        {"{\"type\":\"hello\",\"extra\":[1]}", {QStringLiteral(R"({"type":"hello","app":"vorn","version":"0.3.7","protocol":1})")}, nullptr, {}},
        {"{\"type\":\"ping\"}", {error("unknown type: ping")}, nullptr, {}},
        {"{\"type\":\"run\"}", {error("no such command: undefined")}, nullptr, {}},
        {"{\"type\":\"run\",\"key\":\"scene.toggle\"}", {error("no such command: scene.toggle")}, nullptr, {}},
        {"{\"type\":\"run\",\"key\":\"nope:1\"}", {error("no such command: nope:1")}, nullptr, {}},
        {"{\"type\":\"run\",\"key\":5}", {error("no such command: 5")}, nullptr, {}},
        {"{\"type\":\"run\",\"key\":1e400}", {error("no such command: null")}, nullptr, {}},
        {"{\"type\":\"run\",\"key\":true}", {error("no such command: true")}, nullptr, {}},
        {"{\"type\":\"run\",\"key\":null}", {error("no such command: null")}, nullptr, {}},
        {"{\"type\":\"run\",\"key\":{\"a\":[1,\"b\"]}}", {QString::fromUtf8(messageText(errorMessage(QStringLiteral(R"(no such command: {"a":[1,"b"]})"))))}, nullptr, {}},
        {"{\"type\":\"run\",\"key\":\"scene.toggle:s1\"}", {}, "scene.toggle:s1", {}},
        {"{\"type\":\"run\",\"key\":\"master.set\",\"value\":0.4}", {}, "master.set", 0.4},
        {"{\"type\":\"run\",\"key\":\"master.set\",\"value\":\"0.4\"}", {}, "master.set", {}},
        {"{\"type\":\"run\",\"key\":\"master.nudge:0.05\",\"value\":2}", {}, "master.nudge:0.05", 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const RemoteReply reply = handleRemoteText(QString::fromUtf8(c.text), *lib, state, nullptr, version);
        EXPECT_EQ(texts(reply), c.replies);
        // Has to be an ASSERT: the next step dereferences the command, which must not happen when
        // none was returned.
        ASSERT_EQ(reply.run.has_value(), c.run != nullptr);
        if (c.run) {
            EXPECT_EQ(commandKey(*reply.run), QString::fromUtf8(c.run));
        }
        // Compares optionals, so a missing value is told apart from a value of 0.
        EXPECT_EQ(reply.value, c.value);
    }
}

TEST(RemoteProtocol, TheCatalogueIsTheOneABroadcastCarries) {
    const Doc lib = library();
    PlayerState state;
    state.master = 0.6;
    // The same handle goes to the request and to the directly built catalogue. Its presence is
    // what makes "broadcast.toggle" active below; the table test passes null instead.
    AirHandle air{QStringLiteral("live"), [] {}};
    const RemoteReply reply =
        handleRemoteText(QStringLiteral(R"({"type":"catalogue"})"), *lib, state, &air, QStringLiteral("0.3.7"));
    ASSERT_EQ(reply.replies.size(), 1u);
    // Compares the serialised texts, so key order and number format have to agree as well as the
    // content.
    EXPECT_EQ(messageText(reply.replies.front()), messageText(catalogueMessage(catalogueWithState(*lib, state, &air))));
    const QString text = QString::fromUtf8(messageText(reply.replies.front()));
    EXPECT_TRUE(text.startsWith(QStringLiteral(R"({"type":"catalogue","items":[{"key":"scene.toggle:s1",)")));
    EXPECT_TRUE(text.contains(QStringLiteral(R"({"key":"broadcast.toggle","command":"broadcast.toggle","args":{},"label":"On air","group":"Transport","icon":null,"active":true,"value":null})")));
    EXPECT_FALSE(reply.run);
}

TEST(RemoteProtocol, HostileTextsGetOneAnswerEachAndNeverMore) {
    // Truncations, deep nesting, huge numbers, wrong types in every field and
    // long keys, from a fixed seed: each text gets at most one reply, which
    // is JSON with a type, and a run only for a key that reads.
    const Doc lib = library();
    const PlayerState state;
    const QStringList seeds{
        QStringLiteral(R"({"type":"hello"})"),
        QStringLiteral(R"({"type":"catalogue"})"),
        QStringLiteral(R"({"type":"run","key":"scene.toggle:s1","value":0.5})"),
        QStringLiteral(R"({"type":"run","key":"master.nudge:-0.05"})"),
    };
    QStringList texts;
    // The cut runs from 0 up to and including the full size, so the empty text and the whole
    // message are both tried.
    for (const QString& s : seeds)
        for (qsizetype cut = 0; cut <= s.size(); ++cut)
            texts << s.left(cut);
    // 100000 open brackets would exhaust the stack of a parser that recursed without a limit. The
    // nesting is tried as the whole text and again inside a key.
    const QString deep = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    texts << deep << QStringLiteral("{\"type\":\"run\",\"key\":") + deep + QLatin1Char('}');
    // The field is appended to a complete message, so "type" and "key" occur twice in the object,
    // for example a type of "run" followed by a type of null. Only "value" is new.
    for (const char* value : {"1e400", "-1e400", "1e-400", "123456789012345678901234567890", "null", "[]", "{}", "\"x\"",
                              "true", "-0"})
        for (const char* field : {"type", "key", "value"})
            texts << QStringLiteral(R"({"type":"run","key":"master.set","%1":%2})")
                         .arg(QLatin1String(field), QLatin1String(value));
    texts << QStringLiteral(R"({"type":"run","key":"scene.toggle:%1"})").arg(QString(60000, QLatin1Char('k')))
          << QStringLiteral(R"({"type":"%1"})").arg(QString(60000, QLatin1Char('t')))
          << QStringLiteral("{\"type\":\"run\",\"key\":\"\xc3\xa9\\u0000\"}");
    std::uint32_t seed = 12345;
    // Unsigned arithmetic wraps by definition, so each platform draws the same sequence. The first
    // draw is 12345 * 1664525 + 1013904223 modulo 2^32, which is 87628868; modulo the four seeds
    // that is 0, the hello text.
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 2000; ++i) {
        QString t = seeds[qsizetype(next() % std::uint32_t(seeds.size()))];
        // Overwrites three characters with ones below 128 and keeps the length. Positions may
        // repeat. The seeds are never empty, so the modulo has no zero divisor. Since C++17 the
        // right side is evaluated first, so the character is drawn before its position.
        for (int k = 0; k < 3; ++k)
            t[qsizetype(next() % std::uint32_t(t.size()))] = QChar(char16_t(next() % 128));
        texts << t;
    }
    for (const QString& text : texts) {
        const RemoteReply reply = handleRemoteText(text, *lib, state, nullptr, QStringLiteral("0.3.7"));
        // Only the first 80 characters go into a failure message, as some texts are over 100000
        // long.
        ASSERT_LE(reply.replies.size(), 1u) << text.left(80).toStdString();
        // A text may give a reply or a command but not both; neither is allowed here.
        EXPECT_FALSE(reply.run && !reply.replies.empty()) << text.left(80).toStdString();
        for (const auto& r : reply.replies) {
            const auto again = parseJson(messageText(r));
            ASSERT_TRUE(again && again->is_object() && again->as_object().contains("type")) << text.left(80).toStdString();
        }
        if (reply.run) {
            // Writes the command as a key and reads it back, so whatever is accepted from a broken
            // text must still have a readable key.
            EXPECT_TRUE(parseCommandKey(commandKey(*reply.run))) << text.left(80).toStdString();
        }
    }
}

/*
 * Checks how a typed relay address turns into publish, listen and front page URLs, and how text is
 * cleaned or read on its way over the wire. An address is parsed once, and the URLs are then
 * derived from the parsed value. Outgoing names and icons are reduced to what may be sent before
 * they are serialized. Incoming messages come back as a kind with its fields, or as nothing when
 * they are refused. The tests share no state, so their order does not matter.
 */
#include "broadcast/relay_address.h"
#include "wire/relay_wire.h"

#include <gtest/gtest.h>

using namespace vorn;
namespace json = boost::json;

namespace {

TEST(RelayAddress, Table) {
    struct Case {
        const char* text;
        // The reason in error is compared only when this text is empty; accepted rows leave it at
        // its default.
        const char* publish; // empty: refused
        const char* listen;  // for the room "the tavern"
        const char* error = "";
    };
    const Case cases[] = {
        {"localhost:8800", "ws://localhost:8800/publish", "http://localhost:8800/r/the%20tavern"},
        {" relay.example.org ", "wss://relay.example.org/publish", "https://relay.example.org/r/the%20tavern"},
        {"relay.example.org/some/path?q=1#x", "wss://relay.example.org/publish", "https://relay.example.org/r/the%20tavern"},
        {"http://127.0.0.1:9000", "ws://127.0.0.1:9000/publish", "http://127.0.0.1:9000/r/the%20tavern"},
        {"127.5.6.7", "ws://127.5.6.7/publish", "http://127.5.6.7/r/the%20tavern"},
        {"[::1]:8800", "ws://[::1]:8800/publish", "http://[::1]:8800/r/the%20tavern"},
        {"HTTPS://Relay.Example.org:8443", "wss://relay.example.org:8443/publish",
         "https://relay.example.org:8443/r/the%20tavern"},
        {"wss://relay.example.org", "wss://relay.example.org/publish", "https://relay.example.org/r/the%20tavern"},
        {"", "", "", kNotAnAddress},
        {"   ", "", "", kNotAnAddress},
        {"ftp://x", "", "", kNotAnAddress},
        {"https://u:p@x", "", "", kNotAnAddress},
        {"https://x:99999", "", "", kNotAnAddress},
        {"https://x:0", "", "", kNotAnAddress},
        {"https://", "", "", kNotAnAddress},
        {"http://192.168.1.5", "", "", kPlainOffLoopback},
        {"ws://relay.example.org", "", "", kPlainOffLoopback},
        {"http://localhost.example.org", "", "", kPlainOffLoopback},
    };
    for (const Case& c : cases) {
        QString why;
        const auto a = RelayAddress::parse(QString::fromUtf8(c.text), &why);
        // An empty publish text marks a refused row; the continue keeps the dereferences below
        // away from an empty result.
        if (!*c.publish) {
            EXPECT_FALSE(a) << c.text;
            EXPECT_EQ(why, QString::fromUtf8(c.error)) << c.text;
            continue;
        }
        // An ASSERT, because the next lines dereference the address.
        ASSERT_TRUE(a) << c.text << ": " << qPrintable(why);
        EXPECT_EQ(a->publishUrl().toString(QUrl::FullyEncoded), QString::fromUtf8(c.publish)) << c.text;
        EXPECT_EQ(a->listenUrl(QStringLiteral("the tavern")).toString(QUrl::FullyEncoded), QString::fromUtf8(c.listen))
            << c.text;
    }
    // A room name stays one segment of the page's address.
    const auto a = RelayAddress::parse(QStringLiteral("localhost:8800"));
    // The slash, question mark and hash are percent-encoded while the dots stay, so the name can
    // neither climb out of /r/ nor start a query or fragment.
    EXPECT_EQ(a->listenUrl(QStringLiteral("../x?y#z")).toString(QUrl::FullyEncoded),
              QStringLiteral("http://localhost:8800/r/..%2Fx%3Fy%23z"));
    EXPECT_EQ(a->frontPage().toString(), QStringLiteral("http://localhost:8800/"));
    EXPECT_EQ(a->hostText(), QStringLiteral("localhost:8800"));
}

TEST(RelayAddress, TheKeyIsPercentEncodedForTheHeader) {
    // The characters left alone are those that JavaScript's encodeURIComponent leaves alone.
    // Others are encoded byte by byte from UTF-8, so ü becomes %C3%BC.
    EXPECT_EQ(bearerOf(QStringLiteral("a b&c=d")), QByteArray("Bearer a%20b%26c%3Dd"));
    EXPECT_EQ(bearerOf(QStringLiteral("Az09-_.!~*'()")), QByteArray("Bearer Az09-_.!~*'()"));
    EXPECT_EQ(bearerOf(QStringLiteral("schlüssel")), QByteArray("Bearer schl%C3%BCssel"));
}

TEST(RelayWire, TextsLoseControlCharactersAndAreCutWhole) {
    // The literals are split because a hex escape takes as many hex digits as follow: "\x01b"
    // would be one escape. The bytes C2 85 are the control character U+0085 and go as a pair.
    EXPECT_EQ(wire::cleanText("a\x01" "b\x7f" "c\xc2\x85" "d\n", 100), "abcd");
    // The limit counts characters, not bytes: two characters here are three bytes.
    EXPECT_EQ(wire::cleanText("h\xc3\xa9llo", 2), "h\xc3\xa9");
    EXPECT_EQ(wire::cleanText("ok\xff\xfe", 10), "ok");
    EXPECT_EQ(wire::cleanText("\xe2\x82", 10), ""); // cut inside a character
}

TEST(RelayWire, IconsThatMayLeaveTheDesk) {
    const std::string png = "data:image/png;base64,iVBORw0KGgo=";
    struct Case {
        json::value icon;
        const char* out;
    };
    // A valid colour wins and the picture beside it is dropped. Pictures pass only as base64 data
    // in an accepted image type, so a web address, which would make listeners' browsers call
    // another server, becomes null. With its prefix the long row exceeds kMaxImageBytes.
    const Case cases[] = {
        {json::object{{"color", "#60a5fa"}}, R"({"color":"#60a5fa"})"},
        {json::object{{"color", "#60A5FA"}, {"image", png}}, R"({"color":"#60A5FA"})"},
        {json::object{{"image", png}}, R"({"image":"data:image/png;base64,iVBORw0KGgo="})"},
        {json::object{{"color", "red"}}, "null"},
        {json::object{{"color", "#60a5fa; background:url(x)"}}, "null"},
        {json::object{{"image", "https://tracker.example.org/pixel.png"}}, "null"},
        {json::object{{"image", "data:image/svg+xml;base64,PHN2Zz4="}}, "null"},
        {json::object{{"image", "data:image/png;base64,not base64!"}}, "null"},
        {json::object{{"image", "data:image/png;base64," + std::string(wire::kMaxImageBytes, 'A')}}, "null"},
        {json::object{{"color", 3}}, "null"},
        {json::value("#60a5fa"), "null"},
        {nullptr, "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::serialize(wire::cleanIcon(c.icon)), c.out) << json::serialize(c.icon);
}

TEST(RelayWire, NowListsKeepNamesAndIconsOnly) {
    // With its 22-character prefix a picture takes 61462 bytes: four make 245848, under the 262144
    // of 256 KiB, and a fifth would go over.
    const std::string big = "data:image/png;base64," + std::string(60 * 1024, 'A');
    std::vector<wire::NowItem> items;
    for (int i = 0; i < 6; ++i)
        items.push_back({"Pad " + std::to_string(i), json::object{{"image", big}, {"path", "/home/gm/x.png"}}});
    // This item has a colour and no picture, so it stays in the list after the picture budget is
    // spent.
    items.push_back({std::string(300, 'n') + "\x1b[31m", json::object{{"color", "#000000"}}});
    const auto out = wire::cleanNowItems(items);
    ASSERT_EQ(out.size(), 7u);
    // Four pictures fit in 256 KiB; the last ones go first.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[std::size_t(i)].as_object().at("icon").is_null(), i >= 4) << i;
    // Counting members proves that the path did not go out: the item holds just name and icon, and
    // the icon just its image.
    EXPECT_EQ(out[0].as_object().size(), 2u);
    EXPECT_EQ(out[0].as_object().at("icon").as_object().size(), 1u);
    EXPECT_EQ(out[6].as_object().at("name").as_string().size(), wire::kMaxNameChars);
    EXPECT_EQ(wire::nowMessage({{"Tavern", nullptr}}), R"({"type":"now","items":[{"name":"Tavern","icon":null}]})");
}

TEST(RelayWire, WhatTheDeskReadsOfTheRelay) {
    using Kind = wire::RelayMessage::Kind;
    const auto hello = wire::parseRelayMessage(R"({"type":"hello","room":"tavern","listeners":2})");
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->kind, Kind::Hello);
    EXPECT_EQ(hello->room, "tavern");
    EXPECT_EQ(hello->listeners, 2);
    // In a hello a missing or non-numeric count reads as 0, and a room that is not a string is
    // left empty; the message itself still stands.
    EXPECT_EQ(wire::parseRelayMessage(R"({"type":"hello","room":"x"})")->listeners, 0);
    EXPECT_EQ(wire::parseRelayMessage(R"({"type":"hello","room":"x","listeners":"3"})")->listeners, 0);
    EXPECT_FALSE(wire::parseRelayMessage(R"({"type":"hello","room":7})")->room);
    EXPECT_EQ(wire::parseRelayMessage(R"({"type":"listeners","n":3.0})")->listeners, 3);
    EXPECT_EQ(wire::parseRelayMessage(R"({"type":"listeners","n":1000000})")->listeners, 1000000);
    // A listeners message has nothing but its count, so a bad count refuses it whole. 3.0 passes
    // as a whole number, 2.5 does not, and 1e9 is too large where 1000000 is accepted.
    for (const char* ignored : {R"({"type":"listeners","n":-1})", R"({"type":"listeners","n":1e9})",
                                R"({"type":"listeners","n":2.5})", R"({"type":"listeners","n":"3"})",
                                R"({"type":"listeners"})", R"({"type":"nope"})", R"({"type":3})", "[]", "junk",
                                "", "\x00\x01"})
        EXPECT_FALSE(wire::parseRelayMessage(ignored)) << ignored;
    EXPECT_FALSE(wire::parseRelayMessage(std::string(wire::kMaxMessageBytes + 1, ' ')));
    EXPECT_EQ(wire::parseRelayMessage(R"({"type":"replaced"})")->kind, Kind::Replaced);
    const auto error = wire::parseRelayMessage(
        R"({"type":"error","message":")" + std::string(300, 'e') + R"(\u0000<b>"})");
    EXPECT_EQ(error->kind, Kind::Error);
    EXPECT_EQ(error->message, std::string(wire::kMaxErrorChars, 'e'));
}

} // namespace

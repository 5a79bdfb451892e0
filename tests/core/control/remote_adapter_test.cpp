#include "control/control_hub.h"
#include "control/remote_adapter.h"
#include "control/remote_bridge.h"

#include "core/library/fixture.h"
#include "support/event_loop.h"
#include "support/fake_player.h"

#include <gtest/gtest.h>

#include <QCoroTask>

using namespace vorn;
using namespace vorn::control;

namespace {

// The host's link as the desk sees it: what was sent, and the port it tells.
struct FakeLink {
    HostCommandLayer commands;
    HostEvents events;
    QStringList sent; // "all: text" or "3: text"
    std::optional<int> port = 8787;

    // Both handlers capture this, so a FakeLink has to stay where it was built: a copy or a move
    // would carry handlers that still write to the old object.
    FakeLink() {
        commands.registerCommand("remote_send", [this](const json::object& args) {
            const auto& client = args.at("client");
            const auto& text = args.at("text").as_string();
            // A null client means a broadcast and is logged as "all"; a number addresses one
            // client, so client 3 gives "3: " and then the text.
            sent << (client.is_null() ? QStringLiteral("all") : QString::number(client.to_number<std::uint64_t>()))
                        + QStringLiteral(": ") + QString::fromUtf8(text.data(), qsizetype(text.size()));
            return HostResult(nullptr);
        });
        commands.registerCommand("remote_info", [this](const json::object&) {
            // The port is read when the command is called, not when it is registered, so a test
            // can still clear it after construction.
            if (!port)
                return HostResult::failure(QStringLiteral("no free port from 8787 to 8796"));
            json::object o;
            o["port"] = *port;
            return HostResult(o);
        });
    }
    void message(std::uint64_t client, const char* text) {
        json::object o;
        o["client"] = client;
        o["text"] = text;
        events.emitEvent("remote:message", o);
    }
};

} // namespace

TEST(RemoteAdapter, MessagesAndCountsReachTheHubAndItsAnswersTheClients) {
    FakeLink link;
    RemoteBridge bridge(link.commands, link.events);
    test::FakeDesk desk;
    desk.lib = test::docFromText(R"({"version":1,"roots":[],"tracks":{},"playlists":[],
      "scenes":[{"id":"s1","name":"Forest","lanes":[]}],"board":[],"surfaces":[]})");
    HubAdapters adapters;
    adapters.remote = std::make_unique<RemoteAdapter>(bridge);
    const auto hub = createControlHub(desk.commands, std::move(adapters));
    QCoro::waitFor(hub->setLib(desk.lib));
    QCoro::waitFor(hub->start());
    EXPECT_EQ(hub->state().remote, RemoteInfo{8787});
    ASSERT_FALSE(link.sent.isEmpty()); // the catalogue went out as the hub started
    EXPECT_TRUE(link.sent.last().startsWith(QStringLiteral("all: {\"type\":\"catalogue\"")));

    link.events.emitEvent("remote:clients", 2);
    ASSERT_TRUE(test::runUntil([&] { return hub->state().clients == 2; }));

    // Drops the start-up broadcast, so that the sizes and indexes below count only the answers to
    // these messages.
    link.sent.clear();
    link.message(3, R"({"type":"hello"})");
    link.message(4, R"({"type":"run","key":"scene.toggle:s1"})");
    link.message(4, R"({"type":"run","key":"scene.toggle:gone"})");
    // Three messages give two texts: the run that succeeds is not answered, and shows only as the
    // player call checked below.
    ASSERT_TRUE(test::runUntil([&] { return link.sent.size() == 2; }));
    EXPECT_EQ(link.sent[0], QStringLiteral(R"(3: {"type":"hello","app":"vorn","version":")") + hub->version()
                                + QStringLiteral(R"(","protocol":1})"));
    // The key "scene.toggle:gone" is split into a command and its id argument before the lookup
    // fails. The quotes are escaped because that JSON sits inside the message string.
    EXPECT_EQ(link.sent[1],
              QStringLiteral(R"(4: {"type":"error","message":"nothing to run for {\"command\":\"scene.toggle\",\"args\":{\"id\":\"gone\"}}"})"));
    EXPECT_EQ(desk.player.takeCalls(), QStringList{QStringLiteral("playScene s1")});

    // A payload not of the link's shape is passed over.
    link.events.emitEvent("remote:message", json::value("hello"));
    // Gives a queued delivery its chance to arrive; without this the unchanged count would prove
    // nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(link.sent.size(), 2);

    QCoro::waitFor(hub->stop());
    link.message(3, R"({"type":"hello"})"); // closed: no longer listened to
    QCoreApplication::processEvents();
    EXPECT_EQ(link.sent.size(), 2);
}

TEST(RemoteAdapter, ALinkWithNoPortIsTheHubsProblem) {
    FakeLink link;
    link.port.reset();
    RemoteBridge bridge(link.commands, link.events);
    test::FakeDesk desk;
    desk.lib = test::docFromText(R"({"version":1,"roots":[],"tracks":{},"playlists":[],"scenes":[],"board":[],"surfaces":[]})");
    HubAdapters adapters;
    adapters.remote = std::make_unique<RemoteAdapter>(bridge);
    const auto hub = createControlHub(desk.commands, std::move(adapters));
    QCoro::waitFor(hub->setLib(desk.lib));
    QCoro::waitFor(hub->start());
    // A failing "remote_info" does not stop the hub from starting: the remote stays unset and the
    // link's own error text becomes the single problem, of kind "remote".
    EXPECT_EQ(hub->state().remote, std::nullopt);
    ASSERT_EQ(hub->state().problems.size(), 1u);
    EXPECT_EQ(hub->state().problems.front().kind, std::optional<QString>(QStringLiteral("remote")));
    EXPECT_EQ(hub->state().problems.front().message, QStringLiteral("no free port from 8787 to 8796"));
    QCoro::waitFor(hub->stop());
}

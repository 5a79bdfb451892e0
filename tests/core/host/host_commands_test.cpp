/*
 * Checks how named host commands are answered or refused, how events travel from any thread to
 * listeners on the receiving thread, and which addresses may be handed to the system to open. The
 * command tests fill a fresh layer first, since a call finds only what was registered on it. The
 * event test depends on a running event loop: emitting merely queues, and the handle returned by
 * listen() keeps a listener alive.
 */
#include "host/address_opener.h"
#include "host/host_commands.h"

#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QThread>

#include <thread>

using namespace vorn;

TEST(HostCommands, BuildInfoAnswersTheBuildRecordInOrder) {
    HostCommandLayer layer;
    registerHostCommands(layer);
    const HostResult r = layer.call("build_info");
    ASSERT_TRUE(r.ok());
    // Comparing the compact text rather than parsed values makes the key order part of the check.
    EXPECT_EQ(compactJson(r.value()), R"({"version":"0.3.7","build":"80","hash":"17db1e8"})");
}

TEST(HostCommands, AllSevenAreRegisteredAndOthersRefused) {
    HostCommandLayer layer;
    registerHostCommands(layer);
    for (const auto& name : deskAllowedCommands())
        EXPECT_TRUE(layer.isRegistered(name)) << name;
    EXPECT_EQ(deskAllowedCommands().size(), 7u);

    // Not built yet: a failure with a message, never a crash.
    const HostResult midi = layer.call("midi_ports");
    EXPECT_FALSE(midi.ok());
    EXPECT_FALSE(midi.error().isEmpty());

    const HostResult unknown = layer.call("format_disk");
    EXPECT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error(), QStringLiteral("Command format_disk not found"));

    // Registered but outside the desk's permission set.
    layer.registerCommand("shell_run", [](const json::object&) { return HostResult(json::value(true)); });
    // A command has to pass two gates, being registered and being in the allowed list, and each
    // refusal has its own message.
    const HostResult refused = layer.call("shell_run");
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), QStringLiteral("Command shell_run not allowed"));
}

TEST(HostEvents, DeliveredOnTheGuiThreadInListeningOrder) {
    HostEvents events;
    std::vector<std::string> seen;
    bool offThread = false;
    auto a = events.listen("midi:message", [&](const json::value& p) {
        offThread |= QThread::currentThread() != events.thread();
        seen.push_back("a" + compactJson(p));
    });
    auto b = events.listen("midi:message", [&](const json::value&) { seen.push_back("b"); });
    auto other = events.listen("remote:clients", [&](const json::value&) { seen.push_back("other"); });

    std::thread driver([&] { events.emitEvent("midi:message", json::object{{"port", "pads"}}); });
    // Joining first means emitEvent() has returned, so an empty list proves that delivery waits
    // for the loop.
    driver.join();
    EXPECT_TRUE(seen.empty()); // never called on the emitting thread
    ASSERT_TRUE(test::runUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{R"(a{"port":"pads"})", "b"}));
    EXPECT_FALSE(offThread);

    b.reset(); // stopped listening
    events.emitEvent("midi:message", json::value(1));
    ASSERT_TRUE(test::runUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen.back(), "a1");

    // A handle that outlives the events ends quietly.
    Subscription late;
    {
        HostEvents shortLived;
        late = shortLived.listen("midi:message", [](const json::value&) {});
    }
    late.reset();
}

TEST(AddressOpener, OpensOnlyWebMailAndTelephoneAddresses) {
    std::vector<QUrl> launched;
    // The launcher reports success whatever it gets, so a failed open() can come only from the
    // opener's own check.
    AddressOpener opener([&](const QUrl& u) {
        launched.push_back(u);
        return true;
    });
    const std::pair<const char*, bool> cases[] = {
        {"https://relay.example/r/room", true},
        {"http://127.0.0.1:8080/", true},
        {"HTTPS://Example.org", true},
        {"mailto:gm@example.org", true},
        {"tel:+4930123456", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/", false},
        {"C:\\Windows\\system32\\calc.exe", false},
        {"/usr/bin/xterm", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& [address, allowed] : cases) {
        const auto before = launched.size();
        EXPECT_EQ(opener.open(QString::fromLatin1(address)).ok(), allowed) << address;
        // Counting launches shows that a refused address never reaches the launcher and an allowed
        // one reaches it once.
        EXPECT_EQ(launched.size() - before, allowed ? 1u : 0u) << address;
    }
}

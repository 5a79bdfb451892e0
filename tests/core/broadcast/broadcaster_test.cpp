/*
 * Runs a Broadcaster against a relay inside the test process and checks what the relay receives,
 * which states the desk shows, and when a lost connection is tried again. Two clocks are at work:
 * advance() moves the virtual timers and the audio together, while waitFor(), settle() and
 * test::runUntil() let real socket events through. A test of a time limit therefore moves virtual
 * time and then gives the sockets real time before it looks. Most cases share one fixture; the TLS
 * case builds its own broadcasters, and the last case checks nowItems() with no connection at all.
 */
#include "broadcast/broadcaster.h"

#include "audio/audio_context.h"
#include "audio/virtual_time.h"
#include "playback/player.h"
#include "util/preferences.h"

#include "core/library/fixture.h"
#include "support/event_loop.h"
#include "support/test_relay.h"
#include "support/tone_check.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDirIterator>
#include <QTemporaryDir>


#include <cmath>

using namespace vorn;

namespace {


// Lets real socket events through for a moment (for checks that nothing happens).
void settle(int ms = 150) {
    // The condition never holds, so this runs for the whole of `ms`. It is real time: the virtual
    // timers stand still meanwhile, and a retry that is armed does not fire here.
    test::runUntil([] { return false; }, ms);
}

// The members that the broadcaster is built from stand before it, so they outlive it. `states` and
// `sub` stand after it, which is why TearDown() drops the subscription and then the broadcaster by
// hand: no state can then be pushed into a vector that is already gone.
struct BroadcasterTest : ::testing::Test {
    QTemporaryDir dir;
    VirtualTimerService timers;
    Player player{timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Offline, 64); }};
    Preferences prefs{dir.filePath(QStringLiteral("preferences.ini"))};
    RoomKeyStore keys{RoomKeyStore::Backend::Memory};
    test::TestRelay relay;
    int encoders = 0;
    std::unique_ptr<Broadcaster> broadcaster;
    std::vector<BroadcastState> states;
    Subscription sub;

    // SetUp() calls this with the defaults. A test that needs other options calls it again, which
    // replaces both the broadcaster and the subscription.
    void make(BroadcasterOptions options = {}) {
        if (!options.makeEncoder)
            options.makeEncoder = [this](QString* error) {
                // Counted before the attempt, so an encoder that could not be made counts too.
                ++encoders;
                return OpusBlockEncoder::create(OpusBlockEncoder::kBitRate, error);
            };
        broadcaster = std::make_unique<Broadcaster>(player, timers, prefs, keys, std::move(options));
        sub = broadcaster->subscribe([this](const BroadcastState& s) { states.push_back(s); });
    }
    void SetUp() override { make(); }
    void TearDown() override {
        sub.reset();
        broadcaster.reset();
    }

    RelaySettings settings(QString key = QStringLiteral("room-key")) const { return {relay.address(), std::move(key)}; }
    const BroadcastState& state() const { return broadcaster->state(); }
    bool waitFor(const char* status) {
        return test::runUntil([&] { return state().status == QLatin1String(status); });
    }
    // Timers and audio must move together: the packets come from the mix, so the timers alone
    // would give the relay nothing to receive.
    void advance(qint64 ms) { advanceVirtualTime(timers, player.context(), ms); }
    // The key given here has to be the one the relay holds, so a test with a key of its own sets
    // relay.key first. A failed wait ends only this helper, not the test that called it.
    void goLive(QString key = QStringLiteral("room-key")) {
        broadcaster->start(settings(std::move(key)));
        ASSERT_TRUE(waitFor("live"));
    }
};

TEST_F(BroadcasterTest, GoesLiveWithTheKeyInTheHeaderAndMakesTheAudioFirst) {
    EXPECT_EQ(player.context(), nullptr);
    const QString key = QStringLiteral("a key & more");
    relay.key = key;
    goLive(key);
    // Going on air with nothing played yet made the audio side, and the tap is on it.
    ASSERT_NE(player.context(), nullptr);
    EXPECT_TRUE(player.context()->tapping());
    ASSERT_EQ(relay.desks.size(), 1u);
    // The key travels percent-encoded, a space as %20 and an ampersand as %26, and only in the
    // header: the URL is checked to carry no query.
    EXPECT_EQ(relay.last().authorization, QByteArray("Bearer a%20key%20%26%20more"));
    EXPECT_EQ(relay.last().url.path(), QStringLiteral("/publish"));
    EXPECT_FALSE(relay.last().url.hasQuery());
    EXPECT_EQ(state().room, QStringLiteral("tavern"));
    EXPECT_EQ(state().listeners, 0);
    EXPECT_EQ(encoders, 2); // one to learn that encoding works, one for the connection
    // Nothing plays, and the players still get the (silent) mix, a packet per 20 ms.
    advance(200);
    // 200 ms at 20 ms a packet is ten packets; asking for nine leaves room for one that is still
    // being filled.
    EXPECT_TRUE(test::runUntil([&] { return relay.last().packets.size() >= 9; }));

    std::vector<QString> seen;
    for (const auto& s : states)
        seen.push_back(s.status);
    // The whole list is compared, so a status reported twice on the way to live would fail here as
    // well.
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("off"), QStringLiteral("connecting"), QStringLiteral("live")}));

    // A count changes only the count; counts out of range or not numbers are ignored.
    relay.say(QStringLiteral(R"({"type":"listeners","n":3})"));
    ASSERT_TRUE(test::runUntil([&] { return state().listeners == 3; }));
    for (const char* bad : {R"({"type":"listeners","n":-1})", R"({"type":"listeners","n":1e9})",
                            R"({"type":"listeners","n":"3"})", R"({"type":"listeners"})", "not json",
                            R"({"type":"surprise"})", R"([1,2])"})
        relay.say(QString::fromUtf8(bad));
    relay.last().socket->sendBinaryMessage(QByteArray(100, '\x7f'));
    relay.say(QStringLiteral(R"({"type":"hello","room":"tavern","listeners":5})")); // twice: still live
    relay.say(QStringLiteral(R"({"type":"listeners","n":4})"));
    // One socket delivers its messages in order, so once the 4 shows, everything said before it
    // has been handled and the checks below need no settle().
    ASSERT_TRUE(test::runUntil([&] { return state().listeners == 4; }));
    EXPECT_EQ(state().status, QStringLiteral("live"));
    EXPECT_EQ(relay.openDesks(), 1);

    broadcaster->stop();
    // stop() changes the state before it returns; the close frame needs the event loop, so only
    // the relay's side is waited for.
    EXPECT_EQ(state().status, QStringLiteral("off"));
    EXPECT_FALSE(state().room);
    EXPECT_FALSE(player.context()->tapping());
    // The desk said goodbye with a close frame.
    ASSERT_TRUE(test::runUntil([&] { return relay.openDesks() == 0; }));
    EXPECT_EQ(relay.last().socket->closeCode(), QWebSocketProtocol::CloseCodeNormal);
}

TEST_F(BroadcasterTest, ThePlayersHearTheDesksTone) {
    const Doc doc = test::docFromText(test::kToneLibrary);
    const auto r = QCoro::waitFor(player.playPlaylist(doc, doc->playlists->front()));
    ASSERT_EQ(r.played, 1);
    goLive();
    // 600 ms makes about 30 packets. The 25 waited for hold 500 ms of sound, well over the 200 ms
    // tail that is measured.
    advance(600);
    ASSERT_TRUE(test::runUntil([&] { return relay.last().packets.size() >= 25; }));

    const test::Heard heard = test::decodeOpus(relay.last().packets);
    ASSERT_TRUE(heard.whole) << "every packet decodes to 960 frames";
    const std::vector<float>& left = heard.left;
    // The last 200 ms: a 440 Hz tone crosses zero 176 times, and it is heard.
    double energy = 0;
    for (std::size_t i = left.size() - test::kToneTail + 1; i < left.size(); ++i)
        energy += double(left[i]) * left[i];
    EXPECT_NEAR(test::tailCrossings(left), test::kToneCrossings, 3);
    // The crossings give the pitch but not the loudness, as a tone far too faint to hear would
    // cross zero just as often. The root mean square over the tail settles that.
    EXPECT_GT(std::sqrt(energy / double(test::kToneTail)), 0.01);
    for (const auto& p : relay.last().packets)
        EXPECT_LE(p.size(), OpusBlockEncoder::kMaxPacketBytes);
}

// Twenty drops in a row show that the wait stays the same and does not grow with each failure, and
// that no socket is left over from an earlier round.
TEST_F(BroadcasterTest, ADropIsTriedAgainAfterThreeSecondsWithANewEncoder) {
    goLive();
    for (int drop = 1; drop <= 20; ++drop) {
        relay.closeLast();
        ASSERT_TRUE(waitFor("connecting"));
        advance(Broadcaster::kRetryMs - 1);
        // The first round watches longer for a connection that comes too early; the others take 20
        // ms each, so that twenty rounds stay short.
        settle(drop == 1 ? 200 : 20);
        ASSERT_EQ(relay.desks.size(), std::size_t(drop)) << "no new connection before 3000 ms";
        // The last millisecond: 2999 ms brought no connection, and at 3000 ms the retry is due.
        advance(1);
        ASSERT_TRUE(relay.waitForDesks(std::size_t(drop + 1)));
        ASSERT_TRUE(waitFor("live"));
        ASSERT_LE(relay.openDesks(), 1) << "two sockets open after drop " << drop;
    }
    // One encoder to learn that encoding works, then one for each of the 21 connections: the first
    // and the twenty after the drops. A new connection never goes on with the encoder of the old
    // one.
    EXPECT_EQ(encoders, 1 + 21);
}

TEST_F(BroadcasterTest, StoppingWhileConnectingLeavesNoSocket) {
    goLive();
    relay.closeLast();
    ASSERT_TRUE(waitFor("connecting"));
    broadcaster->stop(); // the retry was armed
    // Well past the 3000 ms of a retry, so a timer that stop() had left armed would have fired and
    // shown up as a second desk.
    advance(10000);
    settle();
    EXPECT_EQ(relay.desks.size(), 1u);
    EXPECT_EQ(relay.openDesks(), 0);
    EXPECT_EQ(state().status, QStringLiteral("off"));

    // Stopped while the socket is still opening: nothing is left either.
    broadcaster->start(settings());
    // No event runs between start() and stop(), so the socket cannot have finished opening. The
    // relay may or may not have seen it, hence only open desks are checked below.
    broadcaster->stop();
    advance(10000);
    settle();
    EXPECT_LE(relay.openDesks(), 0);
    EXPECT_EQ(state().status, QStringLiteral("off"));
}

TEST_F(BroadcasterTest, ARelayThatNeverSaysHelloIsLeftAfterTenSeconds) {
    relay.greet = false;
    broadcaster->start(settings());
    ASSERT_TRUE(relay.waitForDesks(1));
    settle();
    // One second short of the limit the desk must still hold on; the next advance reaches the
    // limit exactly.
    advance(RelayClient::kHelloMs - 1000);
    settle();
    EXPECT_EQ(relay.openDesks(), 1);
    advance(1000);
    ASSERT_TRUE(test::runUntil([&] { return relay.openDesks() == 0; }));
    // Silence from the relay counts as a lost connection and not as an error, so the usual retry
    // follows and a second desk appears.
    EXPECT_EQ(state().status, QStringLiteral("connecting"));
    advance(Broadcaster::kRetryMs);
    EXPECT_TRUE(relay.waitForDesks(2));
}

// Each case goes live again from the error the one before it left, so this also shows that an
// error does not keep the user from starting anew.
TEST_F(BroadcasterTest, EndingsThatAreNotRetried) {
    struct Case {
        const char* says;
        const char* text;
    };
    for (const Case& c : {Case{R"({"type":"replaced"})", kAnotherDesk},
                          Case{R"({"type":"error","message":"room full\u0007 today"})", "room full today"},
                          Case{R"({"type":"error","message":"bad key"})", kBadKeyText}}) {
        goLive();
        relay.say(QString::fromUtf8(c.says));
        ASSERT_TRUE(waitFor("error")) << c.says;
        EXPECT_EQ(state().message, QString::fromUtf8(c.text));
        const std::size_t desks = relay.desks.size();
        // Ten retry waits, 30 seconds of virtual time, in which not one new desk may appear.
        advance(10 * Broadcaster::kRetryMs);
        settle(50);
        EXPECT_EQ(relay.desks.size(), desks) << c.says << " was retried";
    }
    // A key the relay does not know.
    broadcaster->start(settings(QStringLiteral("wrong")));
    ASSERT_TRUE(waitFor("error"));
    EXPECT_EQ(state().message, QString::fromUtf8(kBadKeyText));
}

TEST_F(BroadcasterTest, AMessageTooLargeIsALostConnectionTriedAgain) {
    goLive();
    // 71680 characters that are not JSON. A short text of that kind is ignored on a live
    // connection; here it is the size that ends it.
    relay.say(QString(70 * 1024, u'x'));
    ASSERT_TRUE(waitFor("connecting"));
    ASSERT_TRUE(test::runUntil([&] { return relay.openDesks() == 0; }));
    advance(Broadcaster::kRetryMs);
    ASSERT_TRUE(waitFor("live"));
    EXPECT_EQ(relay.openDesks(), 1);
}

TEST_F(BroadcasterTest, AddressesThatDoNotParseEndAtOnce) {
    // In turn: nothing at all, a scheme that is not taken, a user name and password in the
    // address, and plain http to an address in the local network.
    for (const char* relayText : {"", "ftp://x", "https://u:p@x", "http://192.168.1.5"}) {
        broadcaster->start({QString::fromUtf8(relayText), QStringLiteral("room-key")});
        ASSERT_TRUE(waitFor("error")) << relayText;
        EXPECT_FALSE(state().message->isEmpty());
    }
    EXPECT_TRUE(relay.desks.empty());
}

TEST_F(BroadcasterTest, TheNowListGoesOutOnceAndWaitsForTheHello) {
    const std::vector<NowItem> tavern{{"Tavern", json::object{{"color", "#60a5fa"}}}};
    broadcaster->setNow(tavern); // not live: nothing goes
    broadcaster->setNow({{"Forest", nullptr}});
    goLive();
    ASSERT_TRUE(test::runUntil([&] { return !relay.last().texts.empty(); }));
    // Only the newest list set before the hello is sent: Forest has replaced Tavern, which never
    // reaches the relay. A missing icon is written as null and not left out.
    EXPECT_EQ(relay.last().texts.front(), QStringLiteral(R"({"type":"now","items":[{"name":"Forest","icon":null}]})"));
    broadcaster->setNow(tavern);
    broadcaster->setNow(tavern);
    ASSERT_TRUE(test::runUntil([&] { return relay.last().texts.size() >= 2; }));
    // Gives a second copy of the same list time to arrive before the texts are counted.
    settle();
    ASSERT_EQ(relay.last().texts.size(), 2u);
    EXPECT_EQ(relay.last().texts.back(),
              QStringLiteral(R"({"type":"now","items":[{"name":"Tavern","icon":{"color":"#60a5fa"}}]})"));
}

TEST_F(BroadcasterTest, NoEncoderMeansAnErrorAndNoConnection) {
    // An encoder factory that yields nothing. As it is set, make() does not put its counting one
    // in its place.
    make({[](QString*) { return std::unique_ptr<OpusBlockEncoder>(); }, {}, {}});
    EXPECT_FALSE(broadcaster->available());
    broadcaster->toggle(settings());
    // Read without waiting: the failure is known before toggle() returns, and no socket is opened
    // for it.
    EXPECT_EQ(state().status, QStringLiteral("error"));
    EXPECT_EQ(state().message, QString::fromUtf8(kCannotEncode));
    settle();
    EXPECT_TRUE(relay.desks.empty());
}

TEST_F(BroadcasterTest, TheKeyStaysOutOfLogsFilesAndState) {
    // Static because a Qt message handler is a plain function pointer and its lambda can capture
    // nothing. It outlives the test, so it is emptied first.
    static QStringList logged;
    logged.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { logged.push_back(text); });
    const QString key = QStringLiteral("hunter2-secret");
    relay.key = key;
    broadcaster->saveRelaySettings({relay.address(), key});
    EXPECT_EQ(broadcaster->relaySettings().key, key);
    goLive(key);
    // A drop and a reconnect, so that what is logged and reported on the retry path is searched as
    // well.
    relay.closeLast();
    ASSERT_TRUE(waitFor("connecting"));
    advance(Broadcaster::kRetryMs);
    ASSERT_TRUE(waitFor("live"));
    broadcaster->toggle(settings(key));
    // Puts the preferences on disk, or the search through the directory below could miss what was
    // saved.
    prefs.flush();
    qInstallMessageHandler(previous);

    // Looks for the first part of the key only, which also finds a key that was cut short.
    for (const auto& line : logged)
        EXPECT_FALSE(line.contains(u"hunter2")) << qPrintable(line);
    for (const auto& s : states) {
        EXPECT_FALSE(s.room.value_or(QString()).contains(u"hunter2"));
        EXPECT_FALSE(s.message.value_or(QString()).contains(u"hunter2"));
    }
    QDirIterator files(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("hunter2")) << qPrintable(f.fileName());
    }
}

TEST(BroadcasterTls, ACertificateThatFailsEndsTheBroadcastAndATrustedOneGoesLive) {
    test::TestCertificate certificate;
    ASSERT_TRUE(certificate.made) << "the openssl command could not make a certificate";
    const auto tls = certificate.serverConfiguration();
    test::TestRelay relay(QStringLiteral("room-key"), &tls);
    QTemporaryDir dir;
    VirtualTimerService timers;
    Player player{timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Offline, 64); }};
    Preferences prefs{dir.filePath(QStringLiteral("preferences.ini"))};
    RoomKeyStore keys{RoomKeyStore::Backend::Memory};
    const RelaySettings settings{relay.address("https"), QStringLiteral("room-key")};

    Broadcaster untrusting(player, timers, prefs, keys);
    untrusting.start(settings);
    ASSERT_TRUE(test::runUntil([&] { return untrusting.state().status == u"error"; }));
    EXPECT_EQ(untrusting.state().message, QString::fromUtf8(kUntrusted));
    // Longer than three retry waits: a certificate that fails is an ending and not a drop, so the
    // state must still be the error.
    advanceVirtualTime(timers, player.context(), 10000);
    settle();
    EXPECT_EQ(untrusting.state().status, QStringLiteral("error"));

    BroadcasterOptions options;
    // The relay's own certificate is given as an extra authority; this option is the only
    // difference from the broadcaster that refused it.
    options.extraCas = {certificate.cert};
    Broadcaster trusting(player, timers, prefs, keys, options);
    trusting.start(settings);
    ASSERT_TRUE(test::runUntil([&] { return trusting.state().status == u"live"; }));
    trusting.stop();
}

// `loading` has three values here: true leaves the row out, while false and no value both keep it.
// Three rows go in and two come out, in the same order.
TEST(NowItems, RowsThatAreNotLoadingInOrder) {
    PlayerState state;
    auto rows = std::make_shared<std::vector<RowPtr>>();
    const auto row = [&](const char* name, std::optional<bool> loading, std::optional<Icon> icon) {
        auto r = std::make_shared<ChannelRow>();
        r->name = QString::fromUtf8(name);
        r->loading = loading;
        r->icon = std::move(icon);
        rows->push_back(r);
    };
    row("Tavern", false, Icon::ofColor(QStringLiteral("#60a5fa")));
    row("Loading", true, std::nullopt);
    row("Door", std::nullopt, std::nullopt); // a pad's voice has no loading
    state.channels = rows;
    const auto items = nowItems(state);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "Tavern");
    EXPECT_EQ(json::serialize(items[0].icon), R"({"color":"#60a5fa"})");
    EXPECT_EQ(items[1].name, "Door");
    EXPECT_TRUE(items[1].icon.is_null());
}

} // namespace

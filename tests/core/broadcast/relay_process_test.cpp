// The desk against a real vorn-relay process on 127.0.0.1.

#include "broadcast/broadcaster.h"

#include "audio/audio_context.h"
#include "audio/virtual_time.h"
#include "playback/player.h"
#include "util/preferences.h"

#include "core/library/fixture.h"
#include "support/cdp_browser.h"
#include "support/event_loop.h"
#include "support/test_relay.h"
#include "support/tone_check.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>


#include <cstring>

#include <unistd.h>

using namespace vorn;

namespace {


// Runs the event loop for the full ms, since the predicate can't turn true and the timeout alone
// ends the wait. The tests call it before checking that something did not arrive: without the
// pause a late message would slip past the check.
void settle(int ms = 150) {
    test::runUntil([] { return false; }, ms);
}

// A vorn-relay of the test's own, with one room "test".
struct RelayProcess {
    // Declared before rooms, whose initializer calls dir.filePath(). The destructor stops the
    // relay before any member goes, so the process has been told to end before its directory is
    // removed.
    QTemporaryDir dir;
    QString rooms = dir.filePath(QStringLiteral("rooms.json"));
    // Key of the room added last. addRoom() overwrites it, so after a second room the key of
    // "test" is gone from here.
    QString key;
    QProcess process;
    // 0 lets the system pick a free port. start() then stores the port it reads from the relay's
    // first line, so a later start() asks for the same one and the relay returns at its old
    // address. Set it back to 0 to get a new port.
    quint16 port = 0;
    QString firstLine;

    // Runs the relay binary as a one-shot command that adds the room to the rooms file, then takes
    // the new key from its output. It works whether or not the relay itself is running. If the
    // output doesn't match, key ends up empty and the result is false.
    bool addRoom(const QString& name = QStringLiteral("test")) {
        QProcess p;
        p.start(QStringLiteral(VORN_RELAY_BINARY), {QStringLiteral("--rooms"), rooms, QStringLiteral("--add-room"), name,
                                                    QStringLiteral("--exact")});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return false;
        // For "room test, key abc" the first group is "test" and the second, the one kept, is
        // "abc".
        const auto m = QRegularExpression(QStringLiteral("room (\\S+), key (\\S+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
        key = m.captured(2);
        return m.hasMatch();
    }
    // Starts the relay and blocks until it has printed its first line, so on true the port is
    // known and requests can follow at once. extra is appended after the common arguments. False
    // means that the process did not start, printed no full line, or printed something other than
    // its address; in the last case firstLine holds what it said.
    bool start(QStringList extra = {}) {
        // Keeps the error output out of the channel that readLine() reads, so a warning can't be
        // taken for the address line.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(VORN_RELAY_BINARY),
                      QStringList{QStringLiteral("--rooms"), rooms, QStringLiteral("--listen"),
                                  QStringLiteral("127.0.0.1:%1").arg(port)}
                          + extra);
        if (!process.waitForStarted(30000))
            return false;
        // waitForReadyRead() may return with half a line, so the loop goes on until a line end is
        // there. It fails when the relay exits or stays silent for 30 s.
        while (!process.canReadLine())
            if (!process.waitForReadyRead(30000))
                return false;
        firstLine = QString::fromUtf8(process.readLine()).trimmed();
        const auto m = QRegularExpression(QStringLiteral("^listening on https?://127\\.0\\.0\\.1:(\\d+)/$")).match(firstLine);
        port = quint16(m.captured(1).toUInt());
        return m.hasMatch();
    }
    // Asks the process to end and waits up to 10 s, so that its port and files are released before
    // a restart. A second call returns at once, which lets a test stop the relay itself and leave
    // the rest to the destructor.
    void stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        process.waitForFinished(10000);
    }
    ~RelayProcess() { stop(); }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    // The path is filled in last, so a percent sequence inside it can't be taken for a
    // placeholder. scheme is "ws" for sockets; the browser test passes "http" and the TLS test
    // "wss".
    QUrl url(const QString& path, const char* scheme = "ws") const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(QLatin1String(scheme)).arg(port).arg(path));
    }
};

// A player's browser tab, as far as the socket goes.
struct Listener {
    // The handlers below capture this, so a Listener has to stay where it was built; QWebSocket
    // can't be copied, which rules out copies of the struct as well. Texts and packets go to
    // separate lists, each in order of arrival, but the order between a text and a packet is not
    // kept.
    QWebSocket socket;
    std::vector<QString> texts;
    std::vector<QByteArray> packets;
    bool closed = false;
    explicit Listener(const QUrl& url) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& t) { texts.push_back(t); });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& p) { packets.push_back(p); });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
        socket.open(url);
    }
    // Compares the whole message, so the relay's field order and spacing count as part of what is
    // tested.
    bool saw(const QString& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
    // Looks at the start of each message: "air" matches {"type":"air","live":true} whatever
    // follows, provided type is the first field. The closing quote in the pattern keeps a longer
    // type name from matching.
    bool sawType(const char* type) const {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const QString& t) { return t.startsWith(QStringLiteral("{\"type\":\"%1\"").arg(QLatin1String(type))); });
    }
};

// A broadcaster with its own preferences and key store, on timers and a player borrowed from the
// test. Two desks built on the same player therefore send the same sound. broadcaster is declared
// last because it is built from the members above it, and so it is also destroyed before them.
struct Desk {
    QTemporaryDir dir;
    VirtualTimerService& timers;
    Player& player;
    Preferences prefs{dir.filePath(QStringLiteral("preferences.ini"))};
    RoomKeyStore keys{RoomKeyStore::Backend::Memory};
    // Packets in the order the broadcaster reported them through onPacket, for comparison with
    // what a listener received.
    std::vector<QByteArray> sent;
    Broadcaster broadcaster;
    // The options come from a lambda called on the spot, as a callback has to be set on them
    // inside the initializer list. It captures this and fills sent, which is already constructed
    // by then.
    Desk(VirtualTimerService& t, Player& p)
        : timers(t), player(p), broadcaster(p, t, prefs, keys, [this] {
              BroadcasterOptions o;
              o.onPacket = [this](std::int64_t, const QByteArray& packet) { sent.push_back(packet); };
              return o;
          }()) {}
    const BroadcastState& state() const { return broadcaster.state(); }
};

// Two clocks run side by side here: the desk's timers and audio move when a test advances them,
// while the relay is a separate process on real time. Tests hence advance the first and wait with
// runUntil for the second. timers comes before player, which is built on it.
struct RelayProcessTest : ::testing::Test {
    VirtualTimerService timers;
    Player player{timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Offline, 64); }};
    RelayProcess relay;
    // The room is added before the start, so "test" is open from the relay's first moment. A
    // failed assertion here makes gtest skip the test body.
    void SetUp() override {
        ASSERT_TRUE(relay.addRoom());
        ASSERT_TRUE(relay.start()) << qPrintable(relay.firstLine);
    }
    void advance(qint64 ms) { advanceVirtualTime(timers, player.context(), ms); }
    // Virtual time with the sockets' events let through every 100 ms, as a
    // desk's event loop would (the connections would look stalled otherwise).
    void advanceLive(qint64 ms) {
        // The last step is cut to fit: 250 ms runs as 100, 100 and 50.
        for (qint64 done = 0; done < ms; done += 100) {
            advance(std::min<qint64>(100, ms - done));
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(RelayProcessTest, TheDeskIsHeardOnTheRoomsStreamAndAnotherDeskTakesTheRoomOver) {
    const Doc doc = test::docFromText(test::kToneLibrary);
    // The playlist has to be playing before a desk goes live, or there would be no tone to check
    // at the far end.
    ASSERT_EQ(QCoro::waitFor(player.playPlaylist(doc, doc->playlists->front())).played, 1);
    Listener listener(relay.url(QStringLiteral("/r/test/stream")));
    ASSERT_TRUE(test::runUntil([&] { return listener.sawType("hello"); }));
    // front() also shows that hello is the first message. The count of 1 includes the listener
    // that receives it.
    EXPECT_EQ(listener.texts.front(), QStringLiteral(R"({"type":"hello","room":"test","live":false,"listeners":1})"));

    // A player such as mpv, on the Ogg stream.
    QTcpSocket ogg;
    QByteArray oggBytes;
    // The reply to this request has no end while the room is on air, so the bytes are gathered as
    // they come instead of through rawRequest(), which reads until the other side stops.
    QObject::connect(&ogg, &QTcpSocket::readyRead, [&] { oggBytes += ogg.readAll(); });
    ogg.connectToHost(QHostAddress::LocalHost, relay.port);
    ASSERT_TRUE(ogg.waitForConnected(5000));
    ogg.write("GET /r/test/stream.ogg HTTP/1.1\r\nHost: x\r\n\r\n");

    Desk desk(timers, player);
    // Set before start(), so this also covers a list that exists before the connection does. The
    // markup in the name must reach the page unchanged as text.
    desk.broadcaster.setNow({{"Tavern <b>evening</b>", json::object{{"color", "#60a5fa"}}}});
    desk.broadcaster.start({relay.address(), relay.key});
    ASSERT_TRUE(test::runUntil([&] { return desk.state().status == u"live"; }));
    EXPECT_EQ(desk.state().room, QStringLiteral("test"));
    // The WebSocket listener and the Ogg socket make two.
    ASSERT_TRUE(test::runUntil([&] { return desk.state().listeners == 2; })) << "the desk hears of its listeners";
    ASSERT_TRUE(test::runUntil([&] { return listener.saw(QStringLiteral(R"({"type":"air","live":true})")); }));
    ASSERT_TRUE(test::runUntil([&] { return listener.sawType("now"); }));
    EXPECT_TRUE(listener.saw(
        QStringLiteral(R"({"type":"now","items":[{"name":"Tavern <b>evening</b>","icon":{"color":"#60a5fa"}}]})")));

    // Packets are made in virtual time, so these 600 ms pass at once; their way through the relay
    // takes real time, hence the wait that follows.
    advance(600);
    ASSERT_GE(desk.sent.size(), 25u);
    ASSERT_TRUE(test::runUntil([&] { return listener.packets.size() >= desk.sent.size(); }));
    // Comparing the two lists checks count, bytes and order together. It can hold because the
    // listener joined before the desk went live and so missed no packet.
    EXPECT_TRUE(listener.packets == desk.sent) << "every packet, unchanged and in order";
    // Opus is lossy, so samples can't be compared with the source. Counting crossings near the end
    // of the sound checks the pitch instead.
    EXPECT_NEAR(test::tailCrossings(test::decodeOpus(listener.packets).left), test::kToneCrossings, 3.5)
        << "440 Hz within 2 %";

    // The Ogg stream holds the same sound (ffmpeg reads it as a player would).
    ASSERT_TRUE(test::runUntil([&] { return oggBytes.size() > 6000; }));
    settle();
    // Skips the reply's header: the + 4 is the length of the blank line's "\r\n\r\n". If it
    // weren't found, the OggS check below would fail.
    const QByteArray body = oggBytes.mid(oggBytes.indexOf("\r\n\r\n") + 4);
    EXPECT_TRUE(oggBytes.startsWith("HTTP/1.1 200 OK")) << oggBytes.left(40).constData();
    ASSERT_TRUE(body.startsWith("OggS"));
    EXPECT_TRUE(body.contains("OpusHead"));
    const std::vector<float> oggHeard = test::decodeOgg(body);
    // Asks for twice the measured tail, so that the stretch being counted lies well clear of the
    // stream's beginning.
    ASSERT_GE(oggHeard.size(), 2 * test::kToneTail);
    EXPECT_NEAR(test::tailCrossings(oggHeard), test::kToneCrossings, 3.5);
    ogg.abort();

    // A second desk with the key takes the room; the first stays off.
    Desk second(timers, player);
    second.broadcaster.start({relay.address(), relay.key});
    ASSERT_TRUE(test::runUntil([&] { return desk.state().status == u"error"; }));
    EXPECT_EQ(desk.state().message, QString::fromUtf8(kAnotherDesk));
    ASSERT_TRUE(test::runUntil([&] { return second.state().status == u"live"; }));
    // Gives the displaced desk ten virtual seconds in which a reconnect would show. If it came
    // back by itself, the two desks would keep taking the room from each other. The settle() after
    // it lets the last replies arrive before the states are read.
    advanceLive(10000);
    settle();
    EXPECT_EQ(desk.state().status, QStringLiteral("error"));
    EXPECT_EQ(second.state().status, QStringLiteral("live"));

    // The relay goes and comes back on its port: the desk is live again after its retry.
    relay.stop();
    // The desk has to notice the loss before time is advanced, as its retry is timed from there.
    // The relay must be back up before the advance too, so that the retry finds it.
    ASSERT_TRUE(test::runUntil([&] { return second.state().status == u"connecting"; }));
    ASSERT_TRUE(relay.start());
    // The retry runs on the virtual timers, so its delay costs no real waiting.
    advance(Broadcaster::kRetryMs);
    ASSERT_TRUE(test::runUntil([&] { return second.state().status == u"live"; }));
}

// Sends the bytes as they are and returns what comes back, header included. It stops when the
// other side closes or after 3 s without data, so a request that asks for "Connection: close"
// returns soon and others may take the full silence. Without a connection the result is empty,
// which fails any startsWith() check on a status. It blocks without running the event loop, so
// other sockets of the test stand still meanwhile.
QByteArray rawRequest(quint16 port, const QByteArray& request) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(5000))
        return {};
    s.write(request);
    QByteArray reply;
    while (s.waitForReadyRead(3000))
        reply += s.readAll();
    return reply;
}

TEST_F(RelayProcessTest, BadRequestsAreRefused) {
    struct Case {
        QByteArray request;
        const char* status;
    };
    // The headers that turn a GET into a WebSocket upgrade. Each ends its own line, so a case adds
    // just one more "\r\n" to close the header.
    const QByteArray upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    // The first case is the counterpart to the refusals: the page of an existing room opens
    // without a key. The last two show that an upgrade on an unknown path gets a plain 404 and no
    // WebSocket.
    const Case cases[] = {
        {"GET /r/test HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 200"},
        {"GET /r/nope HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 404"},
        {"GET /r/Bad_Name! HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 404"},
        {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc", "HTTP/1.1 405"},
        {"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(9 * 1024, 'a') + "\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 431"},
        {"GET /r/nope/stream HTTP/1.1\r\nHost: x\r\n" + upgrade + "\r\n", "HTTP/1.1 404"},
        {"GET /elsewhere HTTP/1.1\r\nHost: x\r\n" + upgrade + "\r\n", "HTTP/1.1 404"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(rawRequest(relay.port, c.request).startsWith(c.status)) << c.request.left(60).constData();

    // Keys: none, a wrong one, the right one only in the query.
    for (const auto& [path, authorization] :
         std::vector<std::pair<QString, QByteArray>>{{QStringLiteral("/publish"), {}},
                                                     {QStringLiteral("/publish"), "Bearer wrong"},
                                                     {QStringLiteral("/publish?key=") + relay.key, {}}}) {
        // A desk with a bad key gets through the handshake, is told why in a text message, and is
        // then closed with code 1008. The key in the query fails like a missing one: it counts in
        // the Authorization header alone.
        QWebSocket desk;
        QNetworkRequest request(relay.url(path));
        if (!authorization.isEmpty())
            request.setRawHeader("Authorization", authorization);
        QStringList said;
        QObject::connect(&desk, &QWebSocket::textMessageReceived, [&](const QString& t) { said << t; });
        desk.open(request);
        // Unconnected alone would also be true of a connection that never came about. The message
        // proves that the handshake was done and the refusal came from the relay.
        ASSERT_TRUE(test::runUntil([&] { return desk.state() == QAbstractSocket::UnconnectedState && !said.isEmpty(); }))
            << qPrintable(path);
        EXPECT_EQ(said, QStringList{QStringLiteral(R"({"type":"error","message":"bad key"})")});
        EXPECT_EQ(desk.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    }

    // A desk's packets: one too large goes nowhere; its now list is rebuilt.
    Listener listener(relay.url(QStringLiteral("/r/test/stream")));
    QWebSocket desk;
    QNetworkRequest request(relay.url(QStringLiteral("/publish")));
    // Percent-encoding leaves letters, digits and - . _ ~ as they are and writes other bytes as
    // %XX, so the header value stays plain ASCII.
    request.setRawHeader("Authorization", "Bearer " + QUrl::toPercentEncoding(relay.key));
    desk.open(request);
    ASSERT_TRUE(test::runUntil([&] { return listener.saw(QStringLiteral(R"({"type":"air","live":true})")); }));
    // The large packet is dropped without ending the connection, as the small one sent right after
    // it must still arrive. The limit lies below 5000 bytes; the test of the stuck listener gets
    // 4000 through.
    desk.sendBinaryMessage(QByteArray(5000, 'x'));
    desk.sendBinaryMessage(QByteArray(100, 'y'));
    json::array items;
    // 100 entries, of which 64 may come out. Each carries an image icon and a path so that the
    // result shows what the relay strips: the name stays as text, the icon becomes null and the
    // path is gone.
    for (int i = 0; i < 100; ++i)
        items.push_back(json::object{{"name", "<img src=x onerror=alert(1)>"},
                                     {"icon", json::object{{"image", "https://tracker.example.org/p.png"}}},
                                     {"path", "/home/gm/music"}});
    desk.sendTextMessage(QString::fromStdString(json::serialize(json::object{{"type", "now"}, {"items", items}})));
    ASSERT_TRUE(test::runUntil([&] { return !listener.packets.empty() && listener.sawType("now"); }));
    // Time for the large packet to turn up if it had been passed on; without it the count of 1
    // could be read too early.
    settle();
    ASSERT_EQ(listener.packets.size(), 1u);
    EXPECT_EQ(listener.packets.front(), QByteArray(100, 'y'));
    // Takes the newest text, so the now message has to be the last one the listener received.
    const auto now = json::parse(listener.texts.back().toStdString()).as_object();
    ASSERT_EQ(now.at("items").as_array().size(), 64u);
    EXPECT_EQ(json::serialize(now.at("items").as_array().front()), R"({"name":"<img src=x onerror=alert(1)>","icon":null})");

    // A desk's text over 256 KiB ends its connection.
    desk.sendTextMessage(QString(300 * 1024, u'n'));
    ASSERT_TRUE(test::runUntil([&] { return desk.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(desk.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);

    // A listener that talks too much is closed.
    listener.socket.sendTextMessage(QString(2048, u'z'));
    ASSERT_TRUE(test::runUntil([&] { return listener.closed; }));
    EXPECT_EQ(listener.socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
}

TEST_F(RelayProcessTest, ADeskBackWithinItsRetryKeepsThePagesOnAir) {
    Listener listener(relay.url(QStringLiteral("/r/test/stream")));
    ASSERT_TRUE(test::runUntil([&] { return listener.sawType("hello"); }));
    Desk desk(timers, player);
    desk.broadcaster.start({relay.address(), relay.key});
    ASSERT_TRUE(test::runUntil([&] { return desk.state().status == u"live"; }));
    ASSERT_TRUE(test::runUntil([&] { return listener.saw(QStringLiteral(R"({"type":"air","live":true})")); }));
    // The desk drops and is back 3 s later: the page never hears "off air".
    const auto airs = [&] {
        return std::count(listener.texts.begin(), listener.texts.end(), QStringLiteral(R"({"type":"air","live":true})"));
    };
    desk.broadcaster.stop();
    // 300 ms of real time. The relay measures the gap on its own clock, which the virtual timers
    // don't touch.
    settle(300);
    desk.broadcaster.start({relay.address(), relay.key});
    ASSERT_TRUE(test::runUntil([&] { return desk.state().status == u"live"; }));
    ASSERT_TRUE(test::runUntil([&] { return airs() == 2; })) << "the page restarts its decoder for the new stream";
    EXPECT_FALSE(listener.saw(QStringLiteral(R"({"type":"air","live":false})")));
    EXPECT_FALSE(listener.closed);
    // Gone for good: off air after 5 s.
    desk.broadcaster.stop();
    // The relay's 5 s pass in real time here, and 8000 ms leaves 3 s to spare.
    ASSERT_TRUE(test::runUntil([&] { return listener.saw(QStringLiteral(R"({"type":"air","live":false})")); }, 8000));
}

TEST_F(RelayProcessTest, AListenerThatNeverReadsIsSkippedAndTheOthersGetEveryPacket) {
    // One that takes the upgrade and then reads nothing.
    QTcpSocket stuck;
    // Qt stops taking data from the system once this one-byte buffer is full. The system's own
    // buffers then fill up and TCP holds the relay back. With the default, Qt would go on reading
    // whenever events are processed and the socket wouldn't be stuck.
    stuck.setReadBufferSize(1);
    stuck.connectToHost(QHostAddress::LocalHost, relay.port);
    ASSERT_TRUE(stuck.waitForConnected(5000));
    stuck.write("GET /r/test/stream HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    stuck.waitForBytesWritten(5000);
    Listener listener(relay.url(QStringLiteral("/r/test/stream")));
    // A count of 2 proves that the relay accepted the stuck socket as a listener; otherwise the
    // test could pass without it.
    ASSERT_TRUE(test::runUntil([&] { return listener.saw(QStringLiteral(R"({"type":"listeners","n":2})")); }));
    // A plain socket in place of a Desk, so that the test itself chooses the size, number and
    // content of the packets.
    QWebSocket desk;
    QNetworkRequest request(relay.url(QStringLiteral("/publish")));
    request.setRawHeader("Authorization", "Bearer " + QUrl::toPercentEncoding(relay.key));
    desk.open(request);
    ASSERT_TRUE(test::runUntil([&] { return desk.state() == QAbstractSocket::ConnectedState; }));
    // 8 MB in 4000-byte packets: far more than the stuck one's socket holds.
    const int packets = 2000;
    for (int i = 0; i < packets; ++i) {
        // The first bytes hold the sequence number and the rest a filler from 0 to 127. Packet 300
        // starts with the number 300 and is filled with 44, as 300 & 0x7f is 44.
        QByteArray p(4000, char(i & 0x7f));
        std::memcpy(p.data(), &i, sizeof i);
        desk.sendBinaryMessage(p);
        // Lets data flow out and in after every 50 packets, about 200 kB. Without it the whole 8
        // MB would pile up in this process before the relay saw much of it.
        if (i % 50 == 0)
            QCoreApplication::processEvents();
    }
    ASSERT_TRUE(test::runUntil([&] { return int(listener.packets.size()) == packets; }, 20000))
        << listener.packets.size() << " of " << packets;
    // With the count already right, matching numbers at each position mean that no packet was
    // lost, doubled or moved.
    for (int i = 0; i < packets; ++i) {
        int seq = -1;
        std::memcpy(&seq, listener.packets[std::size_t(i)].constData(), sizeof seq);
        ASSERT_EQ(seq, i);
    }
    // The relay kept little for the stuck one: its process stays small.
    QFile status(QStringLiteral("/proc/%1/status").arg(relay.process.processId()));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    const QByteArray text = status.readAll();
    // The + 6 skips "VmRSS:" itself. From "VmRSS:   51200 kB" the trimmed rest starts with 51200,
    // and the split at the first space gives that number in kB.
    const long rssKb = text.mid(text.indexOf("VmRSS:") + 6).trimmed().split(' ').value(0).toLong();
    EXPECT_LT(rssKb, 400 * 1024) << "an address-sanitized relay, after 8 MB went through it";
}

TEST_F(RelayProcessTest, ARoomAddedWhileRunningOpensWithinTwoSeconds) {
    EXPECT_TRUE(rawRequest(relay.port, "GET /r/later HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").startsWith("HTTP/1.1 404"));
    // Written to the rooms file by a second process while the relay runs; the relay has to pick it
    // up without a restart.
    ASSERT_TRUE(relay.addRoom(QStringLiteral("later")));
    QByteArray reply;
    // Polls with a whole request each time; "Connection: close" keeps a poll short. 2500 ms is the
    // two seconds of the test's name plus half a second of margin.
    EXPECT_TRUE(test::runUntil(
        [&] {
            reply = rawRequest(relay.port, "GET /r/later HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
            return reply.startsWith("HTTP/1.1 200");
        },
        2500));
}

// A room fed to an Icecast mount: Debian's icecast2 started here with a
// configuration of the test's own, on 127.0.0.1.
TEST_F(RelayProcessTest, ARoomFeedsItsIcecastMount) {
    const QString icecast = QStandardPaths::findExecutable(QStringLiteral("icecast2"));
    if (icecast.isEmpty())
        GTEST_SKIP() << "icecast2 is not installed";
    QTemporaryDir iceDir;
    // QTemporaryDir makes a directory for its owner alone. Icecast may change to another user and
    // must still write its logs and pid file here, so everyone gets access.
    QFile::setPermissions(iceDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
                                             | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
    // Listening on port 0 yields a free port number. The probe is closed again so that Icecast can
    // bind that port.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 icePort = probe.serverPort();
    probe.close();
    // Icecast will not run as root; it changes to its own user where it can.
    const bool root = ::geteuid() == 0;
    QFile config(iceDir.filePath(QStringLiteral("icecast.xml")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // %1 is the port, %2 the directory, used for both the logs and the pid file, and %3 the change
    // of user, which is left empty unless the test runs as root.
    config.write(QStringLiteral(R"(<icecast>
  <limits><clients>10</clients><sources>2</sources><source-timeout>10</source-timeout></limits>
  <authentication><source-password>test-source</source-password><admin-user>admin</admin-user><admin-password>test-admin</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>%1</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <paths><basedir>/usr/share/icecast2</basedir><logdir>%2</logdir><webroot>/usr/share/icecast2/web</webroot>
    <adminroot>/usr/share/icecast2/admin</adminroot><pidfile>%2/icecast.pid</pidfile></paths>
  <logging><accesslog>-</accesslog><errorlog>-</errorlog><loglevel>1</loglevel></logging>
  <security><chroot>0</chroot>%3</security>
</icecast>)")
                     .arg(icePort)
                     .arg(iceDir.path(), root ? QStringLiteral("<changeowner><user>icecast2</user><group>icecast</group></changeowner>")
                                              : QString())
                     .toUtf8());
    // Closing flushes the text to disk; Icecast reads the file as soon as it starts.
    config.close();
    QProcess server;
    server.start(icecast, {QStringLiteral("-c"), config.fileName()});
    ASSERT_TRUE(server.waitForStarted(10000));
    // waitForStarted() says that the process exists, not that it listens, so its port is polled.
    // After an HTTP/1.0 request the server closes the connection, which lets rawRequest() return
    // without sitting out its silence.
    ASSERT_TRUE(test::runUntil([&] {
        return rawRequest(icePort, "GET /status-json.xsl HTTP/1.0\r\n\r\n").startsWith("HTTP/1.");
    }, 10000)) << "icecast2 did not answer";

    // The relay again, with a room that feeds the mount and the password in its environment.
    relay.stop();
    {
        // Like addRoom(), but with the mount's address, which addRoom() has no argument for. The
        // new key replaces that of "test", so the desk below goes on air in the room "ice".
        QProcess p;
        p.start(QStringLiteral(VORN_RELAY_BINARY),
                {QStringLiteral("--rooms"), relay.rooms, QStringLiteral("--add-room"), QStringLiteral("ice"), QStringLiteral("--exact"),
                 QStringLiteral("--icecast"), QStringLiteral("http://127.0.0.1:%1/table.ogg").arg(icePort)});
        p.waitForFinished(30000);
        relay.key = QRegularExpression(QStringLiteral("key (\\S+)")).match(QString::fromUtf8(p.readAllStandardOutput())).captured(1);
    }
    QFile rooms(relay.rooms);
    ASSERT_TRUE(rooms.open(QIODevice::ReadOnly));
    EXPECT_FALSE(rooms.readAll().contains("test-source")) << "the source password is never written down";
    // Starts from the current environment because setProcessEnvironment() replaces the whole of
    // it.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORN_ICECAST_PASSWORD"), QStringLiteral("test-source"));
    relay.process.setProcessEnvironment(env);
    relay.port = 0;
    ASSERT_TRUE(relay.start());

    const Doc doc = test::docFromText(test::kToneLibrary);
    ASSERT_EQ(QCoro::waitFor(player.playPlaylist(doc, doc->playlists->front())).played, 1);
    Desk desk(timers, player);
    desk.broadcaster.start({relay.address(), relay.key});
    ASSERT_TRUE(test::runUntil([&] { return desk.state().status == u"live"; }));
    // The mount is there once the relay fed it.
    QByteArray heard;
    // Virtual time has to move inside the wait: the desk sends sound only as it advances, and
    // without sound the relay has nothing to feed the mount. Each try opens a new connection,
    // since a refused one can't be used again.
    ASSERT_TRUE(test::runUntil([&] {
        advanceLive(100);
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, icePort);
        if (!s.waitForConnected(2000))
            return false;
        s.write("GET /table.ogg HTTP/1.0\r\n\r\n");
        s.waitForReadyRead(2000);
        return s.readAll().startsWith("HTTP/1.0 200");
    }, 15000)) << "the relay did not feed the mount";
    QTcpSocket listener;
    QObject::connect(&listener, &QTcpSocket::readyRead, [&] { heard += listener.readAll(); });
    listener.connectToHost(QHostAddress::LocalHost, icePort);
    ASSERT_TRUE(listener.waitForConnected(5000));
    listener.write("GET /table.ogg HTTP/1.0\r\n\r\n");
    // Makes up to 3 s of sound without waiting in between, and stops early once enough has come.
    // The wait below continues in the same way, with real time for the data to pass through both
    // servers.
    for (int i = 0; i < 30 && heard.size() < 20000; ++i)
        advanceLive(100);
    ASSERT_TRUE(test::runUntil([&] { advanceLive(100); return heard.size() > 20000; }, 15000)) << heard.size();
    const QByteArray body = heard.mid(heard.indexOf("\r\n\r\n") + 4);
    const std::vector<float> mountHeard = test::decodeOgg(body);
    ASSERT_GE(mountHeard.size(), 2 * test::kToneTail);
    EXPECT_NEAR(test::tailCrossings(mountHeard), test::kToneCrossings, 3.5) << "the mount plays the desk's 440 Hz";
    desk.broadcaster.stop();
    server.terminate();
    server.waitForFinished(5000);
}

TEST(RelayRooms, AFullRoomAndADamagedRoomsFile) {
    // Uses its own relay rather than the fixture, whose SetUp() starts one without a listener
    // limit.
    RelayProcess relay;
    ASSERT_TRUE(relay.addRoom());
    ASSERT_TRUE(relay.start({QStringLiteral("--max-listeners"), QStringLiteral("2")}));
    Listener a(relay.url(QStringLiteral("/r/test/stream")));
    Listener b(relay.url(QStringLiteral("/r/test/stream")));
    // Both places must be taken before the third connects, or the relay could let it in.
    ASSERT_TRUE(test::runUntil([&] { return a.sawType("hello") && b.sawType("hello"); }));
    // The third is let in and closed at once, 1013 "room full" (read off the
    // wire: Qt's own client takes 1013 for a protocol error).
    const QByteArray reply = rawRequest(relay.port, "GET /r/test/stream HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n"
                                                    "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    ASSERT_TRUE(reply.startsWith("HTTP/1.1 101"));
    const QByteArray frame = reply.mid(reply.indexOf("\r\n\r\n") + 4);
    ASSERT_GE(frame.size(), 4);
    // 0x88 is the final-fragment bit plus opcode 8, close. Byte 1 is the length, and as a server's
    // frames aren't masked the payload begins at byte 2: a big-endian code, then the reason. 1013
    // arrives as 0x03 0xF5, since 3 * 256 + 245 = 1013.
    EXPECT_EQ(quint8(frame[0]), 0x88) << "a close frame, and no hello before it";
    EXPECT_EQ((quint8(frame[2]) << 8) | quint8(frame[3]), 1013);
    EXPECT_EQ(frame.mid(4), QByteArray("room full"));
    EXPECT_FALSE(a.closed);
    ASSERT_TRUE(test::runUntil([&] { return a.saw(QStringLiteral(R"({"type":"listeners","n":2})")); }));
    relay.stop();

    QFile f(relay.rooms);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("This is not JSON, it was edited by hand.");
    f.close();
    // Started by hand because start() waits for an address line, and here the relay is expected to
    // print an error and exit.
    QProcess p;
    p.start(QStringLiteral(VORN_RELAY_BINARY), {QStringLiteral("--rooms"), relay.rooms, QStringLiteral("--listen"),
                                                QStringLiteral("127.0.0.1:0")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(u"is not a rooms file"));
    // Read again after the failed start: a relay that replaced a file it can't parse with an empty
    // one would lose the rooms and their keys.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("This is not JSON, it was edited by hand.")) << "never emptied";
}

TEST(RelayTls, TheDeskAndItsPlayersOverTls) {
    test::TestCertificate certificate;
    ASSERT_TRUE(certificate.made);
    RelayProcess relay;
    ASSERT_TRUE(relay.addRoom());
    // --key here names the TLS key file; the room's key is a different thing and stays in
    // relay.key.
    ASSERT_TRUE(relay.start({QStringLiteral("--cert"), certificate.dir.filePath(QStringLiteral("cert.pem")),
                             QStringLiteral("--key"), certificate.dir.filePath(QStringLiteral("key.pem"))}))
        << qPrintable(relay.firstLine);
    // start() accepts either scheme, so this line is what ties the test to TLS.
    EXPECT_TRUE(relay.firstLine.startsWith(u"listening on https://"));
    VirtualTimerService timers;
    Player player{timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Offline, 64); }};
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("preferences.ini"))};
    RoomKeyStore keys{RoomKeyStore::Backend::Memory};
    BroadcasterOptions options;
    // The certificate was made for this test and is unknown to the system, so both the desk and
    // the listener below must be given it as a CA. Desk builds its options itself, which is why
    // the broadcaster is set up by hand here.
    options.extraCas = {certificate.cert};
    Broadcaster desk(player, timers, prefs, keys, options);

    QWebSocket listener;
    auto conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificate(certificate.cert);
    listener.setSslConfiguration(conf);
    int packets = 0;
    QObject::connect(&listener, &QWebSocket::binaryMessageReceived, [&](const QByteArray&) { ++packets; });
    listener.open(relay.url(QStringLiteral("/r/test/stream"), "wss"));
    // Connected before the desk starts, so the count includes the stream's first packets.
    ASSERT_TRUE(test::runUntil([&] { return listener.state() == QAbstractSocket::ConnectedState; }));

    desk.start({QStringLiteral("https://127.0.0.1:%1").arg(relay.port), relay.key});
    ASSERT_TRUE(test::runUntil([&] { return desk.state().status == u"live"; })) << qPrintable(desk.state().message.value_or(QString()));
    advanceVirtualTime(timers, player.context(), 200);
    EXPECT_TRUE(test::runUntil([&] { return packets >= 9; }));
    // Plain HTTP on a TLS port is no way in.
    EXPECT_FALSE(rawRequest(relay.port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n").startsWith("HTTP/1.1 200"));
    desk.stop();
}

// The listening page in a real browser: headless Chromium, a real click on
// "Listen", the desk's 440 Hz tone found by an analyser the test puts after
// the page's own graph. Runs in the "browser" test (ctest -L browser).
TEST(BrowserListening, APlayerHearsTheTableInChromium) {
    // Without the variable the test is skipped, so an ordinary run needs no Chromium.
    if (!qEnvironmentVariableIsSet("VORN_TEST_BROWSER"))
        GTEST_SKIP() << "runs in the vorn_browser test";
    RelayProcess relay;
    ASSERT_TRUE(relay.addRoom());
    ASSERT_TRUE(relay.start());
    // A desk as the program runs it: real timers, the null driver's clock.
    QtTimerService timers;
    Player player{timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Null, 256); }};
    const Doc doc = test::docFromText(test::kToneLibrary);
    ASSERT_EQ(QCoro::waitFor(player.playPlaylist(doc, doc->playlists->front())).played, 1);
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("preferences.ini"))};
    RoomKeyStore keys{RoomKeyStore::Backend::Memory};
    Broadcaster desk(player, timers, prefs, keys);
    desk.setNow({{"<b>Tavern</b>", json::object{{"color", "#60a5fa"}}}});
    desk.start({relay.address(), relay.key});
    ASSERT_TRUE(test::runUntil([&] { return desk.state().status == u"live"; }));

    test::Browser browser;
    ASSERT_TRUE(browser.start()) << "chromium did not start";
    // Every connection to the output also feeds an analyser the test reads.
    const QString analyser = QStringLiteral(R"(
      (() => {
        const connect = AudioNode.prototype.connect;
        AudioNode.prototype.connect = function (target, ...rest) {
          if (target instanceof AudioDestinationNode) {
            const a = target.context.createAnalyser();
            a.fftSize = 16384;
            connect.call(this, a);
            window.vornAnalyser = a;
          }
          return connect.call(this, target, ...rest);
        };
      })();)");
    const auto value = [](test::Browser::Tab& tab, const char* expression) {
        return tab.evaluate(QString::fromUtf8(expression));
    };
    auto tab = browser.newTab();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(tab->open(relay.url(QStringLiteral("/r/test"), "http"), analyser));
    // The page knows that the room is on air before any sound plays. The click comes after it, as
    // browsers hold back audio until the user has acted.
    ASSERT_TRUE(test::runUntil([&] { return value(*tab, "window.vornListen.status").toString() == u"on air"; }, 10000));
    ASSERT_TRUE(tab->click(QStringLiteral("listen")));
    // Waits until well over the analyser's 16384 samples have been decoded, so that the spectrum
    // read below comes from the tone and not from the silence before it.
    ASSERT_TRUE(test::runUntil([&] { return value(*tab, "window.vornListen.decodedFrames").toDouble() > 48000; }, 15000));
    EXPECT_EQ(value(*tab, "window.vornListen.path").toString(), QStringLiteral("webcodecs"));
    EXPECT_EQ(value(*tab, "document.getElementById('status').textContent").toString(), QStringLiteral("On air"));
    EXPECT_EQ(value(*tab, "document.getElementById('count').textContent").toString(), QStringLiteral("1 listening"));
    // A markup name is text.
    EXPECT_EQ(value(*tab, "document.querySelector('#now li').textContent").toString(), QStringLiteral("<b>Tavern</b>"));
    // The name shown with its tags, together with no b element in the list, proves that the page
    // inserts it as text.
    EXPECT_EQ(value(*tab, "document.querySelectorAll('#now b').length").toInt(), 0);
    ASSERT_TRUE(test::runUntil([&] { return desk.state().listeners == 1; }));
    // The loudest bin is the desk's tone.
    const double peakHz = value(*tab, R"((() => {
        const a = window.vornAnalyser;
        const bins = new Float32Array(a.frequencyBinCount);
        a.getFloatFrequencyData(bins);
        let best = 1;
        for (let i = 1; i < bins.length; i++) if (bins[i] > bins[best]) best = i;
        return best * a.context.sampleRate / a.fftSize;
      })())").toDouble();
    EXPECT_NEAR(peakHz, 440, 440 * 0.02);
    const double decoded = value(*tab, "window.vornListen.decodedFrames").toDouble();
    // Half a second later the count must have grown, which shows that playback goes on and didn't
    // stop after a first burst.
    test::runUntil([] { return false; }, 500);
    EXPECT_GT(value(*tab, "window.vornListen.decodedFrames").toDouble(), decoded);
    EXPECT_EQ(value(*tab, "window.vornListen.underruns").toInt(), 0);

    // A second tab plays close to the live edge.
    auto second = browser.newTab();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->open(relay.url(QStringLiteral("/r/test"), "http")));
    ASSERT_TRUE(test::runUntil([&] { return value(*second, "window.vornListen.status").toString() == u"on air"; }, 10000));
    ASSERT_TRUE(second->click(QStringLiteral("listen")));
    ASSERT_TRUE(test::runUntil([&] { return value(*second, "window.vornListen.decodedFrames").toDouble() > 24000; }, 15000));
    // Lets playback run for a second, so that the buffer is measured in steady play and not during
    // its start.
    test::runUntil([] { return false; }, 1000);
    EXPECT_LT(value(*second, "window.vornListen.bufferedMs").toDouble(), 300);
    ASSERT_TRUE(test::runUntil([&] { return desk.state().listeners == 2; }));

    // A browser without an audio decoder plays the Ogg stream, and says it is late.
    auto third = browser.newTab();
    ASSERT_TRUE(third);
    // Deleting AudioDecoder before the page's own script looks for it sends the page down its Ogg
    // path, in the same Chromium.
    ASSERT_TRUE(third->open(relay.url(QStringLiteral("/r/test"), "http"), QStringLiteral("delete window.AudioDecoder;")));
    ASSERT_TRUE(test::runUntil([&] { return value(*third, "window.vornListen.status").toString() == u"on air"; }, 10000));
    ASSERT_TRUE(third->click(QStringLiteral("listen")));
    // A moving currentTime shows that the audio element really plays the stream and hasn't merely
    // loaded it.
    ASSERT_TRUE(test::runUntil([&] { return value(*third, "document.getElementById('ogg').currentTime").toDouble() > 0.5; }, 20000));
    EXPECT_EQ(value(*third, "window.vornListen.path").toString(), QStringLiteral("ogg"));
    EXPECT_EQ(value(*third, "document.getElementById('late').textContent").toString(),
              QStringLiteral("This browser plays the table about 4 s late."));
    desk.stop();
}

} // namespace

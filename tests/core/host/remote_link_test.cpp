// The remote link on real sockets on 127.0.0.1: Qt's own WebSocket client,
// and a raw TCP socket for hand-written requests and frames. Everything runs
// in the test's event loop with a deadline; the rate limit runs on a clock
// the test sets.

#include "host/host_commands.h"
#include "host/remote_limits.h"
#include "host/remote_link.h"

#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtEndian>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

using namespace vorn;
using namespace vorn::remote;

namespace {

// What the desk heard from the link, in order.
struct Heard {
    // One text as the desk got it: the id the link gave its sender, and the raw bytes of the text.
    struct Message {
        std::int64_t client;
        QByteArray text;
    };

    // Both listeners only append, so the two vectors keep the order in which events came; how a
    // count and a message were interleaved is not kept.
    explicit Heard(HostEvents& events)
        : m_counts(events.listen("remote:clients",
                                 [this](const json::value& v) { counts.push_back(int(v.as_int64())); })),
          m_messages(events.listen("remote:message", [this](const json::value& v) {
              const auto& o = v.as_object();
              const auto& text = o.at("text").as_string();
              // Built from pointer and length, so the bytes are copied out of the event and a zero
              // byte inside the text would not cut it short.
              messages.push_back({o.at("client").as_int64(), QByteArray(text.data(), qsizetype(text.size()))});
          })) {}

    // The id of the client whose text this is, once it reached the desk.
    std::int64_t clientOf(const QByteArray& text) {
        // Ids start at 1 here, so -1 can stand for "not arrived" and is what the caller gets at
        // the deadline. Should two messages share a text, the later one gives the id, so the tests
        // send texts that differ.
        std::int64_t id = -1;
        test::runUntil([&] {
            for (const auto& m : messages)
                if (m.text == text)
                    id = m.client;
            return id >= 0;
        });
        return id;
    }

    // The whole history of client counts, one entry for each event: two clients joining and one
    // leaving read 1, 2, 1.
    std::vector<int> counts;
    std::vector<Message> messages;

private:
    // The subscriptions come after the vectors: members are built in this order, so the vectors
    // exist before a listener can fill them, and they are destroyed after the subscriptions.
    Subscription m_counts;
    Subscription m_messages;
};

// Qt's WebSocket client, keeping what it receives.
class Client {
public:
    // The handlers are connected before the socket is opened, so no early signal is lost. They
    // hold this object's address, so a Client must stay where it was made; a vector of them holds
    // pointers.
    explicit Client(int port) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& t) { texts.push_back(t); });
        QObject::connect(&socket, &QWebSocket::pong,
                         [this](quint64, const QByteArray& payload) { pongs.push_back(payload); });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { gone = true; });
        // This only starts the connection. The handshake goes on while the event loop runs, so a
        // test waits with open() before it relies on the client.
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    }
    // A disconnect ends the wait early and gives false, as the deadline does.
    bool open() {
        return test::runUntil([this] { return gone || socket.state() == QAbstractSocket::ConnectedState; }) && !gone;
    }
    // The close code and reason are read from the socket after this has returned true.
    bool closed() { return test::runUntil([this] { return gone; }); }

    QWebSocket socket;
    QStringList texts;
    std::vector<QByteArray> pongs;
    bool gone = false;
};

// One frame from the link, as Raw::frames() reads it. The payload is empty when the frame carried
// more than 125 bytes, so an empty payload does not prove an empty frame.
struct Frame {
    int opcode;
    QByteArray payload;
};

// A client frame: masked, as RFC 6455 asks of clients.
QByteArray clientFrame(int opcode, const QByteArray& payload, bool fin = true, std::optional<quint64> claimed = {}) {
    // The length in the header is the payload's own unless a claimed one is given, which lets a
    // test announce more bytes than it sends.
    QByteArray f;
    // The top bit says that this frame ends its message: a whole text message (opcode 1) starts
    // with 0x81, a first fragment with 0x01.
    f.append(char((fin ? 0x80 : 0) | opcode));
    const quint64 n = claimed.value_or(quint64(payload.size()));
    // The length takes the shortest of three forms. Four bytes of payload give the single byte
    // 0x84, which is the mask bit plus 4; 126 and 127 are not lengths but say that 2 or 8 length
    // bytes follow.
    if (n < 126) {
        f.append(char(0x80 | n));
    } else if (n < 65536) {
        f.append(char(0x80 | 126));
        f.append(char(n >> 8)).append(char(n & 0xff));
    } else {
        f.append(char(0x80 | 127));
        // Highest byte first: 65536 is the smallest length that comes here, and it is written as
        // 00 00 00 00 00 01 00 00.
        for (int shift = 56; shift >= 0; shift -= 8)
            f.append(char((n >> shift) & 0xff));
    }
    // A fixed mask gives the same bytes on every run. The receiver undoes it by the same XOR: 's'
    // (0x73) goes out as 0x61 under 0x12, and 0x61 under 0x12 is 0x73 again.
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    f.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        f.append(char(payload[i] ^ mask[i % 4]));
    return f;
}

// A raw TCP connection for requests and frames written by hand.
class Raw {
public:
    explicit Raw(int port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            // While reading is off the bytes stay in the socket. Together with a small read buffer
            // this is how a test plays a client that has stopped reading.
            if (reading)
                in += socket.readAll();
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { gone = true; });
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    }
    bool connected() {
        return test::runUntil([this] { return gone || socket.state() == QAbstractSocket::ConnectedState; }) && !gone;
    }
    // The status of the answer to a request; 0 when the link closed without one.
    int answer(const QByteArray& request) {
        // To be called before frames(): it removes the answer's head from the front of the input,
        // and the frame parser counts its position from that front.
        socket.write(request);
        test::runUntil([this] { return gone || in.contains("\r\n\r\n"); });
        const qsizetype end = in.indexOf("\r\n\r\n");
        if (end < 0 || !in.startsWith("HTTP/1.1 "))
            return 0;
        // "HTTP/1.1 " is 9 characters long, so the three digits of the status start at index 9.
        const int status = in.mid(9, 3).toInt();
        // Only the head goes. Frames that arrived in the same read stay, and the first of them now
        // starts at offset 0, where parsing begins.
        in.remove(0, end + 4);
        return status;
    }
    // Frames from the link (never masked), as far as they have arrived.
    std::vector<Frame> frames() {
        // Each call returns only the frames completed since the last call, because the position is
        // kept between calls. A caller that drops the result cannot get those frames again.
        std::vector<Frame> out;
        while (m_parsed + 2 <= in.size()) {
            const auto* p = reinterpret_cast<const unsigned char*>(in.constData()) + m_parsed;
            qsizetype head = 2;
            // The low seven bits are the length or one of the marks 126 and 127; the top bit is
            // the mask flag.
            quint64 n = p[1] & 0x7f;
            if (n == 126) {
                head = 4;
                if (m_parsed + head > in.size())
                    break;
                n = qFromBigEndian<quint16>(p + 2);
            } else if (n == 127) {
                head = 10;
                if (m_parsed + head > in.size())
                    break;
                n = qFromBigEndian<quint64>(p + 2);
            }
            // A frame that is only partly here leaves the position at its header, so the next call
            // reads it again from the start with more bytes behind it.
            if (m_parsed + head + qsizetype(n) > in.size())
                break;
            const int opcode = p[0] & 0x0f;
            // Long payloads are not kept: only their frame is.
            out.push_back({opcode, n <= 125 ? in.mid(m_parsed + head, qsizetype(n)) : QByteArray()});
            // The input is not trimmed, only the position moves, past the header and the payload:
            // a 5-byte text advances it by 7.
            m_parsed += head + qsizetype(n);
        }
        return out;
    }
    // The code and reason of the close frame the link sent, once it came.
    std::optional<std::pair<int, QByteArray>> closeFrame() {
        // Frames that came before the close are read and passed over here, so a test that wants
        // them must call frames() first. The first two payload bytes are the code, high byte first
        // (0x03 0xF1 is 1009), and the rest is the reason.
        std::optional<std::pair<int, QByteArray>> found;
        test::runUntil([&] {
            for (const Frame& f : frames())
                if (f.opcode == 0x8 && f.payload.size() >= 2)
                    found = std::pair{qFromBigEndian<quint16>(f.payload.constData()), f.payload.mid(2)};
            return found.has_value() || gone;
        });
        // The wait can also end by the disconnect or the deadline, so the input is parsed once
        // more before giving up.
        if (!found)
            for (const Frame& f : frames()) // what came with the end
                if (f.opcode == 0x8 && f.payload.size() >= 2)
                    found = std::pair{qFromBigEndian<quint16>(f.payload.constData()), f.payload.mid(2)};
        return found;
    }

    QTcpSocket socket;
    QByteArray in;
    // Switched off by a test to stop taking bytes in. Switching it on again does not fetch what is
    // already waiting in the socket; the test reads that itself.
    bool reading = true;
    bool gone = false;

private:
    // The offset in the input of the first byte not yet parsed. It holds only as long as nothing
    // is removed from the front of the input after parsing has begun.
    qsizetype m_parsed = 0;
};

// An upgrade request that the link accepts by default. PORT in the host or origin becomes the real
// port: with port 4000, "localhost:PORT" is sent as "localhost:4000". An empty optional leaves the
// whole header out.
QByteArray request(int port, QByteArray method = "GET", QByteArray path = "/",
                   std::optional<QByteArray> host = QByteArray("127.0.0.1:PORT"),
                   std::optional<QByteArray> origin = std::nullopt) {
    const QByteArray p = QByteArray::number(port);
    QByteArray r = method + ' ' + path + " HTTP/1.1\r\n";
    if (host)
        r += "Host: " + QByteArray(*host).replace("PORT", p) + "\r\n";
    // The same key serves every request, since answer() looks at the status alone and not at the
    // headers that come with it.
    r += "Upgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (origin)
        r += "Origin: " + QByteArray(*origin).replace("PORT", p) + "\r\n";
    return r + "\r\n";
}

// Each test makes its own link as a local, so the link is gone before the events, the listeners
// and the clock it uses, which live in the fixture.
class RemoteLinkTest : public ::testing::Test {
protected:
    RemoteOptions anyPort() {
        RemoteOptions o;
        // Port 0 asks the system for any free port, so tests do not compete for a fixed one; the
        // real number is read from port() after listen().
        o.firstPort = 0;
        o.lastPort = 0;
        // The link sees time move only when a test sets it, in milliseconds.
        o.clock = [this] { return now.load(); };
        return o;
    }

    // The events must be declared before the listeners, which subscribe to them while being built.
    HostEvents events;
    Heard heard{events};
    // Atomic because the test sets it while the link, which has a thread of its own, may be
    // reading it.
    std::atomic<std::int64_t> now{0};
};

} // namespace

TEST_F(RemoteLinkTest, ClientsTakeIdsAtAcceptAndCountOnlyOnceUpgraded) {
    RemoteLink link(events, anyPort());
    ASSERT_TRUE(link.listen());
    ASSERT_TRUE(link.port());
    const int port = *link.port();

    Client a(port);
    ASSERT_TRUE(a.open());
    a.socket.sendTextMessage(QStringLiteral("from a"));
    EXPECT_EQ(heard.clientOf("from a"), 1);
    Client b(port);
    ASSERT_TRUE(b.open());
    b.socket.sendTextMessage(QStringLiteral("from b"));
    EXPECT_EQ(heard.clientOf("from b"), 2);
    // Both joins must be counted before one client leaves, or the order 1, 2, 1 checked below
    // would not be certain.
    ASSERT_TRUE(test::runUntil([&] { return heard.counts.size() == 2; }));

    a.socket.close();
    // The leave is waited for before the next client joins, so the last count is 2 and not 3.
    ASSERT_TRUE(test::runUntil([&] { return heard.counts.size() == 3; }));

    // A plain TCP connection takes the next id at accept and is never counted.
    Raw plain(port);
    ASSERT_TRUE(plain.connected());
    Client c(port);
    ASSERT_TRUE(c.open());
    c.socket.sendTextMessage(QStringLiteral("from c"));
    // The first two clients took 1 and 2, so 4 here shows that the plain connection took 3 without
    // ever sending a byte.
    EXPECT_EQ(heard.clientOf("from c"), 4);
    ASSERT_TRUE(test::runUntil([&] { return heard.counts.size() == 4; }));
    EXPECT_EQ(heard.counts, (std::vector<int>{1, 2, 1, 2}));
    // This is the last id given out, not the one to come: four connections leave it at 4.
    EXPECT_EQ(link.state().nextId.load(), 4u);
    EXPECT_EQ(link.state().clients.load(), 2);
}

TEST_F(RemoteLinkTest, SendsThroughItsCommandsIgnoresBinaryAndAnswersPings) {
    RemoteLink link(events, anyPort());
    ASSERT_TRUE(link.listen());
    const int port = *link.port();
    HostCommandLayer commands;
    registerHostCommands(commands);
    // Before the link's own commands are registered this name already answers, with an error;
    // registering them afterwards gives it the link's answer.
    EXPECT_EQ(commands.call("remote_info").error(), QStringLiteral("the remote link is not running"));
    registerRemoteCommands(commands, link);
    // A fixed number, so whoever adds or removes a command the desk may call has to change it here
    // too.
    EXPECT_EQ(deskAllowedCommands().size(), 7u);
    const HostResult info = commands.call("remote_info");
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(compactJson(info.value()), R"({"port":)" + std::to_string(port) + "}");

    Client a(port);
    ASSERT_TRUE(a.open());
    Client b(port);
    ASSERT_TRUE(b.open());

    // A binary message reaches nobody; a ping gets its pong and the desk sees neither.
    a.socket.sendBinaryMessage("binary");
    // Sent after the binary message on the same connection, so its pong says that the link has
    // already read past that message.
    a.socket.ping("are you there");
    ASSERT_TRUE(test::runUntil([&] { return !a.pongs.empty(); }));
    EXPECT_EQ(a.pongs.front(), "are you there");
    a.socket.sendTextMessage(QStringLiteral("after"));
    b.socket.sendTextMessage(QStringLiteral("from b"));
    // The desk learns an id only from a message, so each client speaks once before anything is
    // addressed to it.
    const std::int64_t idA = heard.clientOf("after");
    const std::int64_t idB = heard.clientOf("from b");
    ASSERT_TRUE(test::runUntil([&] { return heard.messages.size() == 2; }));
    EXPECT_NE(idA, idB);

    // A null client and an absent one both mean everybody. An id that nobody has is accepted and
    // reaches no one, while a client that is text, negative or fractional, or a text that is
    // missing or a number, is refused.
    const struct {
        json::object args;
        bool ok;
    } sends[] = {
        {{{"client", nullptr}, {"text", "to all"}}, true},
        {{{"client", idB}, {"text", "to b"}}, true},
        {{{"client", 999}, {"text", "to nobody"}}, true},
        {{{"client", "1"}, {"text", "client as text"}}, false},
        {{{"client", -1}, {"text", "negative client"}}, false},
        {{{"client", 1.5}, {"text", "fractional client"}}, false},
        {{{"client", idA}}, false},
        {{{"text", 5}}, false},
        {{{"text", "absent client: to all"}}, true},
    };
    for (const auto& s : sends) {
        const HostResult r = commands.call("remote_send", s.args);
        EXPECT_EQ(r.ok(), s.ok) << compactJson(s.args);
        if (r.ok()) {
            EXPECT_TRUE(r.value().is_null());
        }
    }
    // The last send goes to both clients, so once it is here the earlier ones are too; a refused
    // text that slipped through would show up in the lists below.
    ASSERT_TRUE(test::runUntil([&] { return a.texts.size() == 2 && b.texts.size() == 3; }));
    EXPECT_EQ(a.texts, (QStringList{QStringLiteral("to all"), QStringLiteral("absent client: to all")}));
    EXPECT_EQ(b.texts,
              (QStringList{QStringLiteral("to all"), QStringLiteral("to b"), QStringLiteral("absent client: to all")}));
    EXPECT_EQ(heard.messages.size(), 2u);
    EXPECT_FALSE(a.gone || b.gone);
}

TEST_F(RemoteLinkTest, TakesTheFirstFreePortOfItsRangeOrTellsWhy) {
    // Two neighbouring ports: the test holds the first.
    QTcpServer holder;
    int first = 0;
    // The system picks the holder's port and the probe tries the one above it; if that is taken,
    // another pair is tried. The probe lets go of its port at the end of each round, so the link
    // can have it.
    for (int attempt = 0; attempt < 50 && first == 0; ++attempt) {
        holder.close();
        ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
        QTcpServer probe;
        // Port 65535 has no neighbour above it, so it is passed over.
        if (holder.serverPort() < 65535 && probe.listen(QHostAddress::LocalHost, holder.serverPort() + 1))
            first = holder.serverPort();
    }
    ASSERT_NE(first, 0);

    RemoteOptions range = anyPort();
    range.firstPort = first;
    range.lastPort = first + 1;
    RemoteLink second(events, range);
    // Before listen() the answer is port 0 and no error; only a listen() that failed turns it into
    // an error, as the next link shows.
    EXPECT_EQ(compactJson(second.info().value()), R"({"port":0})"); // not listening yet
    ASSERT_TRUE(second.listen());
    EXPECT_EQ(second.port(), first + 1);
    EXPECT_TRUE(second.problem().isEmpty());
    EXPECT_EQ(compactJson(second.info().value()), R"({"port":)" + std::to_string(first + 1) + "}");

    // Now every port of the range is held.
    RemoteLink none(events, range);
    // The test still holds the first port and the link above holds the second, so both must stay
    // alive up to here.
    EXPECT_FALSE(none.listen());
    EXPECT_FALSE(none.port());
    const QString why = QStringLiteral("no free port from %1 to %2").arg(first).arg(first + 1);
    EXPECT_EQ(none.problem(), why);
    EXPECT_FALSE(none.info().ok());
    EXPECT_EQ(none.info().error(), why);
    none.send(std::nullopt, "nobody listens"); // nothing to send through, nothing breaks
    EXPECT_FALSE(none.listen());               // tried once
}

TEST_F(RemoteLinkTest, ServesDeckSoftwareAndRefusesPages) {
    RemoteLink link(events, anyPort());
    ASSERT_TRUE(link.listen());
    const int port = *link.port();
    // The Host header is there by default, so leaving it out has to be asked for with an empty
    // value.
    const std::optional<QByteArray> none;
    const struct {
        const char* name;
        QByteArray request;
        int status;
    } cases[] = {
        {"no Origin", request(port), 101},
        {"own Origin", request(port, "GET", "/", "127.0.0.1:PORT", "http://127.0.0.1:PORT"), 101},
        {"own Origin by name", request(port, "GET", "/", "localhost:PORT", "http://localhost:PORT"), 101},
        {"Host by name in capitals", request(port, "GET", "/", "LocalHost:PORT"), 101},
        {"a query", request(port, "GET", "/?deck=1"), 101},
        {"a page's Origin", request(port, "GET", "/", "127.0.0.1:PORT", "http://evil.example"), 403},
        {"a secure page's Origin", request(port, "GET", "/", "127.0.0.1:PORT", "https://evil.example"), 403},
        {"Origin null", request(port, "GET", "/", "127.0.0.1:PORT", "null"), 403},
        {"a file's Origin", request(port, "GET", "/", "127.0.0.1:PORT", "file://"), 403},
        {"a page on the link's port", request(port, "GET", "/", "127.0.0.1:PORT", "http://evil.example:PORT"), 403},
        {"own Origin in capitals", request(port, "GET", "/", "127.0.0.1:PORT", "HTTP://127.0.0.1:PORT"), 403},
        {"own Origin on another port", request(port, "GET", "/", "127.0.0.1:PORT", "http://127.0.0.1:1"), 403},
        {"an extension's Origin", request(port, "GET", "/", "127.0.0.1:PORT", "chrome-extension://abc"), 403},
        {"a rebound name", request(port, "GET", "/", "evil.example:PORT"), 403},
        {"another port", request(port, "GET", "/", "127.0.0.1:1"), 403},
        {"no port", request(port, "GET", "/", "127.0.0.1"), 403},
        {"no Host", request(port, "GET", "/", none), 403},
        {"another path", request(port, "GET", "/evil"), 404},
        {"a POST", request(port, "POST", "/"), 404},
        {"not a request", "hello\r\n\r\n", 400},
        {"a head past its limit", "GET / HTTP/1.1\r\nX: " + QByteArray(kMaxHeadBytes, 'x'), 0},
    };
    int upgraded = 0;
    for (const auto& c : cases) {
        Raw raw(port);
        ASSERT_TRUE(raw.connected()) << c.name;
        EXPECT_EQ(raw.answer(c.request), c.status) << c.name;
        if (c.status == 101) {
            ++upgraded;
            // Each served case adds two counts, 1 when it joins and 0 when it leaves: the third
            // one brings the total to 5 here and to 6 after the abort.
            ASSERT_TRUE(test::runUntil([&] { return int(heard.counts.size()) == 2 * upgraded - 1; })) << c.name;
            // An abort drops the connection with no close frame, and the link must count the
            // client as gone all the same.
            raw.socket.abort();
            ASSERT_TRUE(test::runUntil([&] { return int(heard.counts.size()) == 2 * upgraded; })) << c.name;
        } else {
            EXPECT_TRUE(test::runUntil([&] { return raw.gone; })) << c.name;
        }
    }
    // A last upgrade: had a refused request counted, its count would come before this one's.
    Client last(port);
    ASSERT_TRUE(last.open());
    ASSERT_TRUE(test::runUntil([&] { return int(heard.counts.size()) == 2 * upgraded + 1; }));
    // Five cases are upgraded, so this is 1, 0 five times and a final 1, eleven entries in all.
    std::vector<int> expected;
    for (int i = 0; i < upgraded; ++i)
        expected.insert(expected.end(), {1, 0});
    expected.push_back(1);
    EXPECT_EQ(heard.counts, expected);
    // Refused connections take an id as well: one for each case and one for the last client.
    EXPECT_EQ(link.state().nextId.load(), std::size(cases) + 1);
}

TEST_F(RemoteLinkTest, SizesAnswerDropOrClose) {
    RemoteLink link(events, anyPort());
    ASSERT_TRUE(link.listen());
    const int port = *link.port();

    // Up to 64 KiB reaches the desk; above it is answered and dropped, and the client stays.
    Client sender(port);
    ASSERT_TRUE(sender.open());
    // Both limits belong to the allowed side: exactly 64 KiB still reaches the desk, and exactly 1
    // MiB is still only dropped, with the client kept.
    const struct {
        qsizetype bytes;
        bool reaches;
    } sizes[] = {{kMaxMessageBytes, true}, {kMaxMessageBytes + 1, false}, {kMaxFrameBytes, false}, {5, true}};
    for (const auto& s : sizes)
        sender.socket.sendTextMessage(QString(s.bytes, QLatin1Char('a')));
    // The shortest text goes last on the same connection, so its arrival says that the three
    // before it have been dealt with.
    ASSERT_TRUE(test::runUntil([&] { return heard.messages.size() == 2 && sender.texts.size() == 2; }));
    EXPECT_EQ(heard.messages[0].text.size(), kMaxMessageBytes);
    EXPECT_EQ(heard.messages[1].text.size(), 5);
    EXPECT_EQ(sender.texts, QStringList(2, QString::fromLatin1(kTooLargeText)));
    EXPECT_FALSE(sender.gone);

    // A message above 1 MiB (in frames of Qt's size) closes with 1009.
    Client big(port);
    ASSERT_TRUE(big.open());
    big.socket.sendTextMessage(QString(kMaxFrameBytes + 1, QLatin1Char('b')));
    ASSERT_TRUE(big.closed());
    EXPECT_EQ(int(big.socket.closeCode()), kCloseTooBig);

    // By hand: one frame that says it is above 1 MiB, and text that is not UTF-8.
    const struct {
        const char* name;
        QByteArray frame;
        int code;
    } frames[] = {
        {"a frame above 1 MiB", clientFrame(0x1, QByteArray(1024, 'c'), true, quint64(kMaxFrameBytes) + 1),
         kCloseTooBig},
        {"text not UTF-8", clientFrame(0x1, QByteArray("\xff\xfe not text")), kCloseNotUtf8},
    };
    for (const auto& f : frames) {
        Raw raw(port);
        ASSERT_TRUE(raw.connected()) << f.name;
        ASSERT_EQ(raw.answer(request(port)), 101) << f.name;
        raw.socket.write(f.frame);
        const auto close = raw.closeFrame();
        ASSERT_TRUE(close) << f.name;
        EXPECT_EQ(close->first, f.code) << f.name;
    }
    // Still the two texts from the start: neither the message that was too big nor the frames made
    // by hand got through.
    EXPECT_EQ(heard.messages.size(), 2u);
    EXPECT_FALSE(sender.gone);
}

TEST_F(RemoteLinkTest, AFloodIsDroppedToldOnceASecondAndCutAfterTenSeconds) {
    RemoteLink link(events, anyPort());
    ASSERT_TRUE(link.listen());
    Client flood(*link.port());
    ASSERT_TRUE(flood.open());

    // Each second of the link's clock: the bucket's worth and five more, then
    // a ping whose pong says the link has read them all.
    std::size_t reached = 0;
    for (int second = 0; second <= 10; ++second) {
        // The clock moves only after the pong of the second before, so no message is judged under
        // a later second than the one it was sent in.
        now = second * 1000;
        // The first second may spend the full bucket. It is empty after that, so each later second
        // has only what one second puts back.
        const int allowed = second == 0 ? kRateBurst : kRatePerSecond;
        for (int i = 0; i < allowed + 5; ++i)
            flood.socket.sendTextMessage(QStringLiteral("press %1.%2").arg(second).arg(i));
        reached += std::size_t(allowed);
        // The eleventh round is the one that ends in the close, so there is no pong to wait for.
        if (second < 10) {
            flood.socket.ping(QByteArray::number(second));
            ASSERT_TRUE(test::runUntil([&] { return flood.pongs.size() == std::size_t(second + 1); })) << second;
            ASSERT_TRUE(test::runUntil([&] { return heard.messages.size() == reached; })) << second;
            // One "too many" a second, however many were dropped.
            EXPECT_EQ(flood.texts, QStringList(second + 1, QString::fromLatin1(kTooManyText))) << second;
            EXPECT_FALSE(flood.gone) << second;
        }
    }
    ASSERT_TRUE(flood.closed());
    EXPECT_EQ(int(flood.socket.closeCode()), kClosePolicy);
    EXPECT_EQ(flood.socket.closeReason(), QString::fromLatin1(kTooManyReason));
    ASSERT_TRUE(test::runUntil([&] { return heard.messages.size() >= reached; }));
    // The wait above accepts more than expected so that a surplus shows up here as a wrong number
    // and not as a timeout.
    EXPECT_EQ(heard.messages.size(), reached);
    // Numbering starts at 0, so with 100 allowed in that second the last one through is 99 and the
    // five after it were dropped.
    EXPECT_EQ(heard.messages.back().text, "press 10.99");
}

TEST_F(RemoteLinkTest, AClientThatNeverReadsIsClosedAndTheOthersAreServed) {
    RemoteLink link(events, anyPort());
    ASSERT_TRUE(link.listen());
    const int port = *link.port();
    Client healthy(port);
    ASSERT_TRUE(healthy.open());
    healthy.socket.sendTextMessage(QStringLiteral("healthy"));
    const std::int64_t healthyId = heard.clientOf("healthy");

    Raw slow(port);
    ASSERT_TRUE(slow.connected());
    ASSERT_EQ(slow.answer(request(port)), 101);
    slow.socket.write(clientFrame(0x1, "slow"));
    const std::int64_t slowId = heard.clientOf("slow");
    ASSERT_TRUE(test::runUntil([&] { return heard.counts.size() == 2; }));

    // It stops reading; the desk sends it 40 MiB, far past its backlog and
    // whatever the system buffers.
    slow.reading = false;
    // Without a limit Qt would go on taking bytes from the system into its own buffer. With 4096
    // it stops, the system's buffers fill, and the link's sends have nowhere to go.
    slow.socket.setReadBufferSize(4096);
    const QByteArray mebibyte(1024 * 1024, 'm');
    for (int i = 0; i < 40; ++i)
        link.send(std::uint64_t(slowId), mebibyte);
    // The third count is the slow client being given up; the healthy one remains.
    ASSERT_TRUE(test::runUntil([&] { return heard.counts.size() == 3; }));
    EXPECT_EQ(heard.counts, (std::vector<int>{1, 2, 1}));

    link.send(std::uint64_t(healthyId), "still served");
    ASSERT_TRUE(test::runUntil([&] { return healthy.texts.size() == 1; }));
    EXPECT_EQ(healthy.texts.front(), QStringLiteral("still served"));

    // Reading again, it finds the close at the end of what was already on its way.
    slow.reading = true;
    // Zero means no limit, so the socket takes in everything that is still on its way.
    slow.socket.setReadBufferSize(0);
    // Bytes already in the socket's buffer may bring no new readyRead, so they are fetched by
    // hand, and behind them the close can come in.
    slow.in += slow.socket.readAll();
    const auto close = slow.closeFrame();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->first, kClosePolicy);
    EXPECT_EQ(close->second, kTooSlowReason);
    EXPECT_FALSE(healthy.gone);
}

TEST_F(RemoteLinkTest, QuittingClosesEveryClientGoingAway) {
    // Held by a pointer so that the test can end the link while its clients are still there to see
    // it.
    auto link = std::make_unique<RemoteLink>(events, anyPort());
    ASSERT_TRUE(link->listen());
    Client a(*link->port());
    Client b(*link->port());
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    ASSERT_TRUE(test::runUntil([&] { return heard.counts.size() == 2; }));
    link->send(std::nullopt, "queued before the end");
    // The clients see the close only afterwards, when closed() runs the event loop again.
    link.reset(); // joins the link's thread
    ASSERT_TRUE(a.closed());
    ASSERT_TRUE(b.closed());
    for (Client* c : {&a, &b}) {
        EXPECT_EQ(int(c->socket.closeCode()), kCloseGoingAway);
        // The text sent just before the end must arrive ahead of the close and not be lost with
        // the link.
        EXPECT_EQ(c->texts, QStringList{QStringLiteral("queued before the end")});
    }
    EXPECT_EQ(heard.counts, (std::vector<int>{1, 2})); // the end is not told to a desk that is going
}

TEST_F(RemoteLinkTest, FiftyDecksAtOnceAndAMessageWhoseFragmentsNeverEnd) {
    RemoteLink link(events, anyPort());
    ASSERT_TRUE(link.listen());
    const int port = *link.port();
    std::vector<std::unique_ptr<Client>> decks;
    // All fifty are started before any is waited for, so their handshakes overlap.
    for (int i = 0; i < 50; ++i)
        decks.push_back(std::make_unique<Client>(port));
    for (auto& d : decks)
        ASSERT_TRUE(d->open());
    ASSERT_TRUE(test::runUntil([&] { return link.state().clients.load() == 50; }));

    // One deck starts a message and never finishes it, past what the link holds.
    Raw endless(port);
    ASSERT_TRUE(endless.connected());
    ASSERT_EQ(endless.answer(request(port)), 101);
    const QByteArray piece(64 * 1024, 'a');
    endless.socket.write(clientFrame(0x1, piece, false));
    // Opcode 0 continues the message and no frame is marked as the last. With 64 KiB pieces and a
    // limit of 1 MiB this sends 16 more, 17 in all, so the total passes the limit by one piece
    // although each frame is far below it.
    for (qsizetype sent = piece.size(); sent <= kMaxFrameBytes; sent += piece.size())
        endless.socket.write(clientFrame(0x0, piece, false));
    const auto closed = endless.closeFrame();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->first, kCloseTooBig);

    // Meanwhile every deck is served, and nothing of the endless one reached the desk.
    link.send(std::nullopt, QByteArrayLiteral(R"({"type":"state","items":[]})"));
    // Exactly one text each: a deck that was sent the state twice would fail here as well.
    ASSERT_TRUE(test::runUntil([&] {
        return std::all_of(decks.begin(), decks.end(), [](const auto& d) { return d->texts.size() == 1; });
    }));
    decks.front()->socket.sendTextMessage(QStringLiteral(R"({"type":"hello"})"));
    // Real ids start at 1, and -1 would mean that the text never came.
    EXPECT_GE(heard.clientOf(QByteArrayLiteral(R"({"type":"hello"})")), 1);
    EXPECT_TRUE(std::none_of(heard.messages.begin(), heard.messages.end(),
                             [](const Heard::Message& m) { return m.text.startsWith("aaaa"); }));
}

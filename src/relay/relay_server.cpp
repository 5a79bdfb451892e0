/*
 * Relays live audio from one desk per room to its listeners. The accept loop hands each connection
 * to an HttpSession, which answers pages itself or moves its stream into a longer-lived peer. A
 * desk's messages go from WsPeer to the shared Impl, which checks that the sender is still the
 * room's publisher and passes them on to the listeners and the room's Icecast source. Peers live
 * through their pending handlers, and rooms refer to them by weak pointers. No locks guard the
 * shared state, so the io_context has to be run by a single thread.
 */
#include "relay_server.h"

#include "assets.h"
#include "ogg_opus.h"
#include "wire/relay_wire.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <array>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace vorn::relay {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Text = std::shared_ptr<const std::string>;
using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using Request = http::request<http::string_body>;

namespace {

Text textOf(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

void log(const std::string& line) { std::cerr << "vorn-relay: " << line << std::endl; }

// Sent with the pages and with the Ogg stream alike, so a page that needs a new kind of resource
// needs a change here first.
constexpr const char* kSecurityPolicy = "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                                        "media-src 'self'; img-src data:";

// The room of "/r/<room>" or "/r/<room>/<rest>".
std::optional<std::string> roomOfPath(std::string_view path, std::string_view rest) {
    // The name is whatever stands before the first slash of the tail, and what follows has to
    // equal rest exactly: with rest "stream", "/r/abc/stream" gives "abc" while "/r/abc/stream/x"
    // gives nothing. With an empty rest both "/r/abc" and "/r/abc/" match.
    if (!path.starts_with(wire::kRoomPathPrefix))
        return std::nullopt;
    std::string_view tail = path.substr(wire::kRoomPathPrefix.size());
    const auto slash = tail.find('/');
    const std::string_view name = tail.substr(0, slash);
    const std::string_view after = slash == std::string_view::npos ? std::string_view() : tail.substr(slash + 1);
    if (after != rest || !isRoomName(name))
        return std::nullopt;
    return std::string(name);
}

// Without a '?' find returns npos, and substr then yields the whole target. The result is a view,
// so it lasts no longer than the string behind target.
std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

std::string base64(std::string_view bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Whole groups of three bytes become four characters of six bits each. The cast through
    // uint8_t matters where char is signed: a byte above 127 would otherwise be sign-extended and
    // spill ones over its neighbours.
    for (; i + 2 < bytes.size(); i += 3) {
        const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8)
                       | std::uint8_t(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6)
            out.push_back(abc[(n >> k) & 63]);
    }
    // One or two bytes are left over, and '=' fills the group up to four characters. "Ma" has two,
    // so it gives "TWE="; "M" alone gives "TQ==". An input whose length is a multiple of three
    // skips this, and an empty one gives an empty string.
    if (i < bytes.size()) {
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out.push_back(abc[(n >> 18) & 63]);
        out.push_back(abc[(n >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? abc[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

} // namespace

// A room's stream fed as a source to an Icecast mount (HTTP PUT of Ogg
// Opus), so a room that outgrows one relay rides Icecast's own relays. It
// follows the room on air, and tries again 3 s after a failure, like a desk.
class IcecastSource : public std::enable_shared_from_this<IcecastSource> {
public:
    IcecastSource(net::io_context& io, std::string room, IcecastMount mount, std::string password)
        : m_room(std::move(room)), m_mount(std::move(mount)), m_password(std::move(password)), m_socket(io),
          m_resolver(io), m_retry(io) {}

    // m_wanted is what the asynchronous steps look at before going on. Handlers already queued
    // when stop() runs still get called; they find it false and end in later() without arming a
    // retry.
    void begin() {
        m_wanted = true;
        connect();
    }
    void stop() {
        m_wanted = false;
        m_retry.cancel();
        drop();
    }
    // Packets that come before the server has accepted the source, or while too many bytes wait,
    // are left out rather than stored, so a slow mount can't grow the queue without bound. The Ogg
    // stream may answer a packet with an empty page, and then there is nothing to queue.
    void packet(const Text& data) {
        if (!m_streaming || m_queued >= kListenerQueueBytes)
            return;
        const std::string page = m_ogg->page(*data);
        if (!page.empty())
            queue(textOf(page));
    }

private:
    // Each attempt starts from a closed socket and a fresh Ogg stream, because the server sees a
    // new connection as a new stream that has to begin with its headers. The handlers hold a
    // shared pointer to the source, which keeps it alive between the steps.
    void connect() {
        drop();
        m_ogg = std::make_unique<OggOpusStream>(0x69636563); // "icec"
        m_resolver.async_resolve(m_mount.host, m_mount.port,
                                 [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type found) {
                                     if (ec || !self->m_wanted)
                                         return self->later();
                                     net::async_connect(self->m_socket, found,
                                                        [self](beast::error_code e, const tcp::endpoint&) {
                                                            if (e || !self->m_wanted)
                                                                return self->later();
                                                            self->request();
                                                        });
                                 });
    }

    // The request string is held by shared pointer and captured in the handler, since async_write
    // only refers to the bytes and they have to outlive this function. No body length is given:
    // the audio simply follows once the server has answered.
    void request() {
        auto text = std::make_shared<std::string>(
            "PUT " + m_mount.path + " HTTP/1.1\r\nHost: " + m_mount.host + ":" + m_mount.port
            + "\r\nAuthorization: Basic " + base64("source:" + m_password)
            + "\r\nUser-Agent: vorn-relay\r\nContent-Type: audio/ogg\r\nIce-Public: 0\r\nIce-Name: " + m_room
            + "\r\nExpect: 100-continue\r\n\r\n");
        net::async_write(m_socket, net::buffer(*text), [self = shared_from_this(), text](beast::error_code ec, std::size_t) {
            if (ec)
                return self->later();
            net::async_read_until(self->m_socket, net::dynamic_buffer(self->m_response), "\r\n\r\n",
                                  [self](beast::error_code e, std::size_t) { self->answered(e); });
        });
    }

    // Only the status line decides: a 100 or a 200 opens the stream, anything else leads to
    // another try in 3 s.
    void answered(beast::error_code ec) {
        if (ec)
            return later();
        const std::string status = m_response.substr(0, m_response.find('\r'));
        m_response.clear();
        if (status.find(" 100") == std::string::npos && status.find(" 200") == std::string::npos) {
            // A refusal is logged once, not at each retry. m_told is cleared when the server
            // accepts, so a refusal after a working spell is logged again, whereas m_said is never
            // cleared and the "feeding" line appears once per source.
            if (!m_told)
                log("room " + m_room + ": the Icecast server refused the source (" + status + ")");
            m_told = true;
            return later();
        }
        if (!std::exchange(m_said, true))
            log("room " + m_room + ": feeding its Icecast mount");
        m_told = false;
        // m_streaming has to be set before the headers are queued, as writeNext() sends nothing
        // without it. The headers also go in here, in the same handler, so no packet's page can
        // get ahead of them.
        m_streaming = true;
        queue(textOf(m_ogg->headers()));
        drain();
    }

    // Whatever Icecast says from now on (a "200 OK" after the "100 Continue")
    // is read and dropped; a read that fails says it went away.
    void drain() {
        m_socket.async_read_some(net::buffer(m_sink), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec)
                return self->later();
            self->drain();
        });
    }

    // m_queued counts the bytes of the message being written too, since writeNext() takes them off
    // only when the write has completed.
    void queue(Text bytes) {
        m_queued += bytes->size();
        m_queue.push_back(std::move(bytes));
        if (!m_writing)
            writeNext();
    }

    // Keeps a single write under way and is called again by its completion until the queue is
    // empty. Two overlapping async_write calls on one socket could mix their bytes and break the
    // Ogg pages.
    void writeNext() {
        if (m_queue.empty() || !m_streaming) {
            m_writing = false;
            return;
        }
        m_writing = true;
        net::async_write(m_socket, net::buffer(*m_queue.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            // drop() may have emptied the queue while this write was pending, so there may be no
            // front element left to take off.
            if (!self->m_queue.empty()) {
                self->m_queued -= self->m_queue.front()->size();
                self->m_queue.pop_front();
            }
            self->m_writing = false;
            if (ec)
                return self->later();
            self->writeNext();
        });
    }

    // Closing the socket makes the pending reads and writes complete with an error, which brings
    // their handlers to later(). The error codes are ignored because the socket may not be
    // connected, or not even open, as on the first connect().
    void drop() {
        m_streaming = false;
        m_queue.clear();
        m_queued = 0;
        beast::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
    }

    void later() {
        // A broken connection is usually reported twice, by the read in drain() and by a write.
        // The first report clears m_streaming and arms the timer; the second stops here, so one
        // failure leads to one retry.
        if (!m_streaming && m_retryArmed)
            return;
        drop();
        if (!m_wanted)
            return;
        m_retryArmed = true;
        m_retry.expires_after(std::chrono::seconds(3));
        m_retry.async_wait([self = shared_from_this()](beast::error_code ec) {
            // Cleared also when the wait was cancelled by stop(), and before connect(), so that a
            // failure of the new attempt can arm the timer again.
            self->m_retryArmed = false;
            if (!ec && self->m_wanted)
                self->connect();
        });
    }

    std::string m_room;
    IcecastMount m_mount;
    std::string m_password;
    tcp::socket m_socket;
    tcp::resolver m_resolver;
    net::steady_timer m_retry;
    std::unique_ptr<OggOpusStream> m_ogg;
    std::string m_response;
    std::array<char, 256> m_sink{};
    // The front element is the one being written; it stays in place until its write completes
    // because the socket reads from its bytes.
    std::deque<Text> m_queue;
    std::size_t m_queued = 0;
    bool m_wanted = false;
    bool m_streaming = false;
    bool m_writing = false;
    bool m_retryArmed = false;
    bool m_told = false;
    bool m_said = false;
};

namespace {

} // namespace

// A WebSocket the relay can send to: a desk or a listener.
class Peer {
public:
    enum class Role { Publisher, Listener };
    virtual ~Peer() = default;
    // Queues a message; a droppable one (a packet) is skipped while the
    // peer has kListenerQueueBytes waiting.
    virtual void send(const Text& data, bool binary, bool droppable) = 0;
    // The first reason given is the one a WebSocket peer sends; a peer on plain HTTP has no close
    // frame to carry a code or reason and ignores both.
    virtual void end(websocket::close_code code, std::string reason) = 0;
    std::string room;
    Role role = Role::Listener;
    // Counts the droppable messages this peer did not get because its queue was full.
    std::uint64_t skipped = 0;
};

// What the relay knows of one room, kept between connections. The peers are weak so that a room
// never keeps a dead socket open. The timers sit behind pointers because a steady_timer needs an
// io_context to be built, while the map has to be able to create an empty RoomState.
struct RoomState {
    std::weak_ptr<Peer> publisher;
    std::vector<std::weak_ptr<Peer>> listeners;
    // The last list the desk sent, already in the form listeners get, so that one who joins later
    // can be given it at once. It is emptied when a desk joins and when the room goes off air.
    Text now;
    // Stays true while a desk that dropped out may still come back, so it can be true with no
    // publisher; only the offAir timer clears it.
    bool live = false;
    std::unique_ptr<net::steady_timer> offAir;
    std::unique_ptr<net::steady_timer> merge;
    bool mergeArmed = false;
    // The count last told to the room. No real count is -1, so before a first announcement any
    // number of listeners counts as a change.
    std::int64_t lastCount = -1;
    std::shared_ptr<IcecastSource> icecast;
};

// The hub shared by all connections: it maps room names to their state and decides who may send
// and who receives. Peers hold it by shared pointer, so it outlives the Server object for as long
// as a connection remains.
struct Server::Impl : std::enable_shared_from_this<Impl> {
    net::io_context& io;
    Options options;
    Rooms rooms;
    tcp::acceptor acceptor;
    std::optional<ssl::context> tls;
    net::steady_timer reload;
    // Counts the HttpSession objects alive, through their constructor and destructor, so an idle
    // keep-alive connection counts as well. A stream moved into a peer no longer does once its
    // session is gone.
    int handshakes = 0;
    // A std::map keeps its elements where they are when others are added, so a RoomState reference
    // stays good while another room is created.
    std::map<std::string, RoomState, std::less<>> states;
    // The Icecast source password, from the environment only.
    std::string icecastPassword;

    Impl(net::io_context& context, const Options& o, Rooms r)
        : io(context), options(o), rooms(std::move(r)), acceptor(context), reload(context) {
        if (const char* p = std::getenv("VORN_ICECAST_PASSWORD"))
            icecastPassword = p;
    }

    // Called each time a desk joins, and does nothing if the source is already there: a desk that
    // reconnects before the room goes off air continues the same Icecast connection. A room
    // without a mount, with one that does not parse, or without a password is left unfed.
    void feedIcecast(const std::string& room) {
        RoomState& s = state(room);
        if (s.icecast)
            return;
        const Room* r = rooms.byName(room);
        if (!r || r->icecast.empty())
            return;
        const auto mount = icecastMountOf(r->icecast);
        if (!mount)
            return;
        if (icecastPassword.empty()) {
            log("room " + room + " has an Icecast mount, but VORN_ICECAST_PASSWORD is not set: not feeding it");
            return;
        }
        s.icecast = std::make_shared<IcecastSource>(io, room, *mount, icecastPassword);
        s.icecast->begin();
    }
    void stopIcecast(RoomState& s) {
        // The pointer is emptied first and the source stopped after. Handlers still pending hold
        // their own reference, so the source goes away when the last of them has run.
        if (auto source = std::exchange(s.icecast, nullptr))
            source->stop();
    }

    // Creates the room's state on first use. The two timers are made together, so looking at one
    // tells whether both exist. Callers are expected to pass a name already checked against the
    // rooms file, as an unknown one would add an entry.
    RoomState& state(const std::string& name) {
        auto& s = states[name];
        if (!s.offAir) {
            s.offAir = std::make_unique<net::steady_timer>(io);
            s.merge = std::make_unique<net::steady_timer>(io);
        }
        return s;
    }

    // Gives strong pointers to the peers that still exist and removes the expired entries on the
    // way. Callers loop over this copy and not over the list itself, because ending an Ogg peer
    // calls listenerLeft() at once, which erases from that list.
    static std::vector<std::shared_ptr<Peer>> alive(std::vector<std::weak_ptr<Peer>>& peers) {
        std::vector<std::shared_ptr<Peer>> out;
        std::erase_if(peers, [&](const std::weak_ptr<Peer>& w) {
            auto p = w.lock();
            if (!p)
                return true;
            out.push_back(std::move(p));
            return false;
        });
        return out;
    }

    void toListeners(RoomState& s, const Text& text, bool binary, bool droppable) {
        for (const auto& l : alive(s.listeners))
            l->send(text, binary, droppable);
    }

    // A desk with the room's key joined; the one before it, if any, is replaced.
    void publisherJoined(const std::shared_ptr<Peer>& p) {
        RoomState& s = state(p->room);
        // The old desk is told before its socket is ended, as a WsPeer takes no message after
        // end(). Its own departure is reported later, when s.publisher is already the new desk, so
        // publisherLeft() ignores it and the room stays on air.
        if (auto old = s.publisher.lock(); old && old != p) {
            old->send(textOf(wire::replacedMessage()), false, false);
            old->end(websocket::close_code::normal, "replaced");
            log("room " + p->room + ": another desk took it over");
        }
        s.publisher = p;
        // Calls off the off-air countdown of a desk that left a moment ago. A handler that was
        // already due can still run without an error, which is why it looks for a publisher again.
        s.offAir->cancel();
        const bool wasLive = s.live;
        s.live = true;
        s.now.reset();
        const auto n = std::int64_t(alive(s.listeners).size());
        // The hello carries this count, so it is noted as told; a pending count timer that finds
        // the same number then sends nothing.
        s.lastCount = n;
        p->send(textOf(wire::helloMessage(p->room, n)), false, false);
        toListeners(s, textOf(wire::airMessage(true)), false, false);
        if (!wasLive)
            log("room " + p->room + " on air, " + std::to_string(n) + " listening");
        feedIcecast(p->room);
    }

    void publisherLeft(const std::shared_ptr<Peer>& p) {
        RoomState& s = state(p->room);
        // A desk that has been replaced is no longer the publisher, and its leaving must not start
        // the countdown for the one that took over.
        if (s.publisher.lock() != p)
            return;
        s.publisher.reset();
        // A desk trying again (every 3 s) must not take the pages off air.
        s.offAir->expires_after(kOffAirAfter);
        s.offAir->async_wait([self = shared_from_this(), room = p->room](beast::error_code ec) {
            if (ec)
                return;
            // The state is looked up again by name instead of keeping a reference in the handler.
            // If a desk has returned meanwhile, or the room is already off air, there is nothing
            // to do.
            RoomState& st = self->state(room);
            if (st.publisher.lock() || !st.live)
                return;
            st.live = false;
            st.now.reset();
            self->stopIcecast(st);
            self->toListeners(st, textOf(wire::airMessage(false)), false, false);
            log("room " + room + " off air");
        });
    }

    void packet(const std::shared_ptr<Peer>& p, const Text& data) {
        RoomState& s = state(p->room);
        // Only the desk that holds the room now may feed it. Packets go out as binary and
        // droppable, so a listener who can't keep up loses some audio without holding back the
        // others; they all share one copy of the bytes.
        if (s.publisher.lock() != p)
            return;
        toListeners(s, data, true, true);
        if (s.icecast)
            s.icecast->packet(data);
    }

    void nowList(const std::shared_ptr<Peer>& p, const std::string& text) {
        RoomState& s = state(p->room);
        if (s.publisher.lock() != p)
            return;
        auto message = wire::relayedNowMessage(text, kMaxNowItems);
        // A list that can't be turned into a message is dropped and the previous one stays. One
        // equal to the last is not sent again, so a desk may repeat its list at no cost to the
        // listeners.
        if (!message || (s.now && *s.now == *message))
            return;
        s.now = textOf(std::move(*message));
        toListeners(s, s.now, false, false);
    }

    // Whether the listener may stay (the room has room for it).
    bool listenerJoined(const std::shared_ptr<Peer>& l) {
        RoomState& s = state(l->room);
        const auto present = alive(s.listeners);
        // The newcomer is not in the list yet, so the limit is met when maxListeners others are
        // present. With a limit of 3 and 2 present it gets in, and its hello says 3, the count
        // with itself included.
        if (int(present.size()) >= options.maxListeners)
            return false;
        s.listeners.push_back(l);
        l->send(textOf(wire::listenerHelloMessage(l->room, s.live, std::int64_t(present.size()) + 1)), false, false);
        // Sent after the hello, so the page knows the room's state before it gets the list. A room
        // that is off air sends none.
        if (s.live && s.now)
            l->send(s.now, false, false);
        countChanged(l->room);
        return true;
    }

    void listenerLeft(const std::shared_ptr<Peer>& l) {
        RoomState& s = state(l->room);
        // Erases the leaving peer, and takes out any expired entries in the same pass.
        std::erase_if(s.listeners, [&](const std::weak_ptr<Peer>& w) {
            auto p = w.lock();
            return !p || p == l;
        });
        countChanged(l->room);
    }

    // Counts go out at most every 250 ms: a burst of joins is one message.
    void countChanged(const std::string& room) {
        RoomState& s = state(room);
        // The first change arms the timer and later ones in the same window just return, as the
        // count is taken when the timer fires. If 5 was last told and three join while one leaves,
        // one message says 7; if one joins and one leaves, none goes out.
        if (s.mergeArmed)
            return;
        s.mergeArmed = true;
        s.merge->expires_after(kCountMerge);
        s.merge->async_wait([self = shared_from_this(), room](beast::error_code ec) {
            if (ec)
                return;
            RoomState& st = self->state(room);
            st.mergeArmed = false;
            const auto n = std::int64_t(alive(st.listeners).size());
            if (n == st.lastCount)
                return;
            st.lastCount = n;
            const Text message = textOf(wire::listenersMessage(n));
            if (auto p = st.publisher.lock())
                p->send(message, false, false);
            self->toListeners(st, message, false, false);
        });
    }

    // Rooms taken out of the file end their sockets.
    void roomsReloaded() {
        // Walks the rooms that have state, since a room nobody joined has no sockets to end.
        // Ending a peer may come back into state() for this same room, which finds the existing
        // entry and adds nothing to the map being walked.
        for (auto& [name, s] : states) {
            if (rooms.byName(name))
                continue;
            stopIcecast(s);
            if (auto p = s.publisher.lock())
                p->end(websocket::close_code::policy_error, "no such room");
            for (const auto& l : alive(s.listeners))
                l->end(websocket::close_code::normal, "no such room");
        }
    }

    // Looks at the rooms file once a second by arming itself again after each check. The handler
    // holds the hub, so the chain goes on until the timer is cancelled, which ~Server does.
    void watchRooms() {
        reload.expires_after(std::chrono::seconds(1));
        reload.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec)
                return;
            std::string error;
            if (self->rooms.reloadIfChanged(&error)) {
                log("rooms file read again: " + std::to_string(self->rooms.rooms().size()) + " rooms");
                self->roomsReloaded();
            } else if (!error.empty()) {
                log(error);
            }
            self->watchRooms();
        });
    }

    // Defined further down, because it creates HttpSession objects and these need the complete
    // hub.
    void accept();
};

namespace {

template <class Stream> constexpr bool kIsTls = std::is_same_v<Stream, TlsStream>;

// One WebSocket, either a desk or a listener. Data, pings and the final close go through a single
// queue, and m_writing marks that an operation is under way; its completion starts the next. The
// read loop runs beside it for the whole life of the socket and is what notices that the other
// side has gone.
template <class Stream> class WsPeer : public Peer, public std::enable_shared_from_this<WsPeer<Stream>> {
public:
    WsPeer(std::shared_ptr<Server::Impl> hub, Stream&& stream, Role r, std::string roomName)
        : m_hub(std::move(hub)), m_ws(std::move(stream)), m_ping(m_hub->io) {
        role = r;
        room = std::move(roomName);
    }

    // known: the key or the room was found.
    void accept(Request request, bool known) {
        // The HTTP session left a deadline on the TCP stream, which would cut a healthy socket off
        // later. From here the WebSocket layer limits the handshake, and idle peers are found by
        // armPing(), so Beast's own idle timeout is off.
        beast::get_lowest_layer(m_ws).expires_never();
        m_ws.set_option(websocket::stream_base::timeout{kHandshakeTime, websocket::stream_base::none(), false});
        m_ws.read_message_max(role == Role::Publisher ? kMaxPublisherMessage : kMaxListenerMessage);
        // A plain this is right here: the callback is stored in m_ws, which belongs to this
        // object, and a shared pointer would keep the peer alive for ever. Beast calls it from
        // within a read, so pongs are noticed only while the read loop runs.
        m_ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::pong)
                m_lastPong = Clock::now();
        });
        // The handshake is completed even for a bad key, because the error message and the close
        // reason can only reach the desk as WebSocket frames.
        m_ws.async_accept(request, [self = this->shared_from_this(), known](beast::error_code ec) {
            if (!ec)
                self->opened(known);
        });
    }

    void send(const Text& data, bool binary, bool droppable) override {
        if (m_closing)
            return;
        if (droppable) {
            // Only packets are held to the limit; texts such as the on-air state are queued
            // whatever is waiting, since a page that missed one would show a wrong state.
            if (m_queued >= kListenerQueueBytes) {
                ++skipped;
                const auto now = Clock::now();
                // Marks the first packet skipped in a row. One packet that fits clears the mark
                // again, so a listener is ended only after staying full at every packet for longer
                // than kSlowListenerTime, not for a few short stalls.
                if (!m_slowSince)
                    m_slowSince = now;
                else if (now - *m_slowSince > kSlowListenerTime)
                    end(websocket::close_code::policy_error, "too slow");
                return;
            }
            m_slowSince.reset();
        }
        m_queue.push_back({data, binary ? Kind::Binary : Kind::Text});
        m_queued += data->size();
        if (!m_writing)
            writeNext();
    }

    void end(websocket::close_code code, std::string reason) override {
        if (m_closing)
            return;
        // Set first, so that later messages and a second end() are refused and the first reason
        // stands. The reason waits in m_close until writeNext() gets to it.
        m_closing = true;
        m_close = websocket::close_reason(code, reason);
        // What was queued before the close still goes (a "replaced" or an
        // "error" must reach the desk); nothing after it.
        if (!m_writing)
            writeNext();
    }

private:
    enum class Kind { Text, Binary, Ping };
    struct Out {
        Text data;
        Kind kind;
    };

    void opened(bool known) {
        // From here writeNext() may write, so this has to come before the messages below are
        // queued.
        m_open = true;
        m_lastPong = Clock::now();
        auto self = this->shared_from_this();
        if (role == Role::Publisher) {
            if (!known) {
                // The order counts, as send() refuses everything after end().
                send(textOf(wire::errorMessage(wire::kBadKey)), false, false);
                end(websocket::close_code::policy_error, "bad key");
            } else {
                // Only a peer that was taken into a room sets m_joined, and left() reports only
                // such a peer to the hub. A listener turned away because the room is full
                // therefore never counts as one who leaves.
                m_joined = true;
                m_hub->publisherJoined(self);
            }
        } else if (!known) {
            end(websocket::close_code::normal, "no such room");
        } else if (m_hub->listenerJoined(self)) {
            m_joined = true;
        } else {
            end(websocket::close_code::try_again_later, "room full");
        }
        // A refused peer is read from as well, so that the end of its connection is noticed; its
        // messages are not passed on, since onRead() looks at m_joined.
        armPing();
        read();
    }

    void read() {
        m_ws.async_read(m_buffer, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->onRead(ec);
        });
    }

    void onRead(beast::error_code ec) {
        if (ec)
            return left();
        // A desk that has been replaced may still have messages on the way; m_closing keeps them
        // out. For a desk, binary messages are packets and text messages are lists, and a packet
        // that is empty or over kMaxPacketBytes is dropped without ending the connection.
        if (role == Role::Publisher && m_joined && !m_closing) {
            const std::string data = beast::buffers_to_string(m_buffer.data());
            if (m_ws.got_binary()) {
                if (!data.empty() && data.size() <= kMaxPacketBytes)
                    m_hub->packet(this->shared_from_this(), textOf(data));
            } else {
                m_hub->nowList(this->shared_from_this(), data);
            }
        }
        // A listener's messages are read only to be dropped.
        m_buffer.consume(m_buffer.size());
        read();
    }

    void armPing() {
        m_ping.expires_after(kPingEvery);
        // The timer holds only a weak pointer, so a waiting ping doesn't keep alive a peer whose
        // reads and writes have ended.
        m_ping.async_wait([weak = this->weak_from_this()](beast::error_code ec) {
            auto self = weak.lock();
            if (ec || !self || self->m_closing)
                return;
            // The time is measured from the last pong, or from the opening if none has come yet.
            // Control frames are answered by the other side's WebSocket layer, so silence beyond
            // kPongWithin means that the connection is dead even if TCP has reported nothing.
            if (Clock::now() - self->m_lastPong > kPongWithin) {
                self->end(websocket::close_code::going_away, "no pong");
                return;
            }
            // Pings take their place in the queue like messages, so that one operation runs at a
            // time. They carry no data and don't count towards m_queued.
            self->m_queue.push_back({nullptr, Kind::Ping});
            if (!self->m_writing)
                self->writeNext();
            self->armPing();
        });
    }

    // Starts the next queued operation, or the close when one is due. It must not be called while
    // an operation is under way; callers check m_writing, and the completion handler is the one
    // place that goes on without checking.
    void writeNext() {
        if (!m_open)
            return; // the accept's completion starts the writes
        if (m_queue.empty() || (m_closing && m_close && m_queue.front().kind == Kind::Ping)) {
            m_queue.clear();
            m_writing = false;
            if (m_closing && m_close) {
                // m_writing stays true from here on, so nothing can start a write after the close
                // frame. Taking the reason out of m_close makes sure that the close is started
                // once.
                m_writing = true;
                const auto reason = *std::exchange(m_close, std::nullopt);
                m_ws.async_close(reason, [self = this->shared_from_this()](beast::error_code) { self->left(); });
            }
            return;
        }
        m_writing = true;
        const Out& out = m_queue.front();
        const auto done = [self = this->shared_from_this()](beast::error_code ec, std::size_t = 0) {
            const Out& sent = self->m_queue.front();
            // The size is taken off before the element is popped, as sent refers into the queue.
            // On an error the rest is thrown away, since nothing more can be delivered.
            if (sent.data)
                self->m_queued -= sent.data->size();
            self->m_queue.pop_front();
            if (ec) {
                self->m_queue.clear();
                self->m_queued = 0;
                self->m_writing = false;
                return self->left();
            }
            self->writeNext();
        };
        if (out.kind == Kind::Ping) {
            m_ws.async_ping({}, [done](beast::error_code ec) { done(ec); });
            return;
        }
        // Text or binary is a setting of the stream and not of the single write, so it is set anew
        // before each one.
        m_ws.binary(out.kind == Kind::Binary);
        m_ws.async_write(net::buffer(*out.data), done);
    }

    // Reached from a failed read, a failed write and a finished close, often more than one of them
    // for the same peer. Clearing m_joined lets the first one tell the hub and makes the others
    // harmless.
    void left() {
        m_ping.cancel();
        if (!m_joined)
            return;
        m_joined = false;
        auto self = this->shared_from_this();
        if (role == Role::Publisher)
            m_hub->publisherLeft(self);
        else
            m_hub->listenerLeft(self);
    }

    std::shared_ptr<Server::Impl> m_hub;
    websocket::stream<Stream> m_ws;
    beast::flat_buffer m_buffer;
    net::steady_timer m_ping;
    Clock::time_point m_lastPong = Clock::now();
    std::deque<Out> m_queue;
    std::size_t m_queued = 0;
    std::optional<Clock::time_point> m_slowSince;
    std::optional<websocket::close_reason> m_close;
    bool m_open = false;
    bool m_writing = false;
    bool m_closing = false;
    bool m_joined = false;
};

// A listener on "/r/<room>/stream.ogg": the room's packets as an Ogg Opus
// stream of its own, over a plain HTTP response that never ends.
template <class Stream> class OggPeer : public Peer, public std::enable_shared_from_this<OggPeer<Stream>> {
public:
    OggPeer(std::shared_ptr<Server::Impl> hub, Stream&& stream, std::string roomName)
        : m_hub(std::move(hub)), m_stream(std::move(stream)), m_ogg(nextSerial()) {
        role = Role::Listener;
        room = std::move(roomName);
    }

    void start() {
        // The response has no end, so the deadline set while the request was read has to go.
        beast::get_lowest_layer(m_stream).expires_never();
        auto self = this->shared_from_this();
        // The hub sends its hello from inside this call, before m_joined is set and before the
        // HTTP header is out. send() drops it, being text, so it can't end up in front of the
        // status line.
        if (!m_hub->listenerJoined(self)) {
            // Content-Length is written by hand and equals the 18 bytes of "This room is full.";
            // changing the sentence means changing the number. m_closing is set while the write is
            // still pending, so writeNext() shuts the sending side down once the answer is out.
            queue(textOf("HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
                         "Content-Length: 18\r\nConnection: close\r\n\r\nThis room is full."));
            m_closing = true;
            return;
        }
        m_joined = true;
        // The HTTP header and the Ogg headers go as one message, queued in the same handler that
        // joined the room, so no packet can come before them.
        queue(textOf(std::string("HTTP/1.1 200 OK\r\nServer: vorn-relay\r\nContent-Type: audio/ogg\r\n"
                                 "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                                 "Referrer-Policy: no-referrer\r\nContent-Security-Policy: ")
                     + kSecurityPolicy + "\r\nConnection: close\r\n\r\n" + m_ogg.headers()));
        // Nothing more comes from the player; a read that ends says it left.
        m_stream.async_read_some(net::buffer(m_sink), [self](beast::error_code, std::size_t) { self->left(); });
    }

    void send(const Text& data, bool binary, bool droppable) override {
        if (!binary || m_closing || !m_joined)
            return; // the room's texts are for the page
        // Full queues only cost the listener packets here; unlike a WebSocket listener, this one
        // is not ended for being slow.
        if (droppable && m_queued >= kListenerQueueBytes) {
            ++skipped;
            return;
        }
        const std::string page = m_ogg.page(*data);
        if (!page.empty())
            queue(textOf(page));
    }

    // There is no close frame on plain HTTP, so the socket is shut both ways, which makes the
    // pending read and write complete. The hub is told at once; when those handlers call left()
    // again, m_joined is already false.
    void end(websocket::close_code, std::string) override {
        m_closing = true;
        beast::error_code ignored;
        beast::get_lowest_layer(m_stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
        left();
    }

private:
    // Gives each listener's Ogg stream a serial number of its own. Being a static of a class
    // template, the counter is separate for plain and TLS connections.
    static std::uint32_t nextSerial() {
        static std::uint32_t serial = 0x766f726e; // "vorn"
        return ++serial;
    }

    void queue(Text bytes) {
        m_queued += bytes->size();
        m_queue.push_back(std::move(bytes));
        if (!m_writing)
            writeNext();
    }

    void writeNext() {
        if (m_queue.empty()) {
            m_writing = false;
            // Holds for the "room is full" answer, where the sending side is shut so that the
            // client sees the end. A joined listener merely has an empty queue until the next
            // packet.
            if (m_closing && !m_joined) {
                beast::error_code ignored;
                beast::get_lowest_layer(m_stream).socket().shutdown(tcp::socket::shutdown_send, ignored);
            }
            return;
        }
        m_writing = true;
        net::async_write(m_stream, net::buffer(*m_queue.front()),
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             self->m_queued -= self->m_queue.front()->size();
                             self->m_queue.pop_front();
                             if (ec) {
                                 self->m_queue.clear();
                                 self->m_queued = 0;
                                 self->m_writing = false;
                                 return self->left();
                             }
                             self->writeNext();
                         });
    }

    void left() {
        if (!std::exchange(m_joined, false))
            return;
        m_hub->listenerLeft(this->shared_from_this());
    }

    std::shared_ptr<Server::Impl> m_hub;
    Stream m_stream;
    OggOpusStream m_ogg;
    std::array<char, 256> m_sink{};
    std::deque<Text> m_queue;
    std::size_t m_queued = 0;
    bool m_writing = false;
    bool m_closing = false;
    bool m_joined = false;
};

// Reads requests from one connection and answers them in turn. Its stream is either kept for the
// next request or moved into a peer; after such a move the session does nothing more and dies with
// its last handler, while the peer carries on alone.
template <class Stream> class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    HttpSession(std::shared_ptr<Server::Impl> hub, Stream&& stream) : m_hub(std::move(hub)), m_stream(std::move(stream)) {
        ++m_hub->handshakes;
    }
    ~HttpSession() { --m_hub->handshakes; }

    void start() {
        // One deadline covers the TLS handshake, and read() sets a new one for each request, so a
        // client that connects and says nothing doesn't hold a session for long.
        beast::get_lowest_layer(m_stream).expires_after(kHandshakeTime);
        if constexpr (kIsTls<Stream>) {
            m_stream.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (!ec)
                    self->read();
            });
        } else {
            read();
        }
    }

private:
    void read() {
        // A Beast parser serves a single message, so each request on a kept connection gets a new
        // one. m_buffer is kept, as it may already hold the start of the next request.
        m_parser.emplace();
        m_parser->header_limit(kHeaderLimit);
        m_parser->body_limit(kHeaderLimit);
        beast::get_lowest_layer(m_stream).expires_after(kHandshakeTime);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        // Answered instead of just closed, so that the client learns the cause. The connection
        // isn't kept, because the rest of the unread request would be taken for a new one.
        if (ec == http::error::header_limit) {
            respond(http::status::request_header_fields_too_large, "text/plain; charset=utf-8",
                    "The request's headers are too large.\n", false, true);
            return;
        }
        if (ec)
            return; // closed, timed out or not HTTP
        Request request = m_parser->release();
        // A copy and not a view, since the request that owns the target is moved into upgrade() on
        // the next lines while path is still needed.
        const std::string path(pathOf(request.target()));
        if (websocket::is_upgrade(request))
            return upgrade(std::move(request), path);
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            respond(http::status::method_not_allowed, "text/plain; charset=utf-8", "GET or HEAD only.\n",
                    request.method() == http::verb::head, request.keep_alive());
            return;
        }
        const bool head = request.method() == http::verb::head;
        if (const auto room = roomOfPath(path, "stream.ogg");
            room && m_hub->rooms.byName(*room) && request.method() == http::verb::get) {
            // The stream moves to the peer, so this session must not respond or read after this.
            std::make_shared<OggPeer<Stream>>(m_hub, std::move(m_stream), *room)->start();
            return;
        }
        if (path == "/")
            return respond(http::status::ok, "text/html; charset=utf-8", std::string(kFrontPage), head, request.keep_alive());
        if (const auto room = roomOfPath(path, ""); room && m_hub->rooms.byName(*room))
            return respond(http::status::ok, "text/html; charset=utf-8", std::string(kRoomPage), head,
                           request.keep_alive());
        if (const Asset* asset = assetAt(path))
            return respond(http::status::ok, asset->type, std::string(asset->body), head, request.keep_alive());
        respond(http::status::not_found, "text/plain; charset=utf-8", "No such room.\n", head, request.keep_alive());
    }

    void upgrade(Request request, const std::string& path) {
        if (path == wire::kPublishPath) {
            // The key comes from the header only: a query lands in every log.
            const auto key = bearerKey(std::string_view(request[http::field::authorization]));
            const Room* room = key ? m_hub->rooms.byKey(*key) : nullptr;
            auto peer = std::make_shared<WsPeer<Stream>>(m_hub, std::move(m_stream), Peer::Role::Publisher,
                                                         room ? room->name : std::string());
            peer->accept(std::move(request), room != nullptr);
            return;
        }
        if (const auto room = roomOfPath(path, "stream"); room && m_hub->rooms.byName(*room)) {
            auto peer = std::make_shared<WsPeer<Stream>>(m_hub, std::move(m_stream), Peer::Role::Listener, *room);
            peer->accept(std::move(request), true);
            return;
        }
        respond(http::status::not_found, "text/plain; charset=utf-8", "No such room.\n", false, false);
    }

    // Sends one answer and then reads the next request or shuts the sending side. The response is
    // captured by the handler because async_write refers to it until it is done.
    void respond(http::status status, const char* type, std::string body, bool head, bool keepAlive) {
        auto response = std::make_shared<http::response<http::string_body>>(status, 11);
        response->set(http::field::server, "vorn-relay");
        response->set(http::field::content_type, type);
        response->set("Content-Security-Policy", kSecurityPolicy);
        response->set("X-Content-Type-Options", "nosniff");
        response->set("Referrer-Policy", "no-referrer");
        response->set(http::field::cache_control, "no-store");
        response->keep_alive(keepAlive);
        // Taken before the body is moved away, and set for HEAD too, which has to report the
        // length a GET would give while sending no body.
        response->content_length(body.size());
        if (!head)
            response->body() = std::move(body);
        http::async_write(m_stream, *response,
                          [self = this->shared_from_this(), response, keepAlive](beast::error_code ec, std::size_t) {
                              if (ec)
                                  return;
                              if (keepAlive)
                                  return self->read();
                              beast::error_code ignored;
                              beast::get_lowest_layer(self->m_stream).socket().shutdown(tcp::socket::shutdown_send,
                                                                                        ignored);
                          });
    }

    std::shared_ptr<Server::Impl> m_hub;
    Stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
};

// Splits at the last colon, so that the colons inside an IPv6 address stay with the host:
// "[::1]:8800" gives "[::1]" and 8800, and the brackets are then removed. The host has to be a
// numeric address, except for "localhost", as no name is looked up.
std::pair<net::ip::address, unsigned short> endpointOf(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        throw std::runtime_error("--listen takes HOST:PORT, such as 127.0.0.1:8800");
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (host.size() > 1 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host == "localhost")
        host = "127.0.0.1";
    boost::system::error_code ec;
    const auto address = net::ip::make_address(host, ec);
    char* end = nullptr;
    const long p = std::strtol(port.c_str(), &end, 10);
    // An empty port is checked by itself because strtol would leave end at the terminator and
    // return 0, which looks like a valid number. Port 0 is allowed and lets the system choose one;
    // a number too large for a long comes back as the largest long and fails the range check.
    if (ec || port.empty() || *end != '\0' || p < 0 || p > 65535)
        throw std::runtime_error("--listen takes HOST:PORT, such as 127.0.0.1:8800; \"" + text + "\" is not one");
    return {address, static_cast<unsigned short>(p)};
}

} // namespace

// Takes connections one after another, arming itself again after each. Only operation_aborted,
// which closing the acceptor causes, ends the loop and lets go of the hub; after other errors it
// goes on accepting.
void Server::Impl::accept() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted)
            return;
        if (!ec) {
            if (self->handshakes >= kMaxHandshakes) {
                beast::error_code ignored;
                socket.close(ignored); // too many requests under way: this one waits for none of them
            } else if (self->tls) {
                std::make_shared<HttpSession<TlsStream>>(self, TlsStream(std::move(socket), *self->tls))->start();
            } else {
                std::make_shared<HttpSession<PlainStream>>(self, PlainStream(std::move(socket)))->start();
            }
        }
        self->accept();
    });
}

Server::Server(net::io_context& io, const Options& options, Rooms rooms)
    : m_impl(std::make_shared<Impl>(io, options, std::move(rooms))) {
    // The options are checked and the certificate loaded before the port is opened, so a wrong
    // setup throws without ever having listened.
    const auto [address, port] = endpointOf(options.listen);
    if (options.cert.has_value() != options.key.has_value())
        throw std::runtime_error("--cert and --key go together");
    // A loopback address may go without TLS, since only programs on this computer, such as a
    // reverse proxy, can reach it.
    if (!address.is_loopback() && !options.cert)
        throw std::runtime_error("a relay off this computer needs --cert and --key (browsers play only from https "
                                 "pages), or a reverse proxy in front of a relay kept on 127.0.0.1");
    if (options.cert) {
        m_impl->tls.emplace(ssl::context::tls_server);
        auto& ctx = *m_impl->tls;
        ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3
                        | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        boost::system::error_code ec;
        ctx.use_certificate_chain_file(options.cert->string(), ec);
        if (!ec)
            ctx.use_private_key_file(options.key->string(), ssl::context::pem, ec);
        if (ec)
            throw std::runtime_error("the certificate or its key could not be read: " + ec.message());
    }
    const tcp::endpoint endpoint(address, port);
    boost::system::error_code ec;
    // Each step runs only if the one before it succeeded, so ec still holds the first failure when
    // it is reported below.
    m_impl->acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        m_impl->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        m_impl->acceptor.bind(endpoint, ec);
    if (!ec)
        m_impl->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + options.listen + ": " + ec.message());
    // Both start handlers that call shared_from_this(), which works only once the Impl is owned by
    // a shared pointer; that is why its constructor doesn't start them.
    m_impl->accept();
    m_impl->watchRooms();
}

// Ends the two chains that would otherwise keep the hub alive for ever, accepting and watching the
// rooms file. Open connections are not ended here; they hold the hub themselves until they finish.
Server::~Server() {
    boost::system::error_code ignored;
    m_impl->acceptor.close(ignored);
    m_impl->reload.cancel();
}

// Asks the socket and not the options, so it gives the real port when the relay was told to listen
// on port 0.
unsigned short Server::port() const { return m_impl->acceptor.local_endpoint().port(); }

bool Server::secure() const { return m_impl->tls.has_value(); }

} // namespace vorn::relay

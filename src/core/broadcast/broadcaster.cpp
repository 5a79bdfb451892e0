/*
 * Runs a broadcast over one current connection, m_ws. start() waits for the player's audio,
 * begin() sets the tap, openConnection() dials the relay, and the relay's hello creates the
 * encoder, after which onBlock() turns tap blocks into packets. A lost connection comes back
 * through onClosed(), which arms the retry, while stop(), fail() and the destructor share end() as
 * their way out. Late callbacks are turned away by comparing their client with m_ws or their
 * generation with m_generation, and by the m_alive flag.
 */
#include "broadcast/broadcaster.h"

#include "audio/audio_context.h"
#include "playback/player.h"
#include "util/json.h"
#include "util/preferences.h"

#include <QCoroTask>

namespace vorn {

namespace {

// No icon gives a JSON null; an icon with neither color nor image gives an empty object, so the
// two stay distinct.
json::value iconJson(const std::optional<Icon>& icon) {
    if (!icon)
        return nullptr;
    json::object o;
    if (icon->color)
        o["color"] = icon->color->toStdString();
    if (icon->image)
        o["image"] = icon->image->toStdString();
    return o;
}

// The coroutine holds its own copy of the flag, which therefore outlives the Broadcaster. It is
// read after the wait because the Broadcaster may be gone by then, and `then` would use it.
QCoro::Task<> ensureThen(Player& player, std::shared_ptr<bool> alive, std::function<void()> then) {
    co_await player.ensure();
    if (*alive)
        then();
}

} // namespace

std::vector<NowItem> nowItems(const PlayerState& state) {
    std::vector<NowItem> items;
    for (const auto& row : *state.channels) {
        // A row whose loading flag is unset counts as loaded and is listed.
        if (row->loading.value_or(false))
            continue;
        items.push_back({row->name.toStdString(), iconJson(row->icon)});
    }
    return items;
}

Broadcaster::Broadcaster(Player& player, TimerService& timers, Preferences& prefs, RoomKeyStore& keys,
                         BroadcasterOptions options)
    : m_player(player), m_timers(timers), m_prefs(prefs), m_keys(keys), m_options(std::move(options)),
      m_clients(std::make_unique<QObject>()) {
    if (!m_options.makeEncoder)
        m_options.makeEncoder = [](QString* error) { return OpusBlockEncoder::create(OpusBlockEncoder::kBitRate, error); };
    // A trial encoder, dropped at once, answers available(). A custom makeEncoder must therefore
    // accept a null error pointer.
    m_available = m_options.makeEncoder(nullptr) != nullptr;
}

Broadcaster::~Broadcaster() {
    *m_alive = false;
    end();
    m_clients.reset(); // a goodbye still on its way is cut short
}

RelaySettings Broadcaster::relaySettings() const {
    // A missing preference and a blank one both read back as the default relay.
    return {relayOrDefault(m_prefs.get(QString::fromLatin1(kPrefRelay)).value_or(QString())), m_keys.key()};
}

void Broadcaster::saveRelaySettings(const RelaySettings& settings) {
    m_prefs.set(QString::fromLatin1(kPrefRelay), settings.relay); // a store that fails is ignored
    m_keys.setKey(settings.key);
}

void Broadcaster::toggle(const RelaySettings& settings) {
    const auto& status = state().status;
    if (status == u"live" || status == u"connecting")
        stop();
    else
        start(settings);
}

void Broadcaster::start(const RelaySettings& settings) {
    if (!m_available) {
        publish([](BroadcastState& s) {
            s = BroadcastState{QStringLiteral("error"), std::nullopt, 0, QString::fromUtf8(kCannotEncode)};
        });
        return;
    }
    if (m_started)
        stop();
    m_started = settings;
    // Ties the wait below to this start: if it takes number 1 and stop() raises the count to 2,
    // begin(1) returns without connecting.
    const std::uint64_t generation = ++m_generation;
    publish([](BroadcastState& s) { s = BroadcastState{QStringLiteral("connecting"), std::nullopt, 0, std::nullopt}; });
    // A context that never sounded does not exist yet, and one held back
    // renders nothing: the player makes and wakes it first.
    ensureThen(m_player, m_alive, [this, generation] { begin(generation); });
}

void Broadcaster::begin(std::uint64_t generation) {
    if (generation != m_generation || !m_started)
        return;
    // The tap stays set across retries, so it is installed once per broadcast; between connections
    // onBlock() discards the blocks.
    if (!m_tapping)
        m_tapping = m_player.setTap([this](const TapBlock& block) { onBlock(block); });
    openConnection();
}

void Broadcaster::openConnection() {
    // The retry timer that led here has fired, so its id is forgotten before anything can cancel
    // it.
    m_timer = TimerService::kNoTimer;
    if (!m_started)
        return;
    QString why;
    const auto address = RelayAddress::parse(m_started->relay, &why);
    if (!address)
        return fail(why);
    // The parent owns the client, so one that m_ws has let go of can finish closing and is still
    // deleted with the Broadcaster at the latest.
    auto* client = new RelayClient(m_timers, m_options.extraCas, m_clients.get());
    m_ws = client;
    // Each handler names its own connection, so an old one's close does nothing.
    client->open(address->publishUrl(), bearerOf(m_started->key),
                 {[this, client](const wire::RelayMessage& m) { onMessage(client, m); },
                  [this, client](RelayClient::Ending how) { onClosed(client, how); }});
}

void Broadcaster::onMessage(RelayClient* client, const wire::RelayMessage& m) {
    if (client != m_ws || !m_started)
        return;
    using Kind = wire::RelayMessage::Kind;
    switch (m.kind) {
    case Kind::Hello: {
        QString why;
        // Made anew at each hello, so no encoder state carries over from an earlier connection.
        // Until this point m_enc is null and no packet is sent.
        m_enc = m_options.makeEncoder(&why);
        if (!m_enc)
            return fail(why.isEmpty() ? QString::fromUtf8(kCannotEncode) : why);
        const std::optional<QString> room =
            m.room ? std::optional<QString>(QString::fromStdString(*m.room)) : std::nullopt;
        const int listeners = int(m.listeners);
        publish([&](BroadcastState& s) { s = BroadcastState{QStringLiteral("live"), room, listeners, std::nullopt}; });
        // The list set before this connection went live is sent now. The client is compared again
        // because the state change just published may have led to a stop().
        if (m_now && m_ws == client)
            client->sendText(*m_now);
        return;
    }
    case Kind::Listeners:
        // Counts that arrive before the hello or repeat the current number cause no publish.
        if (state().status == u"live" && state().listeners != int(m.listeners))
            publish([n = int(m.listeners)](BroadcastState& s) { s.listeners = n; });
        return;
    case Kind::Replaced:
        return fail(QString::fromUtf8(kAnotherDesk));
    case Kind::Error:
        if (m.message == wire::kBadKey)
            return fail(QString::fromUtf8(kBadKeyText));
        return fail(m.message.empty() ? QStringLiteral("The relay refused the room.") : QString::fromStdString(m.message));
    }
}

void Broadcaster::onClosed(RelayClient* client, RelayClient::Ending how) {
    if (client != m_ws)
        return;
    // Done while the client is still current and once per client: its figures move into the totals
    // just as m_ws stops contributing them.
    noteFigures(*client);
    m_ws = nullptr;
    client->deleteLater();
    m_enc.reset();
    if (how == RelayClient::Ending::Untrusted)
        return fail(QString::fromUtf8(kUntrusted));
    if (!m_started)
        return;
    // Room and listener count are left as they were, so a dropped broadcast keeps showing its room
    // while it reconnects.
    if (state().status != u"connecting")
        publish([](BroadcastState& s) {
            s.status = QStringLiteral("connecting");
            s.message.reset();
        });
    m_timers.cancel(m_timer);
    m_timer = m_timers.after(kRetryMs, [this] { openConnection(); });
}

void Broadcaster::onBlock(const TapBlock& block) {
    if (!m_enc || !m_ws || !m_ws->isOpen())
        return; // nothing is buffered for a connection that is not open
    QString why;
    const QByteArray packet = m_enc->encode(block, &why);
    // An empty packet means the encoder failed, which ends the broadcast rather than skipping a
    // block.
    if (packet.isEmpty())
        return fail(why);
    m_ws->sendPacket(packet);
    if (m_options.onPacket)
        m_options.onPacket(block.frame, packet);
}

void Broadcaster::noteFigures(const RelayClient& client) {
    // The peak is a maximum and the drops are a sum: connections with peaks 40 and 10 and drops 3
    // and 2 give 40 and 5.
    m_queuePeak = std::max(m_queuePeak, client.queuePeak());
    m_dropped += client.droppedPackets();
}

int Broadcaster::stallQueuePeak() const { return std::max(m_queuePeak, m_ws ? m_ws->queuePeak() : 0); }
int Broadcaster::stallDroppedPackets() const { return m_dropped + (m_ws ? m_ws->droppedPackets() : 0); }

bool Broadcaster::closing() const {
    const auto children = m_clients->children();
    // Any child other than the current client is on its way out, including one that is only
    // waiting for its deferred deletion.
    return std::any_of(children.begin(), children.end(), [this](QObject* c) { return c != m_ws; });
}

// Forgets the broadcast: no retry, the connection told goodbye (its close
// then does nothing), no encoder, no tap.
void Broadcaster::end() {
    m_started.reset();
    // Makes a begin() still waiting for the player's audio return without effect.
    ++m_generation;
    m_timers.cancel(std::exchange(m_timer, TimerService::kNoTimer));
    // m_ws is cleared before the close, so nothing from this client can pass the comparison in
    // onMessage() or onClosed().
    if (RelayClient* ws = std::exchange(m_ws, nullptr)) {
        noteFigures(*ws);
        ws->close();
    }
    m_enc.reset();
    if (std::exchange(m_tapping, false))
        m_player.setTap({});
}

void Broadcaster::stop() {
    end();
    const BroadcastState off;
    const auto& s = state();
    // Stopping when already off publishes nothing, but after an error it does, which clears the
    // message.
    if (s.status != off.status || s.room || s.listeners != 0 || s.message)
        publish([](BroadcastState& next) { next = BroadcastState{}; });
}

void Broadcaster::fail(const QString& message) {
    // Comes first, so no retry is armed and the tap is gone by the time "error" is published.
    end();
    publish([&](BroadcastState& s) { s = BroadcastState{QStringLiteral("error"), std::nullopt, 0, message}; });
}

void Broadcaster::setNow(const std::vector<NowItem>& items) {
    const QString text = QString::fromStdString(wire::nowMessage(items));
    // The text is remembered even off air, for the next hello, and an unchanged list is not sent
    // twice.
    if (m_now == text)
        return;
    m_now = text;
    if (state().status == u"live" && m_ws && m_ws->isOpen())
        m_ws->sendText(text);
}

} // namespace vorn

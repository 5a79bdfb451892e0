#pragma once

// The desk on air: the master mix, after the limiter, encoded as Opus and
// sent to a relay, which names the room, counts the listeners and serves
// the page the players open. Along with the sound goes a list of what is
// sounding (names and icons only).
//
// start() asks for a broadcast: "connecting", the player's audio made if it
// did not exist yet, the tap on the master set, then a connection to the
// relay; its "hello" makes it "live" with a fresh encoder. A connection that
// fails or drops is tried again 3 s after it closed, for as long as the
// broadcast is wanted; the relay's "replaced" and "error", an untrusted
// certificate, an address that does not parse and an encoder that fails end
// it instead ("error", never retried). stop() ends it ("off"), and clears
// the tap, so a desk off air does no encoding work at all.
//
// One connection at a time: a retry is armed only by the close of the
// current one, and start and stop cancel it.
//
// Threading: GUI thread; tap blocks arrive there from the engine's service tick.

#include "broadcast/opus_block_encoder.h"
#include "broadcast/relay_address.h"
#include "broadcast/relay_client.h"
#include "broadcast/room_key_store.h"
#include "wire/relay_wire.h"

#include "playback/player_state.h"
#include "util/observable.h"
#include "util/timer_service.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

class Player;
class Preferences;
struct TapBlock;

inline constexpr const char* kPrefRelay = "vorn:relay";
inline constexpr const char* kAnotherDesk = "Another Vorn took this room.";
inline constexpr const char* kBadKeyText = "The relay does not know this key.";
inline constexpr const char* kUntrusted = "The relay's certificate is not trusted.";

struct RelaySettings {
    QString relay;
    QString key;
};

struct BroadcastState {
    QString status = QStringLiteral("off"); // "off", "connecting", "live", "error"
    std::optional<QString> room;
    int listeners = 0;
    std::optional<QString> message; // while "error"
};

using NowItem = wire::NowItem;

// One item per row that is not loading, in row order: its name and icon.
std::vector<NowItem> nowItems(const PlayerState& state);

struct BroadcasterOptions {
    // Makes the encoder of a connection; OpusBlockEncoder::create by default.
    std::function<std::unique_ptr<OpusBlockEncoder>(QString* error)> makeEncoder;
    // Certificates trusted besides the system's (a test's own CA).
    QList<QSslCertificate> extraCas;
    // Told of every packet sent, with the clock frame of its block's first sample.
    std::function<void(std::int64_t frame, const QByteArray& packet)> onPacket;
};

class Broadcaster : public Observable<BroadcastState> {
public:
    static constexpr qint64 kRetryMs = 3000;

    Broadcaster(Player& player, TimerService& timers, Preferences& prefs, RoomKeyStore& keys,
                BroadcasterOptions options = {});
    ~Broadcaster() override;
    Broadcaster(const Broadcaster&) = delete;
    Broadcaster& operator=(const Broadcaster&) = delete;

    void start(const RelaySettings& settings);
    void stop();
    void toggle(const RelaySettings& settings);
    void setNow(const std::vector<NowItem>& items);

    // The relay address under "vorn:relay" ("localhost:8800" when none) and the stored key.
    RelaySettings relaySettings() const;
    void saveRelaySettings(const RelaySettings& settings);
    RoomKeyStore& keys() const { return m_keys; }

    // libopus makes an encoder here (worked out once).
    bool available() const { return m_available; }
    // A connection that was closed is still saying goodbye.
    bool closing() const;

    // Figures over every connection so far.
    int stallQueuePeak() const;
    int stallDroppedPackets() const;

private:
    void begin(std::uint64_t generation);
    void openConnection();
    void onMessage(RelayClient* client, const wire::RelayMessage& message);
    void onClosed(RelayClient* client, RelayClient::Ending how);
    void onBlock(const TapBlock& block);
    void end();
    void fail(const QString& message);
    void noteFigures(const RelayClient& client);

    Player& m_player;
    TimerService& m_timers;
    Preferences& m_prefs;
    RoomKeyStore& m_keys;
    BroadcasterOptions m_options;
    bool m_available = false;
    std::optional<RelaySettings> m_started;
    std::uint64_t m_generation = 0;
    RelayClient* m_ws = nullptr;
    std::unique_ptr<OpusBlockEncoder> m_enc;
    bool m_tapping = false;
    TimerService::TimerId m_timer = TimerService::kNoTimer;
    std::optional<QString> m_now; // the last now message
    std::unique_ptr<QObject> m_clients; // parent of every connection, closing ones included
    int m_queuePeak = 0;
    int m_dropped = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vorn

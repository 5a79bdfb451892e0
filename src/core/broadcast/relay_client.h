#pragma once

// One connection of the desk to the relay: a WebSocket to the publish
// address with the room key in the Authorization header, the relay's
// messages read through the wire rules, and the desk's packets and now
// list sent with a bounded queue. A connection ends once, reported through
// onClosed, when the relay closes it or it is lost:
//   - no "hello" within 10 s of opening (a relay that never answers);
//   - no pong for 15 s to the pings sent every 5 s;
//   - 10 s without a byte written while data waits (a relay that stopped
//     reading);
//   - a certificate that fails verification (Ending::Untrusted: no retry
//     can mend that, the system's certificates decide and errors are never
//     ignored).
// close() sends a close frame and reports nothing; the object then goes
// away by itself once the socket has closed (at most 2 s later).
//
// The network may stall: a packet goes to the socket only while less than
// 32 KiB wait to be written, else into a queue of at most 50 packets (1 s),
// the oldest dropped and counted, so after a stall the players hear the
// present and not a growing delay. Only the newest now list waits.
//
// Threading: GUI thread.

#include "wire/relay_wire.h"

#include "util/timer_service.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>

class QWebSocket;

namespace vorn {

class RelayClient : public QObject {
    Q_OBJECT
public:
    enum class Ending { Lost, Untrusted };
    struct Events {
        std::function<void(const wire::RelayMessage&)> onMessage;
        std::function<void(Ending)> onClosed;
    };

    static constexpr qint64 kHelloMs = 10000;
    static constexpr qint64 kPingMs = 5000;
    static constexpr qint64 kPongMs = 15000;
    static constexpr qint64 kWriteStallMs = 10000;
    static constexpr qint64 kCloseWaitMs = 2000;
    static constexpr qint64 kHighWaterBytes = 32 * 1024;
    static constexpr int kMaxQueued = 50;

    // extraCas: certificates trusted besides the system's (the tests' own CA).
    RelayClient(TimerService& timers, QList<QSslCertificate> extraCas = {}, QObject* parent = nullptr);
    ~RelayClient() override;

    void open(const QUrl& publishUrl, const QByteArray& authorization, Events events);
    bool isOpen() const;
    bool helloSeen() const { return m_helloSeen; }
    void sendPacket(const QByteArray& packet);
    void sendText(const QString& text);
    // Sends a close frame; onClosed is not called. The object deletes itself
    // once the socket has closed.
    void close();

    int queuePeak() const { return m_queuePeak; }
    int droppedPackets() const { return m_dropped; }

private:
    void onText(const QString& text);
    void tick();
    void drain();
    void write(const QByteArray& packet);
    void lose();
    void end(Ending how);
    bool pendingData() const;

    TimerService& m_timers;
    Events m_events;
    QWebSocket* m_socket = nullptr;
    TimerService::TimerId m_tick = TimerService::kNoTimer;
    TimerService::TimerId m_closeWait = TimerService::kNoTimer;
    qint64 m_openedAt = 0;
    qint64 m_lastPingAt = 0;
    qint64 m_lastPongAt = 0;
    qint64 m_lastProgressAt = 0;
    bool m_connected = false;
    bool m_helloSeen = false;
    bool m_untrusted = false;
    bool m_ended = false;
    bool m_closing = false;
    std::deque<QByteArray> m_queue;
    std::optional<QString> m_nowWaiting;
    int m_queuePeak = 0;
    int m_dropped = 0;
};

} // namespace vorn

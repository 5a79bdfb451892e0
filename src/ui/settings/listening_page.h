#pragma once

// The settings' "Listening page" section: what going on air means, a link
// to the relay's own page, the relay's address and the room key (masked,
// both locked while on air), "Go on air" / "Stop" beside the broadcast's
// status, the notice about what may be shared, and, while the relay has
// named a room, the players' page address with "Copy the link".
//
// The fields are read from the broadcaster each time the section is shown
// (and once more when the key store's first read comes back, unless the
// user has typed meanwhile); every change is stored at once.
//
// Threading: GUI thread.

#include "broadcast/broadcaster.h"
#include "util/subscription.h"
#include "util/timer_service.h"

#include <QPushButton>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace vorn {

class ElidedLabel;

inline constexpr const char* kOnAirNotice = "What goes on air is your own doing: play only what you have the right to "
                                            "share with your table. The relay carries it and keeps nothing.";

// "Connecting to the relay…", "On air. 1 listening.", "On air. 3 listening.", "Off." or the error.
QString listeningStatusText(const BroadcastState& state);

class ListeningPageSection : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kCopiedMs = 1500;

    // open: shows an address in the system's browser.
    ListeningPageSection(Broadcaster& broadcaster, TimerService& timers, std::function<void(const QUrl&)> open,
                         QWidget* parent = nullptr);
    ~ListeningPageSection() override;

    QLineEdit* relayField() const { return m_relay; }
    QLineEdit* keyField() const { return m_key; }
    QPushButton* airButton() const { return m_air; }
    QPushButton* hostLink() const { return m_host; }
    QLabel* statusLine() const { return m_status; }
    QLabel* storeNotice() const { return m_storeNotice; }
    QWidget* pageRow() const { return m_pageRow; }
    ElidedLabel* pageAddress() const { return m_page; }
    QPushButton* copyButton() const { return m_copy; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void readSettings();
    void save();
    void follow(const BroadcastState& state);
    void refresh();
    void restyle();
    void copied(bool on);

    Broadcaster& m_broadcaster;
    TimerService& m_timers;
    std::function<void(const QUrl&)> m_open;
    QLineEdit* m_relay = nullptr;
    QLineEdit* m_key = nullptr;
    QPushButton* m_host = nullptr;
    QPushButton* m_air = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_storeNotice = nullptr;
    QWidget* m_pageRow = nullptr;
    ElidedLabel* m_page = nullptr;
    QPushButton* m_copy = nullptr;
    TimerService::TimerId m_copiedTimer = TimerService::kNoTimer;
    bool m_edited = false; // typed into since the fields were read
    Subscription m_stateSub;
    Subscription m_keySub;
};

} // namespace vorn

#pragma once

// The relay's room key, kept in the system's credential store (the Secret
// Service on Linux, the Credential Manager on Windows, the Keychain on
// macOS) and never in the preference file. It is read once when the store
// is made and held in memory from then on; writes go one at a time and the
// latest wins; an empty key deletes the entry. Where there is no such store
// (no session bus, no keyring), the key lives in memory until the desk
// closes, and notice() says so.
//
// The key itself is never written to a log, a file or a state record.
//
// Threading: GUI thread.

#include "util/subscription.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

inline constexpr const char* kKeyService = "art.quillmarsh.vorn";
inline constexpr const char* kPrefRelayKey = "vorn:relay-key";
inline constexpr const char* kNoKeyStore = "No system key store here: the room key is kept until Vorn closes.";

class RoomKeyStore : public QObject {
    Q_OBJECT
public:
    enum class Backend { System, Memory };
    explicit RoomKeyStore(Backend backend = Backend::System, QObject* parent = nullptr);
    ~RoomKeyStore() override;

    QString key() const { return m_key; }
    void setKey(const QString& key);
    // The first read has come back (at once for the memory store).
    bool loaded() const { return m_loaded; }
    // Keys are kept between runs.
    bool lasting() const { return m_lasting; }
    // What the listening page says about the store, or nothing while it works.
    std::optional<QString> notice() const;
    // A write or a delete is still on its way to the system's store.
    bool busy() const { return m_writing; }

    // Called when the key changes, when the first read came back and when
    // the store stops working.
    [[nodiscard]] Subscription onChange(std::function<void()> listener);

private:
    void read();
    void writeNext();
    void failed();
    void changed();

    Backend m_backend;
    QString m_key;
    bool m_loaded = false;
    bool m_lasting = true;
    bool m_setSinceRead = false; // a key typed before the first read came back wins over it
    bool m_writing = false;
    std::optional<QString> m_pending; // the latest key still to write
    std::vector<std::pair<int, std::shared_ptr<std::function<void()>>>> m_listeners;
    int m_nextListener = 1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vorn

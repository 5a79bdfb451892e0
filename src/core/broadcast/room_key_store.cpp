/*
 * Keeps the key in memory and mirrors it to the system store through asynchronous keychain jobs.
 * setKey updates memory at once and leaves the value in m_pending, which writeNext turns into one
 * job at a time, each finished job starting the next. A failed read or write clears m_lasting,
 * after which writeNext drops whatever is pending and the key stays in memory only.
 */
#include "broadcast/room_key_store.h"

#include <qt6keychain/keychain.h>

namespace vorn {

namespace {
QString service() { return QString::fromLatin1(kKeyService); }
QString entry() { return QString::fromLatin1(kPrefRelayKey); }
} // namespace

RoomKeyStore::RoomKeyStore(Backend backend, QObject* parent) : QObject(parent), m_backend(backend) {
    if (m_backend == Backend::Memory) {
        m_loaded = true;
        m_lasting = false;
        return;
    }
    read();
}

// Subscriptions share this flag and may outlive the store; clearing it keeps them from touching
// m_listeners afterwards.
RoomKeyStore::~RoomKeyStore() { *m_alive = false; }

void RoomKeyStore::read() {
    auto* job = new QKeychain::ReadPasswordJob(service(), this);
    job->setKey(entry());
    job->setAutoDelete(true);
    connect(job, &QKeychain::Job::finished, this, [this, job] {
        const auto error = job->error();
        m_loaded = true;
        // A missing entry means a working store with no key yet, so m_lasting stays true.
        if (error == QKeychain::NoError || error == QKeychain::EntryNotFound) {
            if (!m_setSinceRead)
                m_key = error == QKeychain::NoError ? job->textData() : QString();
        } else {
            m_lasting = false;
        }
        changed();
    });
    job->start();
}

void RoomKeyStore::setKey(const QString& key) {
    if (key == m_key && !m_pending)
        return;
    m_key = key;
    m_setSinceRead = true;
    if (m_backend == Backend::System) {
        // Overwrites a value still waiting: with A being written, setting B then C writes only C
        // next.
        m_pending = key;
        if (!m_writing)
            writeNext();
    }
    changed();
}

void RoomKeyStore::writeNext() {
    if (!m_pending || !m_lasting) {
        m_pending.reset();
        m_writing = false;
        return;
    }
    // Emptied before the job starts, so a value found here later was set during the write.
    const QString key = *std::exchange(m_pending, std::nullopt);
    m_writing = true;
    QKeychain::Job* job = nullptr;
    if (key.isEmpty()) {
        auto* remove = new QKeychain::DeletePasswordJob(service(), this);
        job = remove;
    } else {
        auto* write = new QKeychain::WritePasswordJob(service(), this);
        write->setTextData(key);
        job = write;
    }
    job->setKey(entry());
    job->setAutoDelete(true);
    connect(job, &QKeychain::Job::finished, this, [this, job, removing = key.isEmpty()] {
        const auto error = job->error();
        // Deleting an entry that does not exist already gives the wanted result.
        if (error != QKeychain::NoError && !(removing && error == QKeychain::EntryNotFound)) {
            failed();
            return;
        }
        writeNext();
    });
    job->start();
}

void RoomKeyStore::failed() {
    m_pending.reset();
    m_writing = false;
    // Listeners hear of the loss once.
    if (!m_lasting)
        return;
    m_lasting = false;
    changed();
}

std::optional<QString> RoomKeyStore::notice() const {
    if (m_loaded && !m_lasting)
        return QString::fromUtf8(kNoKeyStore);
    return std::nullopt;
}

Subscription RoomKeyStore::onChange(std::function<void()> listener) {
    const int id = m_nextListener++;
    m_listeners.emplace_back(id, std::make_shared<std::function<void()>>(std::move(listener)));
    return Subscription([this, id, alive = m_alive] {
        if (*alive)
            std::erase_if(m_listeners, [id](const auto& e) { return e.first == id; });
    });
}

void RoomKeyStore::changed() {
    // Iterates over a copy, since a listener may subscribe or unsubscribe while being called.
    const auto listeners = m_listeners;
    for (const auto& [id, listener] : listeners)
        (*listener)();
}

} // namespace vorn

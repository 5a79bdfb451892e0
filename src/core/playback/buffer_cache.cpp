#include "playback/buffer_cache.h"

#include "audio/decoder.h"
#include "util/background.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace vorn {

DecodeResult readAndDecode(const QString& path, const BufferCache::Reader& reader) {
    const auto bytes = reader(path);
    if (!bytes)
        return Problem{ProblemReason::FileMissing, QStringLiteral("missing: ") + path, bytes.error.message};
    auto decoded = decodeAudio(*bytes.value);
    if (auto* buffer = std::get_if<AudioBufferPtr>(&decoded))
        return *buffer;
    return Problem{ProblemReason::DecodeFailed, QStringLiteral("undecodable: ") + path, std::get<Problem>(decoded).cause};
}

BufferCache::BufferCache(int max, Reader reader, QThreadPool* pool, QObject* parent)
    : QObject(parent), m_max(max > 0 ? max : 12), m_reader(std::move(reader)),
      m_pool(pool ? pool : &decodePool()) {
    if (!m_reader)
        m_reader = [](const QString& path) { return files::readBytes(path); };
}

QStringList BufferCache::paths() const { return QStringList(m_order.begin(), m_order.end()); }

QFuture<DecodeResult> BufferCache::get(const QString& path) {
    if (auto it = m_entries.find(path); it != m_entries.end()) {
        // A hit: most recently used now.
        m_order.erase(it->pos);
        m_order.push_back(path);
        it->pos = std::prev(m_order.end());
        return it->job;
    }
    const quint64 id = m_nextId++;
    QFuture<DecodeResult> job = QtConcurrent::run(m_pool, [path, reader = m_reader] { return readAndDecode(path, reader); });
    // Failures leave the map at once, so the next request tries again.
    whenFinished(this, job, [this, path, id](const DecodeResult& result) {
        if (!std::holds_alternative<Problem>(result))
            return;
        auto it = m_entries.find(path);
        if (it != m_entries.end() && it->id == id) {
            m_order.erase(it->pos);
            m_entries.erase(it);
        }
    });
    m_order.push_back(path);
    m_entries.insert(path, Entry{job, std::prev(m_order.end()), id});
    while (int(m_order.size()) > m_max) {
        // A running job that is evicted still delivers to those who asked.
        m_entries.remove(m_order.front());
        m_order.pop_front();
    }
    return job;
}

} // namespace vorn

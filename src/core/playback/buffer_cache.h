#pragma once

// Recently decoded audio, keyed by the file's full path: a hit costs
// nothing, two requests for a file still being decoded share one read and
// one decode, and the least recently used entry goes first once there are
// more than `max`. Failures are never kept.
//
// Threading: get() is called on the GUI thread; reading and decoding run on
// the decode pool (decodePool()); the futures it returns finish there and are awaited by
// the desk.

#include "audio/audio_buffer.h"
#include "platform/file_service.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <list>
#include <variant>

class QThreadPool;

namespace vorn {

// A failure is "file-missing" with the message "missing: <path>", or
// "decode-failed" with "undecodable: <path>"; the cause says why.
using DecodeResult = std::variant<AudioBufferPtr, Problem>;

class BufferCache : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<FileResult<QByteArray>(const QString&)>;

    // reader defaults to the file service; pool to the decode pool.
    explicit BufferCache(int max = 12, Reader reader = {}, QThreadPool* pool = nullptr, QObject* parent = nullptr);

    QFuture<DecodeResult> get(const QString& path);

    int max() const { return m_max; }
    int size() const { return int(m_order.size()); }
    bool contains(const QString& path) const { return m_entries.contains(path); }
    // Paths from least to most recently used.
    QStringList paths() const;

private:
    struct Entry {
        QFuture<DecodeResult> job;
        std::list<QString>::iterator pos;
        quint64 id = 0;
    };

    int m_max;
    Reader m_reader;
    QThreadPool* m_pool;
    std::list<QString> m_order;
    QHash<QString, Entry> m_entries;
    quint64 m_nextId = 1;
};

// Reads and decodes one file (what a cache job does).
DecodeResult readAndDecode(const QString& path, const BufferCache::Reader& reader);

} // namespace vorn

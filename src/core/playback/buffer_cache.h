#pragma once

// Recently prepared sounds, keyed by the file's full path: a hit costs
// nothing, two requests for a file still being prepared share one read and
// one decode, and the least recently used entries go first once the sounds
// held come to more than `maxBytes` (the newest is always kept). Failures
// are never kept. Long files stream (only their heads are held here) unless
// the cache is made to keep everything whole, as the pads' cache is.
//
// Threading: get() is called on the GUI thread; reading and decoding run on
// the decode pool (decodePool()); the futures it returns finish there and are awaited by
// the desk.

#include "audio/sound.h"
#include "audio/sound_reader.h"
#include "platform/file_service.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <list>
#include <optional>
#include <variant>

class QThreadPool;

namespace vorn {

// A failure is "file-missing" with the message "missing: <path>", or
// "decode-failed" with "undecodable: <path>"; the cause says why.
using DecodeResult = std::variant<SoundPtr, Problem>;

class BufferCache : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<FileResult<QByteArray>(const QString&)>;

    // reader gives the bytes of whole decodes; without one the file is read
    // from disk a piece at a time as it decodes. pool defaults to the decode
    // pool. streaming: nothing keeps every sound whole.
    explicit BufferCache(std::size_t maxBytes, Reader reader = {}, QThreadPool* pool = nullptr,
                         std::optional<SoundOptions> streaming = SoundOptions{}, QObject* parent = nullptr);

    QFuture<DecodeResult> get(const QString& path);

    std::size_t maxBytes() const { return m_maxBytes; }
    // What the finished sounds held here come to.
    std::size_t bytes() const;
    int size() const { return int(m_order.size()); }
    bool contains(const QString& path) const { return m_entries.contains(path); }
    // Paths from least to most recently used.
    QStringList paths() const;

private:
    struct Entry {
        QFuture<DecodeResult> job;
        std::list<QString>::iterator pos;
        quint64 id = 0;
        std::size_t bytes = 0; // once finished
    };
    void trim();

    std::size_t m_maxBytes;
    Reader m_reader;
    std::optional<SoundOptions> m_streaming;
    QThreadPool* m_pool;
    std::list<QString> m_order;
    QHash<QString, Entry> m_entries;
    quint64 m_nextId = 1;
};

// Reads and decodes one file (what a cache job does); an empty reader reads
// it from disk.
DecodeResult readAndDecode(const QString& path, const BufferCache::Reader& reader,
                           const std::optional<SoundOptions>& streaming = std::nullopt);

} // namespace vorn

/*
 * Prepares sounds on a thread pool and keeps the jobs' futures, so that requests for one path
 * share a job. get() hands back a stored future or starts readAndDecode() and records it; on
 * completion a callback notes the sound's size and calls trim(), or drops the entry if the job
 * failed. m_order lists the same paths as m_entries, least recently used first, and each entry
 * keeps its position there, so the two must change together.
 */
#include "playback/buffer_cache.h"

#include "audio/decoder.h"
#include "util/background.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace vorn {

// A problem found while preparing a stream passes through as it is, but failures of the whole
// decode come out as FileMissing or DecodeFailed, with the cause kept.
DecodeResult readAndDecode(const QString& path, const BufferCache::Reader& reader, const std::optional<SoundOptions>& streaming) {
    if (streaming) {
        // A long file streams; a short one (or one that cannot be opened
        // here) is read and decoded whole below.
        auto prepared = prepareStreamedSound(path, *streaming);
        if (auto* sound = std::get_if<SoundPtr>(&prepared); sound && *sound)
            return *sound;
        // A missing file is not final yet: the whole read below tries again, through `reader` if
        // there is one.
        if (auto* problem = std::get_if<Problem>(&prepared); problem && problem->reason != ProblemReason::FileMissing)
            return *problem;
    }
    std::variant<AudioBufferPtr, Problem> decoded;
    if (reader) {
        const auto bytes = reader(path);
        if (!bytes)
            return Problem{ProblemReason::FileMissing, QStringLiteral("missing: ") + path, bytes.error.message};
        decoded = decodeAudio(*bytes.value);
    } else {
        decoded = decodeAudioFile(path);
    }
    if (auto* buffer = std::get_if<AudioBufferPtr>(&decoded))
        return wholeSound(*buffer);
    const Problem& problem = std::get<Problem>(decoded);
    if (problem.reason == ProblemReason::FileMissing)
        return Problem{ProblemReason::FileMissing, QStringLiteral("missing: ") + path, problem.cause};
    return Problem{ProblemReason::DecodeFailed, QStringLiteral("undecodable: ") + path, problem.cause};
}

BufferCache::BufferCache(std::size_t maxBytes, Reader reader, QThreadPool* pool, std::optional<SoundOptions> streaming, QObject* parent)
    : QObject(parent), m_maxBytes(maxBytes), m_reader(std::move(reader)), m_streaming(streaming),
      m_pool(pool ? pool : &decodePool()) {}

std::size_t BufferCache::bytes() const {
    std::size_t total = 0;
    for (const auto& e : m_entries)
        total += e.bytes;
    return total;
}

// With a limit of 100 and finished sizes of 60, 50 and 30, oldest first, the total of 140 falls to
// 80 when the first goes, and the loop ends. Futures already handed out keep their results.
void BufferCache::trim() {
    std::size_t total = bytes();
    // The least recently used finished entries go; running ones hold nothing
    // yet, and the newest stays whatever its size.
    for (auto it = m_order.begin(); total > m_maxBytes && it != m_order.end() && std::next(it) != m_order.end();) {
        auto entry = m_entries.find(*it);
        if (entry == m_entries.end() || entry->bytes == 0) {
            ++it;
            continue;
        }
        total -= entry->bytes;
        m_entries.erase(entry);
        it = m_order.erase(it);
    }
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
    // The job works on copies and touches no member, so it does not depend on the cache staying
    // alive.
    QFuture<DecodeResult> job = QtConcurrent::run(m_pool, [path, reader = m_reader, streaming = m_streaming] {
        return readAndDecode(path, reader, streaming);
    });
    // Failures leave the map at once, so the next request tries again.
    whenFinished(this, job, [this, path, id](const DecodeResult& result) {
        // The id ties this result to the entry made for this very job; another entry under the
        // same path is left alone.
        auto it = m_entries.find(path);
        if (it == m_entries.end() || it->id != id)
            return;
        if (const auto* sound = std::get_if<SoundPtr>(&result)) {
            // At least 1, because trim() takes 0 for a job still running and would never evict it.
            it->bytes = *sound ? std::max<std::size_t>(1, (*sound)->bytes()) : 1;
            trim();
            return;
        }
        m_order.erase(it->pos);
        m_entries.erase(it);
    });
    m_order.push_back(path);
    m_entries.insert(path, Entry{job, std::prev(m_order.end()), id});
    return job;
}

} // namespace vorn

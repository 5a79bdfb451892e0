#pragma once

// The desk's one source of timers. The program uses QtTimerService (QTimer on
// the GUI thread); tests and benchmarks use VirtualTimerService, whose time
// only moves when advance() is called, so nothing ever waits on a real clock.
//
// Threading: GUI thread only, for both implementations.

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

class QTimer;
class QObject;

namespace vorn {

class TimerService {
public:
    using TimerId = std::uint64_t;
    static constexpr TimerId kNoTimer = 0;

    virtual ~TimerService() = default;

    // Milliseconds on a steady clock with an arbitrary origin.
    virtual qint64 nowMs() const = 0;
    // Calls fn once after ms milliseconds (repeat=false) or every ms
    // milliseconds until cancelled. Never calls fn before start() returns.
    virtual TimerId start(qint64 ms, std::function<void()> fn, bool repeat = false) = 0;
    // Cancelling an unknown or finished timer does nothing.
    virtual void cancel(TimerId id) = 0;

    TimerId after(qint64 ms, std::function<void()> fn) { return start(ms, std::move(fn), false); }
    TimerId every(qint64 ms, std::function<void()> fn) { return start(ms, std::move(fn), true); }
};

class QtTimerService final : public TimerService {
public:
    QtTimerService();
    ~QtTimerService() override;
    qint64 nowMs() const override;
    TimerId start(qint64 ms, std::function<void()> fn, bool repeat) override;
    void cancel(TimerId id) override;

private:
    std::unique_ptr<QObject> m_owner;
    std::unordered_map<TimerId, QTimer*> m_timers;
    TimerId m_next = 1;
    qint64 m_origin;
};

class VirtualTimerService final : public TimerService {
public:
    qint64 nowMs() const override { return m_now; }
    TimerId start(qint64 ms, std::function<void()> fn, bool repeat) override;
    void cancel(TimerId id) override;

    // Moves time forward by ms, firing every due timer in order of its due
    // time (ties in order of creation) with nowMs() set to that due time.
    void advance(qint64 ms);
    // Moves time to the next due timer, fires everything due then, and says
    // whether there was one.
    bool fireNext();
    std::size_t pending() const { return m_queue.size(); }
    // Due time of the earliest timer, or -1.
    qint64 nextDueMs() const;

private:
    struct Entry {
        qint64 period;
        bool repeat;
        std::shared_ptr<std::function<void()>> fn;
    };
    void fireUntil(qint64 t);

    qint64 m_now = 0;
    TimerId m_next = 1;
    std::uint64_t m_seq = 0;
    // (due, sequence) → id; sequence keeps creation order among equal times.
    std::map<std::pair<qint64, std::uint64_t>, TimerId> m_queue;
    std::unordered_map<TimerId, std::pair<std::pair<qint64, std::uint64_t>, Entry>> m_entries;
};

} // namespace vorn

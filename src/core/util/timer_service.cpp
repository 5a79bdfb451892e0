/*
 * Runs callbacks after a delay, either on real QTimers or on a clock moved by hand. The virtual
 * service keeps each pending timer twice, in a queue ordered by due time and in a map by id, and
 * both must change together. Advancing takes the earliest entry off the queue until none is due.
 */
#include "util/timer_service.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace vorn {

namespace {
qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

QtTimerService::QtTimerService() : m_owner(std::make_unique<QObject>()), m_origin(steadyMs()) {}

QtTimerService::~QtTimerService() = default; // m_owner deletes every timer

qint64 QtTimerService::nowMs() const { return steadyMs() - m_origin; }

TimerService::TimerId QtTimerService::start(qint64 ms, std::function<void()> fn, bool repeat) {
    const TimerId id = m_next++;
    auto* timer = new QTimer(m_owner.get());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeat);
    timer->setInterval(std::chrono::milliseconds(ms));
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, repeat, fn = std::move(fn)] {
        // A one-shot timer is finished before its callback runs, so cancelling its id in there
        // does nothing. deleteLater keeps this lambda alive meanwhile.
        if (!repeat)
            cancel(id);
        fn();
    });
    m_timers.emplace(id, timer);
    timer->start();
    return id;
}

void QtTimerService::cancel(TimerId id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    it->second->stop();
    it->second->deleteLater(); // may be the timer whose timeout runs right now
    m_timers.erase(it);
}

TimerService::TimerId VirtualTimerService::start(qint64 ms, std::function<void()> fn, bool repeat) {
    const TimerId id = m_next++;
    // A repeating timer with period 0 would stay due at the same time and fireUntil would never
    // end.
    const qint64 period = std::max<qint64>(ms, repeat ? 1 : 0);
    const auto key = std::make_pair(m_now + period, m_seq++);
    m_queue.emplace(key, id);
    m_entries.emplace(id, std::make_pair(key, Entry{period, repeat, std::make_shared<std::function<void()>>(std::move(fn))}));
    return id;
}

void VirtualTimerService::cancel(TimerId id) {
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    // The callable goes last: what it holds may cancel other timers as it is destroyed.
    auto fn = std::move(it->second.second.fn);
    m_queue.erase(it->second.first);
    m_entries.erase(it);
    fn.reset();
}

void VirtualTimerService::fireUntil(qint64 t) {
    // Looks at the front afresh each time, so timers started by a callback fire too if due by t.
    while (!m_queue.empty() && m_queue.begin()->first.first <= t) {
        const auto [key, id] = *m_queue.begin();
        m_queue.erase(m_queue.begin());
        auto it = m_entries.find(id);
        m_now = std::max(m_now, key.first);
        auto fn = it->second.second.fn; // keeps the callable alive if it cancels itself
        if (it->second.second.repeat) {
            // Counted from the due time, so a period of 10 fires at 10, 20 and 30 within
            // advance(35). Queued before the call, so the callback can cancel it.
            const auto next = std::make_pair(key.first + it->second.second.period, m_seq++);
            it->second.first = next;
            m_queue.emplace(next, id);
        } else {
            m_entries.erase(it);
        }
        (*fn)();
    }
    // A callback may itself have advanced the clock past t; it must not go back.
    m_now = std::max(m_now, t);
}

void VirtualTimerService::advance(qint64 ms) { fireUntil(m_now + std::max<qint64>(ms, 0)); }

bool VirtualTimerService::fireNext() {
    if (m_queue.empty())
        return false;
    fireUntil(m_queue.begin()->first.first);
    return true;
}

qint64 VirtualTimerService::nextDueMs() const { return m_queue.empty() ? -1 : m_queue.begin()->first.first; }

} // namespace vorn

/*
 * Keeps the bucket in whole thousandths of a message, so a refill over any number of milliseconds
 * is exact without fractions.
 */
#include "host/remote_rate.h"

#include "host/remote_limits.h"

#include <algorithm>

namespace vorn::remote {

namespace {
constexpr std::int64_t kMessage = 1000;
constexpr std::int64_t kFull = std::int64_t(kRateBurst) * kMessage;
// kRatePerSecond messages a second is this many thousandths a millisecond.
constexpr std::int64_t kPerMs = kRatePerSecond;
} // namespace

RemoteRate::RemoteRate(std::int64_t nowMs) : m_credit(kFull), m_refilledAt(nowMs) {}

RemoteRate::Verdict RemoteRate::onMessage(std::int64_t nowMs) {
    // A clock that goes back refills nothing.
    const std::int64_t elapsed = std::max<std::int64_t>(0, nowMs - m_refilledAt);
    m_refilledAt = std::max(m_refilledAt, nowMs);
    // An empty bucket fills in 2,000 ms; a longer wait sets it full without multiplying, so a huge
    // elapsed time cannot overflow.
    m_credit = elapsed >= kFull / kPerMs ? kFull : std::min(kFull, m_credit + elapsed * kPerMs);
    if (m_credit >= kMessage) {
        m_credit -= kMessage;
        return Verdict::Accept;
    }
    // Accepted messages in between do not end a run of drops; a long enough gap between drops
    // does.
    if (!m_excessSince || nowMs - m_lastDrop > kExcessGapMs)
        m_excessSince = nowMs;
    m_lastDrop = nowMs;
    if (nowMs - *m_excessSince >= kExcessCloseMs)
        return Verdict::Close;
    // Drops at 0, 300 and 1,100 ms give tell, quiet, tell.
    if (m_toldAt && nowMs - *m_toldAt < kTooManyEveryMs)
        return Verdict::Drop;
    m_toldAt = nowMs;
    return Verdict::DropAndTell;
}

} // namespace vorn::remote

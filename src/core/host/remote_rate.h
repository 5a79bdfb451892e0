#pragma once

// How many messages one remote client may send: a bucket of kRateBurst
// messages refilled at kRatePerSecond. A message beyond it is dropped, and
// the client told at most once every kTooManyEveryMs; drops that go on, never
// more than kExcessGapMs apart, for kExcessCloseMs end the connection.
// A plain value owned by the link's thread; times are the link clock's
// milliseconds.

#include <cstdint>
#include <optional>

namespace vorn::remote {

class RemoteRate {
public:
    enum class Verdict {
        Accept,
        Drop,        // dropped quietly
        DropAndTell, // dropped; tell the client "too many messages"
        Close,       // ten seconds of excess: end the connection
    };

    explicit RemoteRate(std::int64_t nowMs);

    // One message arrives at nowMs.
    Verdict onMessage(std::int64_t nowMs);

private:
    std::int64_t m_credit;  // thousandths of a message
    std::int64_t m_refilledAt;
    std::optional<std::int64_t> m_excessSince;
    std::int64_t m_lastDrop = 0;
    std::optional<std::int64_t> m_toldAt;
};

} // namespace vorn::remote

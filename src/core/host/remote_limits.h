#pragma once

// Every limit of the remote link, in one place: where it listens, what a
// request head may be, how large and how many messages a client may send, and
// how much may wait unsent for it. The protocol's document and its test read
// these names.

#include <cstdint>

namespace vorn::remote {

// Listening: the loopback address only, the first free port of this range.
inline constexpr int kFirstPort = 8787;
inline constexpr int kLastPort = 8796;
inline constexpr int kListenBacklog = 128;

// The request head, read by the link before the WebSocket layer sees it: at
// most this many bytes (its blank line included) within this time, else the
// connection is closed without an answer.
inline constexpr std::int64_t kMaxHeadBytes = 8 * 1024;
inline constexpr int kHeadTimeoutMs = 10'000;

// HTTP answers to a refused request.
inline constexpr int kStatusBadRequest = 400; // not a readable request line or header
inline constexpr int kStatusForbidden = 403;  // a Host or Origin that is not the link's own
inline constexpr int kStatusNotFound = 404;   // anything but a GET of "/"

// Incoming sizes: a text above kMaxMessageBytes is answered kTooLargeText and
// dropped; a frame or message above kMaxFrameBytes closes with kCloseTooBig.
inline constexpr std::int64_t kMaxMessageBytes = 64 * 1024;
inline constexpr std::int64_t kMaxFrameBytes = 1024 * 1024;

// Rate: a bucket of kRateBurst messages refilled at kRatePerSecond. A text
// beyond it is dropped, answered kTooManyText at most once every
// kTooManyEveryMs; drops that go on, never kExcessGapMs apart, for
// kExcessCloseMs close with kClosePolicy and kTooManyReason.
inline constexpr int kRatePerSecond = 100;
inline constexpr int kRateBurst = 200;
inline constexpr std::int64_t kTooManyEveryMs = 1000;
inline constexpr std::int64_t kExcessGapMs = 1000;
inline constexpr std::int64_t kExcessCloseMs = 10'000;

// Backlog: past this many bytes waiting unsent, a client is closed with
// kClosePolicy and kTooSlowReason. Texts are handed to a client's socket only
// while it holds less than kWriteAheadBytes.
inline constexpr std::int64_t kMaxUnsentBytes = 8 * 1024 * 1024;
inline constexpr std::int64_t kWriteAheadBytes = 256 * 1024;

// A connection the link closed that has not finished closing by then is cut.
inline constexpr int kCloseGraceMs = 10'000;

// Close codes (RFC 6455).
inline constexpr int kCloseGoingAway = 1001; // the desk quits
inline constexpr int kCloseNotUtf8 = 1007;   // a text that is not UTF-8 (the WebSocket layer)
inline constexpr int kClosePolicy = 1008;    // too many messages, too slow
inline constexpr int kCloseTooBig = 1009;    // a frame or message above kMaxFrameBytes (the WebSocket layer)

// Texts of the link's own answers and closes.
inline constexpr const char* kTooLargeText = R"({"type":"error","message":"message too large"})";
inline constexpr const char* kTooManyText = R"({"type":"error","message":"too many messages"})";
inline constexpr const char* kTooManyReason = "too many messages";
inline constexpr const char* kTooSlowReason = "too slow";
inline constexpr const char* kGoingAwayReason = "the desk is closing";

} // namespace vorn::remote

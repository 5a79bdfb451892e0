#pragma once

// The room's Opus packets as an Ogg Opus stream (RFC 7845), for browsers
// without an audio decoder of their own and for players such as mpv: the
// identification and comment headers, then one page per packet, so a
// listener is never more than a packet behind what the relay has. Each
// listener gets a stream of its own, its positions counted from its join.
//
// Threading: any one thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vorn::relay {

// Samples at 48 kHz in one Opus packet, read from its TOC byte; 0 when the
// packet is not a valid one.
int opusPacketSamples(std::string_view packet);

class OggOpusStream {
public:
    // libopus 1.3.1's look-ahead at 48 kHz: what a decoder skips at the start.
    static constexpr int kPreSkip = 312;

    explicit OggOpusStream(std::uint32_t serial);
    ~OggOpusStream();
    OggOpusStream(const OggOpusStream&) = delete;
    OggOpusStream& operator=(const OggOpusStream&) = delete;

    // The two header pages; call first, once.
    std::string headers();
    // The page holding one packet; empty for a packet that is not Opus.
    std::string page(std::string_view packet);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace vorn::relay

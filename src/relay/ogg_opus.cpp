/*
 * Wraps Opus packets in Ogg pages through libogg, with one stream state per object. The
 * identification and comment packets go in first; after that each audio packet has its length read
 * in samples, moves the granule position on and comes back as page bytes. Headers and audio draw
 * packet numbers from one counter, so calls must come in stream order.
 */
#include "ogg_opus.h"

#include <ogg/ogg.h>

#include <array>
#include <cstring>

namespace vorn::relay {

int opusPacketSamples(std::string_view packet) {
    if (packet.empty())
        return 0;
    const auto toc = static_cast<unsigned char>(packet[0]);
    // The top five bits choose the frame length, the low two how frames are counted: 0xFC gives
    // config 31, 960 samples, and one frame, so 960 in all.
    const int config = toc >> 3;
    int frame = 0; // samples at 48 kHz
    if (config < 12)
        frame = std::array<int, 4>{480, 960, 1920, 2880}[config & 3];
    else if (config < 16)
        frame = (config & 1) ? 960 : 480;
    else
        frame = std::array<int, 4>{120, 240, 480, 960}[config & 3];
    int frames = 1;
    switch (toc & 3) {
    case 0:
        frames = 1;
        break;
    case 1:
    case 2:
        frames = 2;
        break;
    default:
        if (packet.size() < 2)
            return 0;
        frames = static_cast<unsigned char>(packet[1]) & 0x3F;
    }
    const int samples = frame * frames;
    // A frame count of zero and a total such as 63 frames of 120 (7560) both give 0, which page()
    // answers with an empty string.
    return samples > 0 && samples <= 5760 ? samples : 0; // at most 120 ms
}

struct OggOpusStream::State {
    ogg_stream_state stream{};
    ogg_int64_t granule = 0;
    ogg_int64_t number = 0;
};

OggOpusStream::OggOpusStream(std::uint32_t serial) : m_state(std::make_unique<State>()) {
    ogg_stream_init(&m_state->stream, int(serial & 0x7fffffff));
}

OggOpusStream::~OggOpusStream() { ogg_stream_clear(&m_state->stream); }

namespace {

std::string flushed(ogg_stream_state& stream) {
    std::string out;
    ogg_page page;
    // Flushing closes a page even when it is not full. The page points into the stream's own
    // memory, so its bytes are copied out before the next libogg call.
    while (ogg_stream_flush(&stream, &page) != 0) {
        out.append(reinterpret_cast<const char*>(page.header), std::size_t(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), std::size_t(page.body_len));
    }
    return out;
}

void put(ogg_stream_state& stream, unsigned char* data, long bytes, bool bos, ogg_int64_t granule, ogg_int64_t number) {
    ogg_packet p{};
    p.packet = data;
    p.bytes = bytes;
    p.b_o_s = bos ? 1 : 0;
    p.granulepos = granule;
    p.packetno = number;
    // libogg copies the packet's data, so callers can pass local buffers.
    ogg_stream_packetin(&stream, &p);
}

} // namespace

std::string OggOpusStream::headers() {
    // OpusHead: version 1, 2 channels, the pre-skip, 48 kHz input, no gain, mapping family 0.
    std::array<unsigned char, 19> head{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2,
                                       static_cast<unsigned char>(kPreSkip & 0xff),
                                       static_cast<unsigned char>(kPreSkip >> 8), 0x80, 0xBB, 0, 0, 0, 0, 0};
    put(m_state->stream, head.data(), long(head.size()), true, 0, m_state->number++);
    std::string out = flushed(m_state->stream);
    const char vendor[] = "vorn-relay";
    std::string tags = "OpusTags";
    const auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            tags.push_back(char((v >> (8 * i)) & 0xff));
    };
    le32(std::uint32_t(std::strlen(vendor)));
    tags += vendor;
    le32(0);
    put(m_state->stream, reinterpret_cast<unsigned char*>(tags.data()), long(tags.size()), false, 0, m_state->number++);
    out += flushed(m_state->stream);
    return out;
}

std::string OggOpusStream::page(std::string_view packet) {
    const int samples = opusPacketSamples(packet);
    if (samples == 0)
        return {};
    // The position counts samples up to the end of this packet: two packets of 960 give pages at
    // 960 and 1920.
    m_state->granule += samples;
    std::string copy(packet);
    put(m_state->stream, reinterpret_cast<unsigned char*>(copy.data()), long(copy.size()), false, m_state->granule,
        m_state->number++);
    return flushed(m_state->stream);
}

} // namespace vorn::relay

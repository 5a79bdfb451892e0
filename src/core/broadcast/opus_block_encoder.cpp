/*
 * Turns planar stereo tap blocks into Opus packets through libopus. create() hands out an object
 * only once the encoder is fully set up, and that object then owns it. Encoder state runs from one
 * packet to the next, so blocks must be passed in playing order.
 */
#include "broadcast/opus_block_encoder.h"

#include "audio/render_engine.h"

#include <opus/opus.h>

namespace vorn {

// The header sizes m_interleaved with a literal 960, so a larger tap block would overrun it.
static_assert(kTapBlockFrames == 960, "one Opus frame of 20 ms at 48 kHz per tap block");

std::unique_ptr<OpusBlockEncoder> OpusBlockEncoder::create(int bitRate, QString* error) {
    int err = OPUS_OK;
    OpusEncoder* enc = opus_encoder_create(48000, 2, OPUS_APPLICATION_AUDIO, &err);
    if (!enc || err != OPUS_OK) {
        if (error)
            *error = QString::fromUtf8(kCannotEncode);
        return nullptr;
    }
    if (opus_encoder_ctl(enc, OPUS_SET_BITRATE(bitRate)) != OPUS_OK) {
        // No object owns the encoder yet, so it is freed by hand.
        opus_encoder_destroy(enc);
        if (error)
            *error = QString::fromUtf8(kCannotEncode);
        return nullptr;
    }
    return std::unique_ptr<OpusBlockEncoder>(new OpusBlockEncoder(enc));
}

OpusBlockEncoder::OpusBlockEncoder(OpusEncoder* encoder) : m_encoder(encoder) {}

OpusBlockEncoder::~OpusBlockEncoder() { opus_encoder_destroy(m_encoder); }

QByteArray OpusBlockEncoder::encode(const TapBlock& block, QString* error) {
    // Left goes to even slots, right to odd: frame 959 fills 1918 and 1919.
    for (int i = 0; i < kTapBlockFrames; ++i) {
        m_interleaved[std::size_t(2 * i)] = block.left[i];
        m_interleaved[std::size_t(2 * i + 1)] = block.right[i];
    }
    // The frame size counts samples per channel: 960, not 1920.
    const opus_int32 n = opus_encode_float(m_encoder, m_interleaved.data(), kTapBlockFrames, m_packet.data(),
                                           opus_int32(m_packet.size()));
    if (n < 0) {
        if (error)
            *error = QStringLiteral("Encoder: ") + QString::fromUtf8(opus_strerror(n));
        return {};
    }
    // Copies the bytes, since the next call overwrites m_packet.
    return QByteArray(reinterpret_cast<const char*>(m_packet.data()), n);
}

int OpusBlockEncoder::lookAhead() const {
    opus_int32 samples = 0;
    opus_encoder_ctl(m_encoder, OPUS_GET_LOOKAHEAD(&samples));
    return samples;
}

} // namespace vorn

#pragma once

// The on-air stream's encoder: one 20 ms block of the master (960 planar
// stereo frames at 48 kHz) in, one Opus packet out, at 96 kbit/s. One
// encoder per connection to the relay, so each connection's stream starts
// fresh.
//
// Threading: any one thread at a time (the desk's GUI thread in practice).

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>

struct OpusEncoder;

namespace vorn {

struct TapBlock;

inline constexpr const char* kCannotEncode = "This computer cannot encode audio.";

class OpusBlockEncoder {
public:
    static constexpr int kBitRate = 96000;
    static constexpr int kMaxPacketBytes = 4000;

    // Nothing when libopus will not make an encoder; then *error says why.
    static std::unique_ptr<OpusBlockEncoder> create(int bitRate = kBitRate, QString* error = nullptr);
    ~OpusBlockEncoder();
    OpusBlockEncoder(const OpusBlockEncoder&) = delete;
    OpusBlockEncoder& operator=(const OpusBlockEncoder&) = delete;

    // The packet, or an empty array and "Encoder: " with libopus's words in *error.
    QByteArray encode(const TapBlock& block, QString* error = nullptr);
    // Samples the encoder holds back before its first one sounds.
    int lookAhead() const;

private:
    explicit OpusBlockEncoder(OpusEncoder* encoder);

    OpusEncoder* m_encoder;
    std::array<float, 2 * 960> m_interleaved{};
    std::array<unsigned char, kMaxPacketBytes> m_packet{};
};

} // namespace vorn

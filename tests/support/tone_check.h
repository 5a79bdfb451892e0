#pragma once

// What the on-air tests listen with: a library whose one playlist loops a
// 440 Hz tone, the left channel of what the desk sent (its Opus packets, or
// an Ogg stream read by ffmpeg as a player would), and the zero crossings
// of its last 200 ms (176 for 440 Hz).

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <opus/opus.h>

#include <vector>

namespace vorn::test {

inline const char* kToneLibrary = R"({"version":1,"roots":[{"id":"r","path":")" VORN_FIXTURES R"(/audio"}],
  "tracks":{"tone":{"id":"tone","rootId":"r","rel":"tagged.mp3","name":"tagged.mp3","title":"Tagged","artist":"Bard","durationS":1,"cover":null}},
  "playlists":[{"id":"p1","name":"Tavern","icon":{"color":"#60a5fa"},"trackIds":["tone"],"loop":true,"crossfadeS":0,"volume":1}],
  "scenes":[],"board":[]})";

inline constexpr std::size_t kToneTail = 9600; // 200 ms
inline constexpr int kToneCrossings = 176;     // 440 Hz over kToneTail

struct Heard {
    std::vector<float> left;
    bool whole = true; // every packet gave 960 frames
};

inline Heard decodeOpus(const std::vector<QByteArray>& packets) {
    Heard heard;
    int err = 0;
    OpusDecoder* dec = opus_decoder_create(48000, 2, &err);
    if (err != OPUS_OK)
        return {{}, false};
    std::vector<float> pcm(2 * 960);
    for (const auto& p : packets) {
        const int n = opus_decode_float(dec, reinterpret_cast<const unsigned char*>(p.constData()), int(p.size()),
                                        pcm.data(), 960, 0);
        heard.whole = heard.whole && n == 960;
        for (int i = 0; i < n; ++i)
            heard.left.push_back(pcm[std::size_t(2 * i)]);
    }
    opus_decoder_destroy(dec);
    return heard;
}

// An Ogg stream as ffmpeg plays it, mixed down to one channel at 48 kHz.
inline std::vector<float> decodeOgg(const QByteArray& ogg) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("heard.ogg")));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(ogg);
    file.close();
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file.fileName(),
                                            QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ac"), QStringLiteral("1"),
                                            QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(30000))
        return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    const auto* samples = reinterpret_cast<const float*>(bytes.constData());
    return std::vector<float>(samples, samples + bytes.size() / qsizetype(sizeof(float)));
}

inline int tailCrossings(const std::vector<float>& samples) {
    int crossings = 0;
    for (std::size_t i = samples.size() - kToneTail + 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
    return crossings;
}

} // namespace vorn::test

// From a pad's press to its sound in a player's browser: a desk on the null
// driver on air to vorn-relay on 127.0.0.1, a pad of a 300 ms 1 kHz burst
// fired 10 times, 2 s apart, heard in headless Chromium on the room's page.
// The page's sound is watched by an analyser after its own graph; the rise
// is put on the wall clock through the context's output timestamp (the
// moment it leaves for the sound card), against the wall clock of the press.
// Reported: the delay's p50 and p90, and the browser's output latency.

#include "audio/audio_context.h"
#include "broadcast/broadcaster.h"
#include "library/library_loading.h"
#include "playback/player.h"
#include "util/preferences.h"
#include "util/timer_service.h"

#include "bench_support.h"
#include "support/cdp_browser.h"

#include <QApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

using namespace vorn;

namespace {

// With ten delays, bench::percentile takes index int(0.9 * 10) = 9 for the p90, which is the
// slowest of them, and index 5, the sixth, for the p50.
constexpr int kFires = 10;

// Writes a mono 16-bit WAV by hand: 48000 * 3 / 10 = 14400 frames, so 28800 bytes of samples
// peaking at about 19660. False if the file can't be opened or the write comes up short.
bool writeBurst(const QString& path) {
    const int rate = 48000;
    const int frames = rate * 3 / 10;
    QByteArray pcm;
    for (int i = 0; i < frames; ++i) {
        const auto v = qint16(std::lround(std::sin(2 * M_PI * 1000 * i / rate) * 0.6 * 32767));
        pcm.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    QByteArray wav;
    const auto le32 = [&](quint32 v) { for (int k = 0; k < 4; ++k) wav.append(char((v >> (8 * k)) & 0xff)); };
    const auto le16 = [&](quint16 v) { wav.append(char(v & 0xff)).append(char(v >> 8)); };
    wav.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of header that follow plus the
    // samples, here 28836.
    le32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    // In order: format chunk length, PCM, one channel, sample rate, bytes a second, bytes a frame,
    // bits a sample. Rate * 2 and the 2 after it both rest on mono 16-bit, so they change together
    // with writeBurst's sample loop.
    le32(16), le16(1), le16(1), le32(rate), le32(rate * 2), le16(2), le16(16);
    wav.append("data");
    le32(quint32(pcm.size()));
    wav.append(pcm);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!writeBurst(dir.filePath(QStringLiteral("burst.wav"))))
        return 1;

    // The relay, with one room.
    const QString rooms = dir.filePath(QStringLiteral("rooms.json"));
    // This run has to end before the relay starts on the same rooms file. The room key is read
    // from what it prints.
    QProcess add;
    add.start(QStringLiteral(VORN_RELAY_BINARY), {QStringLiteral("--rooms"), rooms, QStringLiteral("--add-room"),
                                                  QStringLiteral("air"), QStringLiteral("--exact")});
    add.waitForFinished(30000);
    const QString key = QRegularExpression(QStringLiteral("key (\\S+)")).match(QString::fromUtf8(add.readAllStandardOutput())).captured(1);
    QProcess relay;
    // Port 0 lets the system pick a free port, so the real one is known only from the relay's
    // first line of output.
    relay.start(QStringLiteral(VORN_RELAY_BINARY), {QStringLiteral("--rooms"), rooms, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    relay.waitForStarted(10000);
    while (!relay.canReadLine())
        if (!relay.waitForReadyRead(10000))
            return 1;
    const QString port = QRegularExpression(QStringLiteral(":(\\d+)/")).match(QString::fromUtf8(relay.readLine())).captured(1);

    // The desk, as the program runs it.
    QtTimerService timers;
    Player player(timers, [] { return std::make_unique<AudioContext>(AudioContext::DriverKind::Null, 256); });
    // The ids must agree: pad d1 plays track b, whose root r is the temporary folder that
    // burst.wav was written to.
    const std::string library = R"({"version":1,"roots":[{"id":"r","path":")" + dir.path().toStdString() + R"("}],
      "tracks":{"b":{"id":"b","rootId":"r","rel":"burst.wav","name":"burst.wav","title":"Burst","artist":"","durationS":0.3,"cover":null}},
      "playlists":[],"scenes":[],"board":[{"id":"d1","name":"Burst","icon":null,"trackId":"b","volume":1,"mode":"overlap"}]})";
    auto parsed = parseLibrary(QByteArray::fromStdString(library));
    if (!std::holds_alternative<Doc>(parsed))
        return 1;
    const Doc doc = std::get<Doc>(parsed);
    Preferences prefs(dir.filePath(QStringLiteral("preferences.ini")));
    RoomKeyStore keys(RoomKeyStore::Backend::Memory);
    Broadcaster desk(player, timers, prefs, keys);
    desk.start({QStringLiteral("http://127.0.0.1:") + port, key});
    if (!bench::runUntil([&] { return desk.state().status == u"live"; }))
        return 1;

    test::Browser browser;
    if (!browser.start())
        return 1;
    auto tab = browser.newTab();
    // Goes in as the page opens, since only connect calls made after the patch are seen. The first
    // node joined to a destination also feeds an analyser; window.vornRises then keeps later ones
    // from adding another. Every 2 ms the last 256 samples are checked, and after a rise the peak
    // must fall below 0.02 before another counts. For the time: with contextTime 5.00 s at
    // performanceTime 9000 ms and currentTime 5.04 s, the newest sample leaves at 9040 ms, and
    // timeOrigin turns that into epoch milliseconds.
    const QString watch = QStringLiteral(R"(
      (() => {
        const connect = AudioNode.prototype.connect;
        AudioNode.prototype.connect = function (target, ...rest) {
          if (target instanceof AudioDestinationNode && !window.vornRises) {
            const a = target.context.createAnalyser();
            a.fftSize = 256;
            connect.call(this, a);
            window.vornRises = [];
            const samples = new Float32Array(a.fftSize);
            let quiet = true;
            setInterval(() => {
              a.getFloatTimeDomainData(samples);
              let peak = 0;
              for (const s of samples) peak = Math.max(peak, Math.abs(s));
              if (quiet && peak > 0.1) {
                const c = target.context;
                const ts = c.getOutputTimestamp();
                // The newest samples the analyser saw leave for the sound card at:
                const out = ts.performanceTime + (c.currentTime - ts.contextTime) * 1000;
                window.vornRises.push(performance.timeOrigin + out);
                window.vornOutputLatency = (c.outputLatency || c.baseLatency || 0) * 1000;
              }
              quiet = peak < 0.02;
            }, 2);
          }
          return connect.call(this, target, ...rest);
        };
      })();)");
    if (!tab || !tab->open(QUrl(QStringLiteral("http://127.0.0.1:%1/r/air").arg(port)), watch))
        return 1;
    bench::runUntil([&] { return tab->evaluate(QStringLiteral("window.vornListen.status")).toString() == u"on air"; });
    tab->click(QStringLiteral("listen"));
    // 96000 frames are 2 s at 48 kHz, so the stream is already flowing when the first pad is
    // pressed.
    bench::runUntil([&] { return tab->evaluate(QStringLiteral("window.vornListen.decodedFrames")).toDouble() > 96000; }, 15000);

    std::vector<double> fires;
    const auto pad = doc->board->front();
    for (int i = 0; i < kFires; ++i) {
        // Taken before playPad, so the desk's own handling counts in the delay; epoch
        // milliseconds, to match the page's times.
        fires.push_back(double(QDateTime::currentMSecsSinceEpoch()));
        (void)player.playPad(doc, pad);
        // The condition is never true, so this waits the full 2 s while still handling this
        // thread's events, which a plain sleep would hold up.
        bench::runUntil([] { return false; }, 2000);
    }
    const QJsonArray rises = tab->evaluate(QStringLiteral("window.vornRises")).toArray();
    std::vector<double> delays;
    for (const auto& r : rises) {
        const double at = r.toDouble();
        double best = -1;
        // Pairs a rise with the press less than 2000 ms before it. With presses at 0 and 2003, a
        // rise at 2300 is too late for the first and gives 297 for the second. A rise with no such
        // press stays at -1 and is left out.
        for (double f : fires)
            if (at >= f && at - f < 2000)
                best = at - f;
        if (best >= 0)
            delays.push_back(best);
    }
    const double latency = tab->evaluate(QStringLiteral("window.vornOutputLatency || 0")).toDouble();
    // "heard" counts the rises matched to a press; if there are none, both percentiles print as
    // -1.
    std::printf("{\"bench\":\"air\",\"fires\":%d,\"heard\":%zu,\"delay_ms_p50\":%.0f,\"delay_ms_p90\":%.0f,"
                "\"output_latency_ms\":%.1f}\n",
                kFires, delays.size(), bench::percentile(delays, 0.5), bench::percentile(delays, 0.9), latency);
    // The desk stops while the relay is still running, and only then is the relay ended.
    desk.stop();
    relay.terminate();
    relay.waitForFinished(5000);
    return 0;
}

#pragma once

// What the benchmarks that play into JACK share: a server with the dummy
// backend under a name of the bench's own, the event loop run with the
// context's 20 ms service until something holds, and a client that listens
// to the desk's left output for the first sound.

#include "audio/audio_context.h"

#include <jack/jack.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

namespace vorn::bench {

constexpr qint64 kServiceMs = 20;

struct Server {
    QProcess process;
    QString name = QStringLiteral("vorn-bench-%1").arg(QCoreApplication::applicationPid());
    int rate;
    int period;
    Server(int rateHz, int periodFrames) : rate(rateHz), period(periodFrames) {}
    bool start() {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStandardPaths::findExecutable(QStringLiteral("jackd")),
                      {QStringLiteral("--no-realtime"), QStringLiteral("-n"), name, QStringLiteral("-d"), QStringLiteral("dummy"),
                       QStringLiteral("-r"), QString::number(rate), QStringLiteral("-p"), QString::number(period)});
        return process.waitForStarted(5000);
    }
    void stop() {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
    ~Server() {
        if (process.state() != QProcess::NotRunning)
            stop();
    }
};

// Runs the event loop, and the context's service every 20 ms, until done.
inline bool until(AudioContext* ctx, const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    qint64 nextService = 0;
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        if (ctx && t.elapsed() >= nextService) {
            ctx->service();
            nextService = t.elapsed() + kServiceMs;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

// Answers once the server does.
inline bool serverAnswers() {
    jack_status_t status{};
    jack_client_t* c = jack_client_open("vorn-bench-probe", JackNoStartServer, &status);
    if (c)
        jack_client_close(c);
    return c != nullptr;
}

inline double median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A client that listens to the desk's left output for the first sound.
struct Listener {
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    std::atomic<bool> armed{false};
    std::atomic<jack_nframes_t> heardAt{0}; // the frame of the first sound, on the server's clock
    jack_nframes_t playbackLatency = 0;

    bool open() {
        jack_status_t status{};
        client = jack_client_open("vorn-bench-listener", JackNoStartServer, &status);
        if (!client)
            return false;
        in = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, &Listener::process, this);
        if (jack_activate(client) != 0)
            return false;
        if (jack_port_t* playback = jack_port_by_name(client, "system:playback_1")) {
            jack_latency_range_t range{};
            jack_port_get_latency_range(playback, JackPlaybackLatency, &range);
            playbackLatency = range.max;
        }
        return true;
    }
    void connectTo(const char* port) { jack_connect(client, port, jack_port_name(in)); }
    ~Listener() {
        if (client)
            jack_client_close(client);
    }
    static int process(jack_nframes_t n, void* self) {
        auto* l = static_cast<Listener*>(self);
        const auto* b = static_cast<const float*>(jack_port_get_buffer(l->in, n));
        if (!l->armed.load())
            return 0;
        for (jack_nframes_t i = 0; i < n; ++i) {
            if (std::fabs(b[i]) > 1e-4f) {
                l->heardAt = jack_last_frame_time(l->client) + i;
                l->armed = false;
                break;
            }
        }
        return 0;
    }
};

} // namespace vorn::bench

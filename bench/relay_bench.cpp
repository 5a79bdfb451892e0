// What a relay holds: vorn-relay started on core 0 (taskset), this loader
// on core 1. For 1 room and for 20: one publisher a room sends 240-byte
// packets stamped with their number, 50 a second for 20 s, to LISTENERS
// listeners spread over the rooms. Reported per run: the listeners held to
// the end, the relay's share of its core, its memory per listener (resident
// set growth over the listeners' joining), the spread p99 (per packet, its
// last arrival at a listener minus its first) and the packets some listener
// never got (skipped).
// Usage: bench_relay [LISTENERS] (default 200).

#include "bench_support.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace vorn;
using bench::Clock;

namespace {

constexpr int kSeconds = 20;
// Must stay at 4 or more: the first four bytes of each packet are overwritten with its number.
constexpr int kPacketBytes = 240;

// Member order matters: `rooms` is built from `dir`, so `dir` comes first. It is also destroyed
// after `process`, so the folder with the rooms file outlives the relay that was given it.
struct Relay {
    QTemporaryDir dir;
    QString rooms = dir.filePath(QStringLiteral("rooms.json"));
    QProcess process;
    quint16 port = 0;
    std::map<QString, QString> keys;

    // Runs the relay binary once as a command on the rooms file and takes the room's key from what
    // it prints. main does this for every room before start(), and publishers later send the key
    // as their bearer token. With no key in the output, an empty one is stored and false comes
    // back.
    bool addRoom(const QString& name) {
        QProcess p;
        p.start(QStringLiteral(VORN_RELAY_BINARY), {QStringLiteral("--rooms"), rooms, QStringLiteral("--add-room"), name,
                                                    QStringLiteral("--exact")});
        p.waitForFinished(30000);
        const auto m = QRegularExpression(QStringLiteral("key (\\S+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
        keys[name] = m.captured(1);
        return m.hasMatch();
    }
    // Listens on port 0, so the system picks a free port; the real one is read from the first line
    // the relay prints. A line holding ":43127/" gives 43127.
    bool start() {
        process.start(QStringLiteral("taskset"), {QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral(VORN_RELAY_BINARY),
                                                  QStringLiteral("--rooms"), rooms, QStringLiteral("--listen"),
                                                  QStringLiteral("127.0.0.1:0"), QStringLiteral("--max-listeners"),
                                                  QStringLiteral("100000"), QStringLiteral("--max-rooms"), QStringLiteral("100")});
        if (!process.waitForStarted(10000))
            return false;
        // One read may bring only part of a line, so this waits until a whole one is there. Each
        // wait has its own 10 s.
        while (!process.canReadLine())
            if (!process.waitForReadyRead(10000))
                return false;
        const auto m = QRegularExpression(QStringLiteral(":(\\d+)/")).match(QString::fromUtf8(process.readLine()));
        // Without a match the captured text is empty and converts to 0, which is reported as a
        // failed start.
        port = quint16(m.captured(1).toUInt());
        return port != 0;
    }
    ~Relay() {
        process.terminate();
        process.waitForFinished(5000);
    }
    // The relay's own process (taskset execs it, so the pid is the same).
    long cpuTicks() const {
        QFile f(QStringLiteral("/proc/%1/stat").arg(process.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray stat = f.readAll();
        // The program name stands in parentheses and may itself hold spaces, so the split begins
        // after the last ')'. The state letter becomes index 0, which puts the 14th and 15th
        // fields of the line at 11 and 12.
        const auto fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.value(11).toLong() + fields.value(12).toLong(); // utime, stime
    }
    long rssKb() const {
        QFile f(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        return -1;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int listeners = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    // The affinity mask is inherited by child processes, so the relay would land on core 1 as well
    // if taskset did not move it.
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(1, &set);
    sched_setaffinity(0, sizeof(set), &set);

    for (const int roomCount : {1, 20}) {
        // A fresh relay for each room count, so neither memory nor processor time carries over
        // from the run before.
        Relay relay;
        for (int r = 0; r < roomCount; ++r)
            relay.addRoom(QStringLiteral("room-%1").arg(r));
        if (!relay.start()) {
            std::fprintf(stderr, "the relay did not start\n");
            return 1;
        }
        const int packets = kSeconds * 50;
        // arrivals[listener][seq]
        std::vector<std::vector<Clock::time_point>> arrivals(
            std::size_t(listeners), std::vector<Clock::time_point>(std::size_t(packets), Clock::time_point{}));
        // Kept apart from the times, so that an unset time is never taken for an arrival.
        std::vector<std::vector<bool>> got(std::size_t(listeners), std::vector<bool>(std::size_t(packets), false));
        std::vector<std::unique_ptr<QWebSocket>> publishers;
        for (int r = 0; r < roomCount; ++r) {
            auto p = std::make_unique<QWebSocket>();
            QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/publish").arg(relay.port)));
            request.setRawHeader("Authorization", "Bearer " + relay.keys[QStringLiteral("room-%1").arg(r)].toUtf8());
            p->open(request);
            publishers.push_back(std::move(p));
        }
        bench::runUntil([&] {
            return std::all_of(publishers.begin(), publishers.end(),
                               [](const auto& p) { return p->state() == QAbstractSocket::ConnectedState; });
        });
        // Read once the publishers have joined, so that their connections do not count as listener
        // memory.
        const long rssBefore = relay.rssKb();
        std::vector<std::unique_ptr<QWebSocket>> sockets;
        int connected = 0;
        for (int i = 0; i < listeners; ++i) {
            auto s = std::make_unique<QWebSocket>();
            QObject::connect(s.get(), &QWebSocket::connected, [&connected] { ++connected; });
            QObject::connect(s.get(), &QWebSocket::binaryMessageReceived, [&, i](const QByteArray& data) {
                // The time is taken before anything else, so the handler's own work does not add
                // to it.
                const auto now = Clock::now();
                std::uint32_t seq = 0;
                std::memcpy(&seq, data.constData(), sizeof seq);
                if (seq < std::uint32_t(packets)) {
                    arrivals[std::size_t(i)][seq] = now;
                    got[std::size_t(i)][seq] = true;
                }
            });
            s->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/r/room-%2/stream").arg(relay.port).arg(i % roomCount)));
            sockets.push_back(std::move(s));
            // Joins in batches of 32: at i = 31 the loop waits for 32 connections in all before
            // opening more.
            if (i % 32 == 31) // the relay takes at most 64 handshakes at a time
                bench::runUntil([&] { return connected == i + 1; }, 10000);
        }
        bench::runUntil([&] { return connected == listeners; }, 10000);
        bench::runUntil([] { return false; }, 500);
        const long rssAfter = relay.rssKb();

        const long ticks0 = relay.cpuTicks();
        const auto start = Clock::now();
        int sent = 0;
        QByteArray packet(kPacketBytes, 'x');
        QTimer pace;
        pace.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pace, &QTimer::timeout, [&] {
            // Packets due by now, one every 20 ms starting at once: 45 ms in, 45 / 20 + 1 = 3. A
            // late tick sends everything it missed, so the average rate holds.
            const auto due = int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() / 20) + 1;
            while (sent < std::min(due, packets)) {
                const std::uint32_t seq = std::uint32_t(sent++);
                // Every room gets the same number for the same packet, so the spread below runs
                // across all rooms, including the time taken to send to each publisher in turn.
                std::memcpy(packet.data(), &seq, sizeof seq);
                for (auto& p : publishers)
                    p->sendBinaryMessage(packet);
            }
        });
        pace.start(5);
        bench::runUntil([&] { return sent >= packets; }, kSeconds * 1000 + 5000);
        pace.stop();
        // Time for the last packets to arrive. The relay's ticks are read after it, while its one
        // second is taken off the elapsed time.
        bench::runUntil([] { return false; }, 1000);
        const long ticks1 = relay.cpuTicks();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count() - 1.0;

        int held = 0;
        for (const auto& s : sockets)
            held += s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        // Counts pairs of listener and packet: one packet missed by three listeners adds 3.
        long skipped = 0;
        std::vector<double> spreads;
        for (int seq = 0; seq < packets; ++seq) {
            // Starting from the opposite extremes lets the first arrival replace both. A packet
            // nobody received leaves `first` at its maximum and gives no spread.
            Clock::time_point first = Clock::time_point::max(), last = Clock::time_point::min();
            for (int i = 0; i < listeners; ++i) {
                if (!got[std::size_t(i)][std::size_t(seq)]) {
                    ++skipped;
                    continue;
                }
                first = std::min(first, arrivals[std::size_t(i)][std::size_t(seq)]);
                last = std::max(last, arrivals[std::size_t(i)][std::size_t(seq)]);
            }
            if (first != Clock::time_point::max())
                spreads.push_back(std::chrono::duration<double, std::milli>(last - first).count());
        }
        // Ticks to seconds, then to a share of the run: at 100 ticks a second, 400 ticks are 4 s,
        // or 20% of a 20 s run.
        const double corePct = double(ticks1 - ticks0) / double(sysconf(_SC_CLK_TCK)) / elapsed * 100;
        std::printf("{\"bench\":\"relay\",\"rooms\":%d,\"listeners_held\":%d,\"relay_core_pct\":%.1f,"
                    "\"kb_per_listener\":%.1f,\"spread_ms_p99\":%.2f,\"skipped\":%ld}\n",
                    roomCount, held, corePct, double(rssAfter - rssBefore) / listeners, bench::percentile(spreads, 0.99),
                    skipped);
        std::fflush(stdout);
        for (auto& s : sockets)
            s->abort();
        for (auto& p : publishers)
            p->abort();
    }
    return 0;
}

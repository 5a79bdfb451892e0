#pragma once

// A JACK server with the dummy backend (no sound card), under a name of this
// test process's own (tests run side by side), which this process's JACK
// clients then use. Tests skip where jackd is not installed.

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace vorn::test {

inline QString jackd() { return QStandardPaths::findExecutable(QStringLiteral("jackd")); }

struct JackServer {
    QProcess process;
    ~JackServer() { stop(); }
    bool start(int rate, int periodFrames = 256) {
        const QString name = QStringLiteral("vorn-test-%1").arg(QCoreApplication::applicationPid());
        qputenv("JACK_DEFAULT_SERVER", name.toUtf8());
        process.setProcessChannelMode(QProcess::MergedChannels);
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.start(jackd(), {QStringLiteral("--no-realtime"), QStringLiteral("-n"), name, QStringLiteral("-d"),
                                QStringLiteral("dummy"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-p"),
                                QString::number(periodFrames)});
        return process.waitForStarted(5000);
    }
    void stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
};

} // namespace vorn::test

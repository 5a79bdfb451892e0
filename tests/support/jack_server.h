#pragma once

// A JACK server with the dummy backend (no sound card), under a name of this
// test process's own, which this process's JACK clients then use. Tests run
// side by side, but servers one at a time: several starting and changing
// their periods at once on a loaded machine answer late, and the tests that
// time them would fail. Tests skip where jackd is not installed.

#include <QCoreApplication>
#include <QProcess>
#include <QDir>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorn::test {

inline QString jackd() { return QStandardPaths::findExecutable(QStringLiteral("jackd")); }

struct JackServer {
    QProcess process;
    ~JackServer() {
        stop();
        if (m_lock >= 0)
            close(m_lock); // and with it the lock
    }
    bool start(int rate, int periodFrames = 256) {
        if (m_lock < 0) {
            const QByteArray path = QDir(QDir::tempPath()).filePath(QStringLiteral("vorn-jack-tests.lock")).toLocal8Bit();
            m_lock = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (m_lock >= 0)
                flock(m_lock, LOCK_EX); // the other tests' servers first
        }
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

private:
    int m_lock = -1;
};

} // namespace vorn::test

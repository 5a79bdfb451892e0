#pragma once

// A large music folder made in an instant: links to one small fixture file,
// fifty to a sub-folder, for tests of long imports.

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace vorn::test {

// "Shelf 00/0000 - Track.flac", "Shelf 00/0001 - Track.flac", …, fifty to a
// folder; another label adds other files beside those.
inline void makeBigFolder(const QString& root, int files, const char* fixture = "plain.flac",
                          const QString& label = QStringLiteral("Track")) {
    const QString target = QStringLiteral(VORN_FIXTURES "/audio/") + QLatin1String(fixture);
    const QString ext = QString::fromLatin1(fixture).section(QLatin1Char('.'), -1);
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/Shelf %1").arg(i / 50, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        const QString name =
            folder + QStringLiteral("/%1 - %2.%3").arg(i, 4, 10, QLatin1Char('0')).arg(label, ext);
        ASSERT_TRUE(QFile::link(target, name) || QFile::copy(target, name)) << name.toStdString();
    }
}

} // namespace vorn::test

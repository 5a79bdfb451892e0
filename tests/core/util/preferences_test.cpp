#include "util/preferences.h"
#include "util/timer_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

using namespace vorn;

namespace {

// What the file itself holds, read by a store of its own.
QString onDisk(const QString& path, const char* key) {
    return QSettings(path, QSettings::IniFormat).value(QString::fromLatin1(key)).toString();
}

} // namespace

TEST(Preferences, ChangesReachTheFileAtMostOnceASecondAndWhenTheStoreGoes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.ini"));
    VirtualTimerService timers;
    auto prefs = std::make_unique<Preferences>(path, &timers);

    // A burst of changes: read back at once, written together a second after the first.
    EXPECT_TRUE(prefs->set(QStringLiteral("vorn:width"), QStringLiteral("300")));
    timers.advance(400);
    prefs->set(QStringLiteral("vorn:width"), QStringLiteral("320"));
    prefs->set(QStringLiteral("vorn:theme"), QStringLiteral("steel"));
    EXPECT_EQ(prefs->get(QStringLiteral("vorn:width")), QStringLiteral("320"));
    EXPECT_FALSE(QFile::exists(path));
    timers.advance(599);
    EXPECT_FALSE(QFile::exists(path));
    timers.advance(1);
    EXPECT_EQ(onDisk(path, "vorn:width"), QStringLiteral("320"));
    EXPECT_EQ(onDisk(path, "vorn:theme"), QStringLiteral("steel"));
    EXPECT_EQ(timers.pending(), 0u); // nothing waits, nothing wakes

    // The last change before quitting is not lost.
    prefs->set(QStringLiteral("vorn:theme"), QStringLiteral("candle"));
    prefs.reset();
    EXPECT_EQ(onDisk(path, "vorn:theme"), QStringLiteral("candle"));
    EXPECT_EQ(timers.pending(), 0u);
    EXPECT_EQ(Preferences(path).get(QStringLiteral("vorn:width")), QStringLiteral("320"));
}

TEST(Preferences, AStoreThatCannotBeWrittenKeepsTheValuesForThisRun) {
    QTemporaryDir dir;
    // A file where the store's folder should be: nothing can be written under it.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    VirtualTimerService timers;
    Preferences prefs(dir.filePath(QStringLiteral("blocked/preferences.ini")), &timers);
    prefs.set(QStringLiteral("vorn:theme"), QStringLiteral("steel"));
    timers.advance(Preferences::kWriteDelayMs);
    EXPECT_FALSE(prefs.set(QStringLiteral("vorn:width"), QStringLiteral("280")));
    EXPECT_EQ(prefs.get(QStringLiteral("vorn:theme")), QStringLiteral("steel"));
    EXPECT_EQ(prefs.get(QStringLiteral("vorn:width")), QStringLiteral("280"));
}

#include "platform/quit_signals.h"

#include "library/library_edits.h"
#include "library/library_store.h"

#include "core/library/fixture.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

using namespace vorn;

#ifdef Q_OS_UNIX

TEST(QuitSignals, ASigtermLeavesTheEventLoopAndThePendingSaveIsWritten) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("audio"));
    const QString working = QDir(folder).filePath(QStringLiteral("library.json"));
    VirtualTimerService timers; // the 800 ms of the autosave never pass here
    LibraryStore store(timers, std::make_unique<LibraryFiles>(folder));
    store.start();
    ASSERT_TRUE(test::runUntil([&] { return store.lib() != nullptr; }));
    store.setLib([](const Doc& d) { return addPlaylist(d, QStringLiteral("Pending")); });
    ASSERT_TRUE(store.hasUnsavedChanges());

    struct sigaction before = {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        int quits = 0;
        // As the program does: leave the event loop, as the tray's "Quit" does.
        QuitSignals signals([&] {
            ++quits;
            QCoreApplication::exit(0);
        });
        ASSERT_TRUE(signals.active());
        EXPECT_FALSE(QuitSignals([] {}).active()); // one at a time
        QTimer deadline; // a test that fails must still end
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        deadline.start(5000);
        std::raise(SIGTERM);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_EQ(quits, 1);
    }
    // The signal is the program's own again.
    struct sigaction after = {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);

    // What the program does once its event loop is left.
    EXPECT_FALSE(QFile::exists(working));
    store.stopImports();
    store.flush();
    QFile file(working);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Doc saved = test::docFromText(file.readAll().toStdString());
    ASSERT_EQ(saved->playlists->size(), 1u);
    EXPECT_EQ(saved->playlists->front()->name, QStringLiteral("Pending"));
}

#endif

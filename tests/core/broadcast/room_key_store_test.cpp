/*
 * Checks that a room key is held in memory when there is no session bus, and that it outlives the
 * store object when a keyring is present. Loading and writing finish while the event loop runs, so
 * the tests wait for loading before they set a key and for writing before they look at the
 * outcome.
 */
#include "broadcast/room_key_store.h"

#include "support/event_loop.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

bool loaded(RoomKeyStore& store) { return test::runUntil([&] { return store.loaded(); }, 20000); }
bool written(RoomKeyStore& store) { return test::runUntil([&] { return !store.busy(); }, 20000); }

TEST(RoomKeyStore, WithoutASessionBusTheKeyIsKeptInMemoryAndSaidSo) {
    // Set before the store is built, so that it meets a socket path that does not exist and not
    // the desktop's own bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorn-test-bus");
    RoomKeyStore store;
    int changes = 0;
    const auto sub = store.onChange([&] { ++changes; });
    ASSERT_TRUE(loaded(store));
    store.setKey(QStringLiteral("abc"));
    ASSERT_TRUE(written(store));
    EXPECT_FALSE(store.lasting());
    EXPECT_EQ(store.notice(), QString::fromUtf8(kNoKeyStore));
    EXPECT_EQ(store.key(), QStringLiteral("abc"));
    EXPECT_GE(changes, 1);
}

// Runs in a private session bus with an unlocked keyring (the test
// "vorn_keyring" starts them); skipped elsewhere.
TEST(RoomKeyStoreSystem, KeysOutliveTheStoreAndTheLatestWriteWins) {
    if (!qEnvironmentVariableIsSet("VORN_TEST_KEYRING"))
        GTEST_SKIP() << "needs the private keyring of the vorn_keyring test";
    {
        RoomKeyStore store;
        ASSERT_TRUE(loaded(store));
        ASSERT_TRUE(store.lasting());
        EXPECT_FALSE(store.notice());
        // The three keys are set without waiting in between, so a late earlier write must not
        // replace the last one.
        for (const char* key : {"first", "second", "third key & more"})
            store.setKey(QString::fromUtf8(key));
        ASSERT_TRUE(written(store));
        EXPECT_TRUE(store.lasting());
    }
    {
        RoomKeyStore store;
        ASSERT_TRUE(loaded(store));
        EXPECT_EQ(store.key(), QStringLiteral("third key & more"));
        store.setKey(QString()); // deletes the entry
        ASSERT_TRUE(written(store));
    }
    RoomKeyStore store;
    ASSERT_TRUE(loaded(store));
    EXPECT_TRUE(store.lasting());
    EXPECT_EQ(store.key(), QString());
}

} // namespace

// Runs the tests inside a Qt application on the offscreen platform, with
// XDG folders pointing into a temporary home so no test touches the user's files.

#include <gtest/gtest.h>

#ifdef VORN_ALLOC_GUARD
#include "support/alloc_guard.h"

namespace {
// Fails the run when any test let the audio thread allocate or free memory.
class AudioAllocationCheck : public ::testing::EmptyTestEventListener {
public:
    bool failed = false;
    void OnTestStart(const ::testing::TestInfo&) override { m_before = counted(); }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        const long made = counted() - m_before;
        if (made != 0) {
            std::fprintf(stderr, "%s.%s: the audio thread allocated or freed memory %ld times\n", info.test_suite_name(),
                         info.name(), made);
            failed = true;
        }
    }

private:
    static long counted() { return vorn::test::audioThreadAllocations() - vorn::test::excusedAudioAllocations(); }
    long m_before = 0;
};
} // namespace
#endif

#include "util/background.h"

#include <QDir>

#include <cstdio>
#include <QFile>
#include <QTemporaryDir>

#ifdef VORN_TEST_WIDGETS
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    const QString runtime = home.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    TestApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef VORN_ALLOC_GUARD
    auto* check = new AudioAllocationCheck;
    ::testing::UnitTest::GetInstance()->listeners().Append(check);
    int result = RUN_ALL_TESTS();
    result = check->failed ? 1 : result;
#else
    const int result = RUN_ALL_TESTS();
#endif
    // A decode a test started (a pad warmed as the library opened) may still
    // run: it finishes before the application and the static objects go, as
    // in the program itself.
    if (!vorn::finishWork({QThreadPool::globalInstance(), &vorn::decodePool()}, 60000)) {
        std::fprintf(stderr, "background work still running a minute after the tests\n");
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return result;
}

// The main of the real-time test programs: a Qt application for the event
// loop, and with the guard, a check after each test that the audio thread
// made no forbidden call while rendering.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>

#ifdef VORN_RENDER_GUARD
#include "rt/render_guard.h"

namespace {
class ForbiddenCallCheck : public ::testing::EmptyTestEventListener {
public:
    bool failed = false;
    void OnTestStart(const ::testing::TestInfo&) override { m_before = vorn::rt::forbiddenSoFar(); }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (std::string(info.test_suite_name()) == "RenderGuard")
            return; // the guard's own test makes them on purpose
        const auto now = vorn::rt::forbiddenSoFar();
        const long a = now.allocations - m_before.allocations, f = now.releases - m_before.releases,
                   l = now.locks - m_before.locks, s = now.sleeps - m_before.sleeps;
        if (a || f || l || s) {
            std::fprintf(stderr, "%s.%s: while rendering, the audio thread allocated %ld, freed %ld, locked %ld and slept %ld times\n",
                         info.test_suite_name(), info.name(), a, f, l, s);
            failed = true;
        }
    }

private:
    vorn::rt::Forbidden m_before;
};
} // namespace
#endif

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef VORN_RENDER_GUARD
    auto* check = new ForbiddenCallCheck;
    ::testing::UnitTest::GetInstance()->listeners().Append(check);
    const int result = RUN_ALL_TESTS();
    return check->failed ? 1 : result;
#else
    return RUN_ALL_TESTS();
#endif
}

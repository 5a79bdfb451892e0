#pragma once

// Runs the Qt event loop until a condition holds or a deadline passes; for
// tests of work that crosses threads. Returns whether the condition held.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace vorn::test {

inline bool runUntil(const std::function<bool()>& done, int deadlineMs = 5000) {
    QDeadlineTimer deadline(deadlineMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace vorn::test

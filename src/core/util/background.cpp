#include "util/background.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace vorn {

QThreadPool& decodePool() {
    static QThreadPool* pool = [] {
        // Never destroyed: a stuck read must not hold up the end of the program.
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

bool finishWork(std::initializer_list<QThreadPool*> pools, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    bool done = true;
    for (QThreadPool* pool : pools)
        done = pool->waitForDone(int(std::max<qint64>(0, deadline.remainingTime()))) && done;
    return done;
}

} // namespace vorn

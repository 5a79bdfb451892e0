#pragma once

// Runs blocking work (disk, decoding, scanning) on the worker pool and hands
// its result back to the GUI thread. When the context object is gone by the
// time the work ends, the continuation is dropped.

#include <QFuture>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace vorn {

template <typename Work, typename Done> auto runInBackground(QObject* context, Work&& work, Done&& done) {
    auto future = QtConcurrent::run(std::forward<Work>(work));
    future.then(context, std::forward<Done>(done));
    return future;
}

} // namespace vorn

#pragma once

// Runs blocking work (disk, decoding, scanning) on the worker pool and hands
// its result back to the GUI thread. When the context object is gone by the
// time the work ends, the continuation is dropped. (A watcher owned by the
// context does this safely; continuations attached with QFuture::then and a
// context object must not outlive it.)

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <QThreadPool>

#include <initializer_list>
#include <utility>

namespace vorn {

// The pool that reads and decodes audio files: apart from the global pool, so
// a read that hangs (a network share that stopped answering) cannot hold up
// pictures, scans and saves behind it.
QThreadPool& decodePool();

// Waits for the pools' work, all of it within timeoutMs in total; false when
// some is still running then (the program ends without it: see main).
bool finishWork(std::initializer_list<QThreadPool*> pools, int timeoutMs);

// Calls done(result) on the context's thread once the future has finished.
template <typename T, typename Done> void whenFinished(QObject* context, const QFuture<T>& future, Done&& done) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::forward<Done>(done)]() mutable {
                         watcher->deleteLater();
                         done(watcher->future().result());
                     });
    watcher->setFuture(future);
}

template <typename Work, typename Done> auto runInBackground(QObject* context, Work&& work, Done&& done) {
    auto future = QtConcurrent::run(std::forward<Work>(work));
    whenFinished(context, future, std::forward<Done>(done));
    return future;
}

} // namespace vorn

#pragma once

// Work that would hold the window's thread (reading a large answer), done on a thread of the
// pool, its result handed back to the window's thread.

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <functional>
#include <memory>

namespace platform {

// Runs `work` on a thread of the global pool and gives its result to `done` on the thread of
// `context`, never inside this call, and never once `context` is destroyed. `work` must touch
// nothing that other threads change meanwhile: give it copies.
template <class T>
void InBackground(QObject* context, std::function<T()> work, std::function<void(T)> done) {
    auto promise = std::make_shared<QPromise<T>>();
    // A child of `context`: destroyed with it, so that its end is never reported.
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done)] {
                         watcher->deleteLater();
                         if (watcher->future().resultCount() > 0) done(watcher->result());
                     });
    promise->start();
    watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
}

} // namespace platform

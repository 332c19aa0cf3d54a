#pragma once
// Work of the WeChat windows that talks to the network (the internet probe, the OPENID and
// nickname requests, the test send) runs on a worker thread; its result is handled back on the
// window thread, and only while the owner lives. The window disables what started the work and
// enables it again in done.
//
//   wx::RunInBackground<bool>(this, [] { return WX_InternetReachable(); },
//                             [this](const bool &up) { ... });
//
// The work gets copies of what it needs (never the window, never a read of the session's globals)
// and runs under a copy of the session of the thread that started it (common/SessionWork.h). A
// work that throws gives a default-constructed result. The pool's thread closes the server
// connections the work kept.
#include "common/SessionWork.h"
#include "platform/Guarded.h"
#include "server/RpcTransport.h"

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <functional>

namespace tavrin::wx {

// Works started and not yet finished (tests wait for none before the data module goes).
inline std::atomic<int> &backgroundWorks()
{
    static std::atomic<int> count{0};
    return count;
}

template <typename T>
void RunInBackground(QObject *owner, std::function<T()> work, std::function<void(const T &)> done)
{
    auto *watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done] {
        const T result = watcher->result();
        watcher->deleteLater();
        done(result);
    });
    backgroundWorks()++;
    watcher->setFuture(QtConcurrent::run([work = InStartersSession(std::move(work))]() mutable -> T {
        T result{};
        guarded("WeChat window background work", [&] { result = work(); });
        // The pool's thread goes on to other work: it keeps no idle connection to the servers.
        dropKeptConnections();
        backgroundWorks()--;
        return result;
    }));
}

} // namespace tavrin::wx

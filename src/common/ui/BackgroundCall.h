#pragma once
// A call to an outside service (the SMS gateway) that a button starts and a worker thread runs: the
// button stays disabled from the click until the reply has been handled on the window thread, so a
// second click starts no second call, and the window stays responsive meanwhile.
//
//   RunFromButton<SmsSendReport>(btnSend,
//       [numbers, text] { return SMS_SendAndRecord(numbers, text, ...); },   // worker thread
//       [this](const SmsSendReport &r) { ... the boxes ... });               // window thread
//
// The work gets copies of what it needs (never the window, never a read of the session's globals:
// the parameters are captured values) and runs under a copy of the session of the thread that
// started it (common/SessionWork.h). When the button goes away first, the reply is dropped. A work
// that throws counts as a default-constructed result.
#include "common/SessionWork.h"
#include "platform/Guarded.h"

#include <QFutureWatcher>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>

namespace tavrin {

// True while a call of this button runs (its reply not yet handled).
inline bool CallRunning(const QPushButton *button)
{
    return button && button->property("tavrinCallRunning").toBool();
}

template <typename T>
bool RunFromButton(QPushButton *button, std::function<T()> work, std::function<void(const T &)> done)
{
    if (!button || CallRunning(button))
        return false;
    button->setProperty("tavrinCallRunning", true);
    button->setEnabled(false);
    auto *watcher = new QFutureWatcher<T>(button);
    QObject::connect(watcher, &QFutureWatcherBase::finished, button, [button, watcher, done] {
        const T result = watcher->result();
        watcher->deleteLater();
        done(result);   // its boxes show while the button is still disabled
        button->setProperty("tavrinCallRunning", false);
        button->setEnabled(true);
    });
    watcher->setFuture(QtConcurrent::run(InStartersSession([work]() -> T {
        T result{};
        guarded("background call", [&] { result = work(); });
        return result;
    })));
    return true;
}

} // namespace tavrin

#pragma once
// The rule that no data-server call a user waits for runs on the window thread, made checkable.
// A test build installs a watcher; each data-server call then made on the window thread reaches it
// (rows read ahead are served without a call, and a held step's calls never go, so neither does).
// Calls marked as the caller's own (a test's reads and writes around the windows it drives) pass
// unwatched. The program installs no watcher: its calls go as they are.
#include "platform/BlockingCall.h"

#include <QJsonArray>
#include <QString>

namespace tavrin {

// method: the server method; statement: what the call carries after the dialect and data set
// (the SQL text, the reads of a batch), shortened; step: the innermost guarded() step, or empty.
using WindowThreadCallWatcher = void (*)(const QString &method, const QString &statement, const QString &step);
// Installs the watcher (null: none). Set it before the first call and leave it for the program.
void setWindowThreadCallWatcher(WindowThreadCallWatcher watcher);

// While it lives, the calling thread's data-server calls and other blocking calls are its own: the
// watchers do not see them (BlockingCall.h). Scopes nest.
class WindowThreadCallsMarked {
public:
    WindowThreadCallsMarked();
    ~WindowThreadCallsMarked();
    WindowThreadCallsMarked(const WindowThreadCallsMarked &) = delete;
    WindowThreadCallsMarked &operator=(const WindowThreadCallsMarked &) = delete;

private:
    BlockingCallsOwn m_own;
};

// Tells the watcher of a data-server call about to go (the proxy calls it before each call).
void noteDataServerCall(const QString &method, const QJsonArray &params);

} // namespace tavrin

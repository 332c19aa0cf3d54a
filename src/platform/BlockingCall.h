#pragma once
// The points where a thread of the program stands still for something outside it: a call over the
// network, a wait for another thread, a file sync. Each is a BlockingCall scope. On the window
// thread the scope measures the time the thread itself spent blocked in it: the wall-clock time less
// the time it ran and the time it was ready to run but waited for a processor (the kernel's
// schedstat), so a loaded machine's slow turns never count, and a 300 ms stand-still counts as
// 300 ms whatever the load. Nested scopes count once (the outermost).
//
// Two kinds: a watched call (a call over the network, an open-ended wait) is one a window event must
// not make on the window thread: a test build's watcher hears of each one not marked as the caller's
// own (WindowThreadCallsMarked). A bounded one is made there on purpose and is short: a press waiting
// a moment for its answer before the window waits instead, the sync of a small local file (the
// settings file, a write kept before it goes). Its time counts; the watcher does not hear of it.
#include <QString>

#include <cstdint>

namespace tavrin {

class BlockingCall {
public:
    enum Kind { Watched, Bounded };
    // what: what the thread waits for ("data call", "file sync", …); detail: shown to the watcher.
    explicit BlockingCall(const char *what, Kind kind = Watched, const QString &detail = QString());
    ~BlockingCall();
    BlockingCall(const BlockingCall &) = delete;
    BlockingCall &operator=(const BlockingCall &) = delete;
    // What the thread does between pause() and resume() (serving events) is no part of the wait;
    // end() closes the scope early. The time counts as one blocking call.
    void pause();
    void resume();
    void end();

private:
    bool m_measured = false;   // the outermost scope on the window thread
    bool m_running = true;     // not paused, not ended
    const char *m_what;
    int64_t m_wallNs = 0, m_busyNs = 0, m_blockedNs = 0;
};

// Hears of each watched blocking call on the window thread not marked as the caller's own, before
// it blocks: what it waits for, its detail, and the innermost guarded() step (empty: none).
using BlockingCallWatcher = void (*)(const char *what, const QString &detail, const QString &step);
void setBlockingCallWatcher(BlockingCallWatcher watcher);

// While it lives, the calling thread's blocking calls are its own: the watcher does not hear of
// them and they count as no time blocked. Scopes nest.
class BlockingCallsOwn {
public:
    BlockingCallsOwn();
    ~BlockingCallsOwn();
    BlockingCallsOwn(const BlockingCallsOwn &) = delete;
    BlockingCallsOwn &operator=(const BlockingCallsOwn &) = delete;
};
bool blockingCallsOwn();

// The window thread's blocked time from its start until it ends (window thread only): the
// longest single blocking call, what it waited for, and the sum.
class WindowThreadBlocks {
public:
    WindowThreadBlocks();
    ~WindowThreadBlocks();
    WindowThreadBlocks(const WindowThreadBlocks &) = delete;
    WindowThreadBlocks &operator=(const WindowThreadBlocks &) = delete;
    int64_t longestMs() const { return m_longestNs / 1000000; }
    int64_t totalMs() const { return m_totalNs / 1000000; }
    QString longestWhat() const { return m_longestWhat; }
    int calls() const { return m_calls; }
    // Counts from now again.
    void restart();

private:
    friend class BlockingCall;
    void add(const char *what, int64_t ns);
    int64_t m_longestNs = 0, m_totalNs = 0;
    int m_calls = 0;
    QString m_longestWhat;
};

// A fault put in by a test build only (never by the program): each press that waits for its answer
// holds the window thread ms milliseconds in its bounded wait. 0: none.
void setWaitedCallStallMs(int ms);
int waitedCallStallMs();

} // namespace tavrin

/*
 * Measures how long the window thread stands blocked in BlockingCall scopes: wall-clock time less
 * the thread's own run and queue time. Per-thread counters make nested scopes and BlockingCallsOwn
 * scopes unmeasured. Pause and resume cut out the time spent serving events. When a measured scope
 * ends, its total goes to every live WindowThreadBlocks. A watcher set through
 * setBlockingCallWatcher hears of each measured watched call as it starts.
 */
#include "platform/BlockingCall.h"
#include "platform/GuardedStep.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace tavrin {

namespace {

std::atomic<BlockingCallWatcher> g_blockingWatcher{nullptr};
std::atomic<int> g_blockingStallMs{0};
// Counts every live, unpaused scope on this thread, nested ones included. A scope is measured only
// when it starts at depth 0.
thread_local int t_blockingDepth = 0;
thread_local int t_blockingOwn = 0;
// The window thread alone touches this list, so it needs no lock.
std::vector<WindowThreadBlocks *> g_windowBlocks;   // window thread only

int64_t blockingWallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The calling thread's time on a processor plus its time ready to run but waiting for one (the
// first two numbers of its schedstat); -1 when the kernel does not say (then wall-clock time counts).
int64_t blockingBusyNs()
{
    // The file is opened once per thread and read again from offset 0 on each call. A failed open
    // returns -1 every time.
    thread_local int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buf[128];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0)
        return -1;
    buf[n] = 0;
    char *end = nullptr;
    // The first number ends where the second begins, so end carries the parse on to the waiting
    // time.
    const long long ran = std::strtoll(buf, &end, 10);
    const long long waited = std::strtoll(end, nullptr, 10);
    return int64_t(ran + waited);
}

// The thread of the application object (the window thread); none before it exists.
bool blockingOnWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

} // namespace

BlockingCall::BlockingCall(const char *what, Kind kind, const QString &detail) : m_what(what)
{
    // The depth goes up even on the early return, so the pause or end that follows always takes it
    // back down. Nested scopes, own scopes and scopes off the window thread stay unmeasured and
    // tell no watcher.
    if (t_blockingDepth++ > 0 || t_blockingOwn > 0 || !blockingOnWindowThread())
        return;
    if (kind == Watched) {
        if (const BlockingCallWatcher watcher = g_blockingWatcher.load()) {
            const char *step = GuardedStep();
            watcher(what, detail, step ? QString::fromUtf8(step) : QString());
        }
    }
    // The baselines are taken after the watcher call, so the watcher's own time does not count.
    m_measured = true;
    m_busyNs = blockingBusyNs();
    m_wallNs = blockingWallNs();
}

void BlockingCall::pause()
{
    if (!m_running)
        return;
    m_running = false;
    --t_blockingDepth;
    if (!m_measured)
        return;
    // The thread's busy time comes off the wall time. For example, 500 ms of wall time with 200 ms
    // of busy time counts 300 ms. If either schedstat read fails, the whole wall time counts. The
    // clamp stops a negative result when the two clocks disagree.
    int64_t ns = blockingWallNs() - m_wallNs;
    if (m_busyNs >= 0) {
        const int64_t busy = blockingBusyNs();
        if (busy >= 0)
            ns -= busy - m_busyNs;
    }
    m_blockedNs += std::max<int64_t>(ns, 0);
}

void BlockingCall::resume()
{
    if (m_running)
        return;
    m_running = true;
    ++t_blockingDepth;
    if (!m_measured)
        return;
    // The baselines are taken again, so the time between pause and resume stays out of the sum.
    m_busyNs = blockingBusyNs();
    m_wallNs = blockingWallNs();
}

void BlockingCall::end()
{
    // An unmeasured scope only undoes its depth count. This path also makes a second end, such as
    // the destructor's after an explicit end, do nothing.
    if (!m_measured) {
        if (m_running)
            --t_blockingDepth;
        m_running = false;
        return;
    }
    pause();
    // m_measured is cleared after pause, so a later end cannot report this scope a second time.
    m_measured = false;
    for (WindowThreadBlocks *b : g_windowBlocks)
        b->add(m_what, m_blockedNs);
}

BlockingCall::~BlockingCall() { end(); }

void setBlockingCallWatcher(BlockingCallWatcher watcher) { g_blockingWatcher.store(watcher); }

BlockingCallsOwn::BlockingCallsOwn() { ++t_blockingOwn; }
BlockingCallsOwn::~BlockingCallsOwn() { --t_blockingOwn; }
bool blockingCallsOwn() { return t_blockingOwn > 0; }

WindowThreadBlocks::WindowThreadBlocks() { g_windowBlocks.push_back(this); }
WindowThreadBlocks::~WindowThreadBlocks() { g_windowBlocks.erase(std::find(g_windowBlocks.begin(), g_windowBlocks.end(), this)); }

void WindowThreadBlocks::restart()
{
    m_longestNs = m_totalNs = 0;
    m_calls = 0;
    m_longestWhat.clear();
}

void WindowThreadBlocks::add(const char *what, int64_t ns)
{
    ++m_calls;
    m_totalNs += ns;
    // Only a strictly longer call replaces the record, so of two equal calls the earlier keeps the
    // name.
    if (ns > m_longestNs) {
        m_longestNs = ns;
        m_longestWhat = QString::fromUtf8(what);
    }
}

// A negative stall is stored as 0, which means no stall.
void setWaitedCallStallMs(int ms) { g_blockingStallMs = std::max(ms, 0); }
int waitedCallStallMs() { return g_blockingStallMs.load(); }

} // namespace tavrin

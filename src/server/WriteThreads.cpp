#include "server/WriteThreads.h"

#include "platform/Guarded.h"
#include "server/RpcTransport.h"
#include "server/Session.h"
#include "server/SessionRenewal.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tavrin {

namespace {

struct Task {
    std::function<void()> work;
    bool write = true;
    std::function<void()> after;   // once the thread counts the work as done
};

struct Worker {
    std::deque<Task> queue;
    int writes = 0;   // queued or running
    int tasks = 0;    // queued or running, warm-ups too
    std::thread thread;
    bool started = false;
    bool exited = false;   // its loop returned: it can be joined
};

// Two threads, started when first needed. They end before the program's data module goes
// (EndWriteThreads): the work they run uses its connections.
class Threads {
public:
    void post(Task task)
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_ended)
            return;   // the program ends: nothing starts any more
        const size_t at = nextWorker();
        Worker &w = m_workers[at];
        w.writes += task.write ? 1 : 0;
        ++w.tasks;
        w.queue.push_back(std::move(task));
        if (!w.started) {
            w.started = true;
            w.exited = false;
            w.thread = std::thread([this, at] { loop(at); });
        }
        m_wake.notify_all();
    }
    bool idle()
    {
        std::lock_guard<std::mutex> l(m_lock);
        for (const Worker &w : m_workers)
            if (w.tasks > 0)
                return false;
        return true;
    }
    // The work queued and running runs to its end, then the threads end (joined). False when that
    // took longer than waitMs: the threads still run, and nothing starts on them any more.
    bool end(int waitMs)
    {
        std::unique_lock<std::mutex> l(m_lock);
        m_ending = true;
        m_wake.notify_all();
        const bool ended = m_exited.wait_for(l, std::chrono::milliseconds(waitMs), [&] {
            for (const Worker &w : m_workers)
                if (w.started && !w.exited)
                    return false;
            return true;
        });
        if (!ended) {
            m_ended = true;
            return false;
        }
        for (Worker &w : m_workers) {
            if (w.thread.joinable())
                w.thread.join();   // its loop returned already
            w.started = false;
        }
        m_ending = false;   // a later write (a test's) starts them again
        return true;
    }

private:
    // Under m_lock: the worker with the fewest writes, the first on a tie.
    size_t nextWorker() const
    {
        size_t best = 0;
        for (size_t i = 1; i < m_workers.size(); ++i)
            if (m_workers[i].writes < m_workers[best].writes)
                best = i;
        return best;
    }
    void loop(size_t at)
    {
        for (;;) {
            Task task;
            {
                std::unique_lock<std::mutex> l(m_lock);
                m_wake.wait(l, [&] { return !m_workers[at].queue.empty() || m_ending; });
                if (m_workers[at].queue.empty()) {
                    m_workers[at].exited = true;
                    m_exited.notify_all();
                    return;
                }
                task = std::move(m_workers[at].queue.front());
                m_workers[at].queue.pop_front();
            }
            guarded("write thread", [&] { task.work(); });
            {
                std::lock_guard<std::mutex> l(m_lock);
                m_workers[at].writes -= task.write ? 1 : 0;
                --m_workers[at].tasks;
            }
            // Told after the count: a write the answer leads to takes this thread (and its warm
            // connection) again when nothing else waits.
            if (task.after)
                guarded("write thread", [&] { task.after(); });
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_exited;
    std::array<Worker, 2> m_workers;
    bool m_ending = false;   // the threads end once their queues are empty
    bool m_ended = false;    // they did not end in time: nothing is taken any more
};

Threads &threads()
{
    static Threads *t = new Threads;   // outlives every static destructor: a thread not ended may still run
    return *t;
}

} // namespace

void RunOnWriteThread(std::function<void()> work, std::function<void()> after)
{
    threads().post(Task{std::move(work), true, std::move(after)});
}

void WarmWriteThread()
{
    if (!frmData || !frmData->onMainThread())
        return;
    threads().post(Task{[session = CurrentSession()] {
                            const SessionCopy copy(session);
                            DATASRV_WarmConnection();
                        },
                        false, {}});
}

namespace {

std::atomic<bool> g_windowWarming{false};
std::atomic<int> g_warmUpsRunning{0};   // on a pool thread: they use the data module

// The window thread's connection, opened on a pool thread under a copy of the session and handed
// over; a press that reads before it arrives opens its own, and the passed one then closes.
void warmWindowConnection(const Session &s)
{
    if (g_windowWarming.exchange(true))
        return;
    ++g_warmUpsRunning;
    QThreadPool::globalInstance()->start([s] {
        struct Running {
            ~Running() { --g_warmUpsRunning; }
        } running;
        std::shared_ptr<PassedConnection> passed;
        guarded("window connection warm-up", [&] {
            const SessionCopy copy(s);
            if (DATASRV_WarmConnection())
                passed = DATASRV_PassConnection();
        });
        QCoreApplication *app = QCoreApplication::instance();
        if (!passed || !app) {
            g_windowWarming = false;
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [passed] {
                adoptKeptConnection(passed);
                g_windowWarming = false;
            },
            Qt::QueuedConnection);
    });
}

} // namespace

void WarmAheadOfPress()
{
    if (!frmData || !frmData->onMainThread())
        return;
    const Session s = CurrentSession();
    if (s.token.isEmpty() || DATASRV_ConnectionTrusted())
        return;   // the window thread's connection is warm: so is the write thread's, or its press warms it
    // One warm-up at a time, at most one a second (of the clock that ages the kept connections): on
    // a line that is down they do not pile up in front of the next write.
    static std::chrono::steady_clock::time_point last{};
    const auto now = keptConnectionClockNow();
    if (g_windowWarming || (last != std::chrono::steady_clock::time_point{} && now - last < std::chrono::seconds(1)))
        return;
    last = now;
    WarmWriteThread();
    warmWindowConnection(s);
}

bool WriteThreadsIdle() { return threads().idle() && !g_windowWarming; }

bool EndWriteThreads(int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    // A write waiting for the login in place gets no answer any more: it fails as declined.
    SetSessionRenewalsEnding(true);
    if (!threads().end(waitMs))
        return false;
    SetSessionRenewalsEnding(false);
    // The window connection's warm-up runs on a pool thread and uses the data module too.
    while (g_warmUpsRunning > 0) {
        if (clock.elapsed() >= waitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace tavrin

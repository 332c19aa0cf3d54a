#include "server/WriteThreads.h"

#include "platform/BlockingCall.h"
#include "platform/Guarded.h"
#include "server/RpcTransport.h"
#include "server/Session.h"
#include "server/SessionRenewal.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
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
    // When the warm-up it runs began (none running: unset): a write does not wait behind a warm-up
    // that has taken longer than a warm connection is worth.
    std::optional<std::chrono::steady_clock::time_point> warmingSince;
};

// The threads of the calls the user waits for, started when first needed, and the lane of the
// work nobody waits for. A call never queues behind another call: it takes a
// thread with none (the first, warmest, when free), else a new one; only a warm-up past
// kMaxWorkers waits its turn. The lane is a thread of its own: a background row held by a silent server holds
// nothing the user waits for. They end before the program's data module goes (EndWriteThreads):
// the work they run uses its connections.
class Threads {
public:
    static constexpr size_t kMaxWorkers = 16;

    // False when refused: the threads did not end in time as the program ends, and nothing
    // starts on them any more.
    bool post(Task task)
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_ended)
            return false;
        const bool write = task.write;
        start(nextWorker(write), std::move(task));
        return true;
    }
    bool postBackground(std::function<void()> work)
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_ended)
            return false;
        if (m_lane == kNoLane) {
            m_lane = m_workers.size();
            m_workers.emplace_back();
        }
        start(m_lane, Task{std::move(work), false, {}});
        return true;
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
        const BlockingCall blocked("the write threads' end", BlockingCall::Bounded);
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
            w.exited = false;
        }
        m_ending = false;   // a later write (a test's) starts them again
        return true;
    }

private:
    static constexpr size_t kNoLane = size_t(-1);

    // Under m_lock.
    void start(size_t at, Task task)
    {
        Worker &w = m_workers[at];
        w.writes += task.write ? 1 : 0;
        ++w.tasks;
        w.queue.push_back(std::move(task));
        if (w.started && w.exited) {
            // Its loop returned as the threads end (its queue was empty then): it is joined here
            // (it holds no lock any more) and a new thread runs what came since, which the ending
            // waits for too.
            w.thread.join();
            w.started = false;
        }
        if (!w.started) {
            w.started = true;
            w.exited = false;
            w.thread = std::thread([this, at] { loop(at); });
        }
        m_wake.notify_all();
    }
    // Under m_lock: the first thread with no call queued or running (a warm-up running there is
    // waited for while it is young: the call takes the connection it opens); else a new thread. A
    // call the user waits for never queues behind another (each window part waits for one at a
    // time, so they are as many as the parts waiting); past the bound a warm-up goes to the thread
    // with the fewest calls.
    size_t nextWorker(bool write)
    {
        const auto now = std::chrono::steady_clock::now();
        for (size_t i = 0; i < m_workers.size(); ++i) {
            const Worker &w = m_workers[i];
            if (i == m_lane || w.writes > 0)
                continue;
            if (w.warmingSince && now - *w.warmingSince > kWarmUpWorth)
                continue;
            return i;
        }
        const size_t calls = m_workers.size() - (m_lane == kNoLane ? 0 : 1);
        if (calls < kMaxWorkers || write) {
            m_workers.emplace_back();
            return m_workers.size() - 1;
        }
        size_t best = kNoLane;
        for (size_t i = 0; i < m_workers.size(); ++i)
            if (i != m_lane && (best == kNoLane || m_workers[i].writes < m_workers[best].writes))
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
                if (!task.write && at != m_lane)
                    m_workers[at].warmingSince = std::chrono::steady_clock::now();
            }
            guarded("write thread", [&] { task.work(); });
            {
                std::lock_guard<std::mutex> l(m_lock);
                m_workers[at].writes -= task.write ? 1 : 0;
                --m_workers[at].tasks;
                m_workers[at].warmingSince.reset();
            }
            // Told after the count: a write the answer leads to takes this thread (and its warm
            // connection) again when nothing else waits.
            if (task.after)
                guarded("write thread", [&] { task.after(); });
        }
    }

    // A warm-up older than this has met a slow or silent server: a call does not wait behind it.
    static constexpr std::chrono::milliseconds kWarmUpWorth{500};

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_exited;
    std::deque<Worker> m_workers;   // a deque: a worker stays where it is as others are added
    size_t m_lane = kNoLane;
    bool m_ending = false;   // the threads end once their queues are empty
    bool m_ended = false;    // they did not end in time: nothing is taken any more
};

Threads &threads()
{
    static Threads *t = new Threads;   // outlives every static destructor: a thread not ended may still run
    return *t;
}

} // namespace

bool RunOnWriteThread(std::function<void()> work, std::function<void()> after)
{
    return threads().post(Task{std::move(work), true, std::move(after)});
}

bool RunInBackgroundLane(std::function<void()> work)
{
    return threads().postBackground(std::move(work));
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

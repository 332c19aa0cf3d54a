#include "server/WriteThreads.h"

#include "platform/Guarded.h"
#include "server/Session.h"
#include "server/uniComDataSrv.h"
#include "server/uniData.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tavrin {

namespace {

struct Task {
    std::function<void()> work;
    bool write = true;
};

struct Worker {
    std::deque<Task> queue;
    int writes = 0;   // queued or running
    int tasks = 0;    // queued or running, warm-ups too
    bool started = false;
};

// Two threads, started when first needed and kept for the program's life (never joined: a thread
// that waits for work when the program ends holds nothing).
class Threads {
public:
    void post(Task task)
    {
        std::lock_guard<std::mutex> l(m_lock);
        const size_t at = nextWorker();
        Worker &w = m_workers[at];
        w.writes += task.write ? 1 : 0;
        ++w.tasks;
        w.queue.push_back(std::move(task));
        if (!w.started) {
            w.started = true;
            std::thread([this, at] { loop(at); }).detach();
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
                m_wake.wait(l, [&] { return !m_workers[at].queue.empty(); });
                task = std::move(m_workers[at].queue.front());
                m_workers[at].queue.pop_front();
            }
            guarded("write thread", [&] { task.work(); });
            std::lock_guard<std::mutex> l(m_lock);
            m_workers[at].writes -= task.write ? 1 : 0;
            --m_workers[at].tasks;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::array<Worker, 2> m_workers;
};

Threads &threads()
{
    static Threads *t = new Threads;   // outlives every static destructor: its threads may still run
    return *t;
}

} // namespace

void RunOnWriteThread(std::function<void()> work) { threads().post(Task{std::move(work), true}); }

void WarmWriteThread()
{
    if (!frmData || !frmData->onMainThread())
        return;
    threads().post(Task{[session = CurrentSession()] {
                            const SessionCopy copy(session);
                            DATASRV_WarmConnection();
                        },
                        false});
}

bool WriteThreadsIdle() { return threads().idle(); }

} // namespace tavrin

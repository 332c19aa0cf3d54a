#include "WorkerQueue.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tavrin::cloud {

long long WorkerQueue::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

const char *const WorkerQueue::kStopReason
    = "服务器繁忙：此操作运行较久，已停止，让其他帐套的操作先进行，请稍后再试";

WorkerQueue::WorkerQueue(const HttpLimits &limits, Runner run) : m_limits(limits), m_run(std::move(run))
{
    m_share = std::max(1, m_limits.workers * std::clamp(m_limits.sharePercent, 1, 100) / 100);
}

WorkerQueue::~WorkerQueue() { stop(); }

// The workers started at once and always kept: those any key may take, and those kept ready for
// keys with nothing running. More start for such keys up to the ceiling.
int WorkerQueue::threadCount() const { return std::max(1, m_limits.workers) + std::max(0, m_limits.idleKeyWorkers); }
int WorkerQueue::threadCeiling() const { return std::max(threadCount(), m_limits.workerCeiling); }

void WorkerQueue::start()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_stopping = false;
    for (int i = 0; i < threadCount(); ++i)
        startWorker();
}

void WorkerQueue::stop()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_stopping = true;
        for (auto &[seq, ctx] : m_inFlight)
            ctx->setGone();
        wakeAllWorkers();
    }
    // No call is queued any more (the event thread has ended); the workers running end now.
    for (auto &[n, t] : m_threads)
        t.join();
    std::lock_guard<std::mutex> g(m_lock);
    m_threads.clear();
    m_ended.clear();
    m_keys.clear();
    m_waitingKeys.clear();
    m_busy = 0;
    m_further = 0;
    m_stopPending = 0;
    m_inFlight.clear();
}

bool WorkerQueue::push(Job &&job)
{
    std::lock_guard<std::mutex> g(m_lock);
    KeyState &k = m_keys[job.key];
    if (int(k.waiting.size()) >= m_limits.maxQueuedPerKey)
        return false;
    if (k.waiting.empty())
        m_waitingKeys.push_back(job.key);
    const bool first = k.running <= 1 && k.waiting.empty() && (k.running == 0 || m_share > 1);
    job.seq = ++m_seq;
    job.queuedAt = nowMs();
    m_inFlight.emplace(job.seq, job.ctx);
    k.waiting.push_back(std::move(job));
    if (!m_idle.empty())
        wakeIdleWorker();
    else if (first)
        startWorker();   // a key's first or second call never waits behind other keys' calls
    if ((m_seq & 1023) == 0)
        forgetIdleKeys();
    return true;
}

int WorkerQueue::queued() const
{
    std::lock_guard<std::mutex> g(m_lock);
    int n = 0;
    for (const std::string &key : m_waitingKeys)
        n += int(m_keys.at(key).waiting.size());
    return n;
}

// With m_lock held, by an idle worker: whether the key's next call may start. A key with nothing
// running may take any worker, and so may its second call (a shop's second computer: the cores
// are shared by shop anyway, CpuTurns); one with more calls running only within its share, and
// while fewer than `workers` further calls (of keys with a call running) run in all. A key's
// calls with a large body (decoding and answering each takes a core) run at most
// kLargeCallsPerKey at a time, so that one shop's large requests leave the cores to the others'.
bool WorkerQueue::mayRun(const KeyState &k) const
{
    if (k.waiting.front().large && k.runningLarge >= kLargeCallsPerKey)
        return false;
    return k.running == 0 || (k.running < m_share && (k.running == 1 || m_further < m_limits.workers));
}

// With m_lock held: the key's use of workers, decayed to now.
double WorkerQueue::usedNow(KeyState &k, long long now)
{
    if (now > k.usedAt) {
        k.usedMs *= std::exp2(-double(now - k.usedAt) / kUseHalfLifeMs);
        k.usedAt = now;
    }
    return k.usedMs;
}

// A caller without a session's key (its address).
static bool openKey(const std::string &key) { return key.rfind("peer:", 0) == 0; }

// With m_lock held: the key whose next call runs now. Keys with nothing running come first, then
// the shops' before those of callers without a session (until these have waited kStarvedMs), then
// those asking for fewest calls (running and waiting: a shop with two computers before one with
// three clients), then those that used the workers least lately, then the longest waiting; null
// when none may run.
WorkerQueue::KeyState *WorkerQueue::nextKey(size_t *at)
{
    KeyState *best = nullptr;
    const std::string *bestKey = nullptr;
    double bestUse = 0;
    const long long now = nowMs();
    auto asking = [](const KeyState &k) { return k.running + int(k.waiting.size()); };
    // A caller without a session goes behind the shops until its call has waited kStarvedMs: then
    // it is ranked as a shop is, so that shops whose stopped calls come back at once cannot keep it
    // out (a login among shops that keep every worker busy).
    auto behind = [now](const std::string &key, const KeyState &k) {
        return openKey(key) && now - k.waiting.front().queuedAt < kStarvedMs;
    };
    for (size_t i = 0; i < m_waitingKeys.size(); ++i) {
        KeyState &k = m_keys[m_waitingKeys[i]];
        if (!mayRun(k))
            continue;
        const double use = usedNow(k, now);
        bool first = !best;
        if (!first && (k.running == 0) != (best->running == 0))
            first = k.running == 0;
        else if (!first && behind(m_waitingKeys[i], k) != behind(*bestKey, *best))
            first = !behind(m_waitingKeys[i], k);   // a shop's call before a caller's without a session
        else if (!first && asking(k) != asking(*best))
            first = asking(k) < asking(*best);
        else if (!first)
            first = use < bestUse || (use == bestUse && k.waiting.front().seq < best->waiting.front().seq);
        if (first) {
            best = &k;
            bestKey = &m_waitingKeys[i];
            bestUse = use;
            *at = i;
        }
    }
    return best;
}

void WorkerQueue::relieve()
{
    std::lock_guard<std::mutex> g(m_lock);
    if (m_stopping || m_waitingKeys.empty())
        return;
    const long long now = nowMs();
    // Calls that may run and have waited kStarvedMs (a worker woken or started for them at their
    // arrival has had its time to take them).
    int ready = 0;     // of keys with nothing running
    int second = 0;    // of keys with one call running
    int further = 0;   // of keys with more running (fewer may start: workers - m_further)
    for (const std::string &key : m_waitingKeys) {
        const KeyState &k = m_keys[key];
        if (!mayRun(k) || now - k.waiting.front().queuedAt < kStarvedMs)
            continue;
        ++(k.running == 0 ? ready : k.running == 1 ? second : further);
    }
    const int starved = ready;   // only these have calls stopped for them
    ready += second + std::min(further, std::max(0, m_limits.workers - m_further));
    // Idle workers take what may run; beyond them workers start up to the ceiling.
    while (ready > 0 && !m_idle.empty()) {
        wakeIdleWorker();
        --ready;
    }
    const int ceiling = threadCeiling();
    while (ready > 0 && int(m_threads.size() - m_ended.size()) < ceiling) {
        startWorker();
        --ready;
    }
    if (ready == 0)
        return;
    // At the ceiling: the keys with nothing running (served first) get the workers of calls
    // stopped for them.
    for (int need = std::min(ready, starved) - m_stopPending; need > 0 && stopOne(now); --need) {
    }
}

// With m_lock held: stops the longest-running call of the key running the most calls (of calls
// that ran kStopAfterMs at least and are not stopped already); false when there is none.
bool WorkerQueue::stopOne(long long now)
{
    KeyState *most = nullptr;
    Running *victim = nullptr;
    int mostCount = 0;
    for (auto &[key, k] : m_keys) {
        int count = 0;   // its calls not yet stopped
        Running *longest = nullptr;
        for (Running &r : k.calls) {
            if (r.ctx->stopReason())
                continue;
            ++count;
            if (now - r.since >= kStopAfterMs && (!longest || r.since < longest->since))
                longest = &r;
        }
        if (longest && (!most || count > mostCount || (count == mostCount && longest->since < victim->since))) {
            most = &k;
            victim = longest;
            mostCount = count;
        }
    }
    if (!victim)
        return false;
    victim->ctx->stopFor(kStopReason);
    ++m_stopPending;
    return true;
}

// With m_lock held: keys with nothing waiting or running, and no use worth remembering, go.
void WorkerQueue::forgetIdleKeys()
{
    const long long now = nowMs();
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        if (it->second.waiting.empty() && it->second.running == 0 && usedNow(it->second, now) < 1)
            it = m_keys.erase(it);
        else
            ++it;
    }
}

// With m_lock held.
void WorkerQueue::wakeIdleWorker()
{
    if (m_idle.empty())
        return;
    IdleWorker *w = m_idle.back();
    m_idle.pop_back();
    w->woken = true;
    w->cond.notify_one();
}

// With m_lock held.
void WorkerQueue::wakeAllWorkers()
{
    while (!m_idle.empty())
        wakeIdleWorker();
}

// With m_lock held: one more worker, unless the ceiling is reached. Workers that ended idle are
// joined first (they hold no lock by then).
void WorkerQueue::startWorker()
{
    for (const int n : m_ended) {
        auto it = m_threads.find(n);
        if (it != m_threads.end()) {
            it->second.join();
            m_threads.erase(it);
        }
    }
    m_ended.clear();
    if (int(m_threads.size()) >= threadCeiling())
        return;
    const int n = m_nextThread++;
    m_threads.emplace(n, std::thread([this, n] { runWorker(n); }));
}

void WorkerQueue::runWorker(int number)
{
    IdleWorker me;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        KeyState *k = nullptr;
        size_t at = 0;
        for (;;) {
            if (m_stopping)
                return;
            k = nextKey(&at);
            if (k)
                break;
            me.woken = false;
            m_idle.push_back(&me);
            // Workers beyond those always kept end after a while without calls.
            const bool spare = int(m_threads.size() - m_ended.size()) > threadCount();
            if (spare) {
                me.cond.wait_for(lock, std::chrono::milliseconds(m_limits.spareIdleMs), [&] { return me.woken || m_stopping; });
            } else {
                me.cond.wait(lock, [&] { return me.woken || m_stopping; });
            }
            if (!me.woken) {   // stopping, or a spare worker's wait ended: off the idle list
                m_idle.erase(std::find(m_idle.begin(), m_idle.end(), &me));
                if (!m_stopping && spare && int(m_threads.size() - m_ended.size()) > threadCount()) {
                    m_ended.push_back(number);
                    return;
                }
            }
        }
        Job job = std::move(k->waiting.front());
        k->waiting.pop_front();
        if (k->waiting.empty()) {
            m_waitingKeys[at] = std::move(m_waitingKeys.back());
            m_waitingKeys.pop_back();
        }
        const bool further = k->running > 0;
        ++k->running;
        k->runningLarge += job.large ? 1 : 0;
        k->calls.push_back({job.ctx, nowMs(), further});
        ++m_busy;
        m_further += further ? 1 : 0;
        lock.unlock();

        const auto ranFrom = Clock::now();
        const std::shared_ptr<CallContext> ctx = job.ctx;   // the runner hands it on with the reply
        m_run(job);
        const std::string key = std::move(job.key);
        const uint64_t seq = job.seq;
        const bool large = job.large;
        job = Job();

        lock.lock();
        m_inFlight.erase(seq);
        --m_busy;
        KeyState &mine = m_keys[key];
        --mine.running;
        const auto call = std::find_if(mine.calls.begin(), mine.calls.end(), [&](const Running &r) { return r.ctx == ctx; });
        if (call != mine.calls.end()) {
            if (call->ctx->stopReason())
                --m_stopPending;
            m_further -= call->further ? 1 : 0;
            *call = std::move(mine.calls.back());
            mine.calls.pop_back();
        }
        mine.runningLarge -= large ? 1 : 0;
        usedNow(mine, nowMs());
        mine.usedMs += std::chrono::duration<double, std::milli>(Clock::now() - ranFrom).count();
        // A call may run now. This worker looks at the queue itself before it waits again; another
        // is woken only when more is waiting, so an idle server does not wake every worker after
        // each call.
        if (!m_waitingKeys.empty())
            wakeIdleWorker();
    }
}

} // namespace tavrin::cloud

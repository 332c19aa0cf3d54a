#include "CpuTurns.h"

#include "Ledger.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace tavrin::cloud {

CpuTurns::CpuTurns(int turns, std::chrono::milliseconds slice, std::chrono::milliseconds uncharged)
    : m_count(std::max(1, turns)), m_slice(slice), m_sliceMs(double(slice.count())), m_uncharged(uncharged),
      m_slots(new std::atomic<uint64_t>[size_t(std::max(1, turns))])
{
    for (int i = 0; i < m_count; ++i)
        m_slots[size_t(i)].store(0, std::memory_order_relaxed);
}

CpuTurns &CpuTurns::process()
{
    // A quarter of the cores (one at least) stays for the work outside SQL: reading requests,
    // encoding and writing replies, the event loop. So a light shop's short call, most of whose time
    // is that work, does not queue for a core behind the SQL of busy shops.
    const LedgerRow &row = ledgerRow(Resource::Cores);
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    static CpuTurns turns(std::max(1, cores - std::max(1, cores * row.keptPercent / 100)),
                          std::chrono::milliseconds(row.sliceMs));
    return turns;
}

int64_t CpuTurns::threadCpuNs()
{
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
        return 0;
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

long long CpuTurns::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

uint64_t CpuTurns::tagOf(const std::string &key)
{
    const uint64_t t = std::hash<std::string>()(key);
    return t ? t : 1;
}

int CpuTurns::holding() const
{
    int n = 0;
    for (int i = 0; i < m_count; ++i)
        n += m_slots[size_t(i)].load(std::memory_order_relaxed) != 0 ? 1 : 0;
    return n;
}

int CpuTurns::waiting() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return int(m_waiting.size());
}

double CpuTurns::usedBy(const std::string &key) const
{
    std::lock_guard<std::mutex> g(m_lock);
    return useOf(key, nowMs());
}

// A free slot taken with a compare-and-swap (never while someone waits: see tick()).
bool CpuTurns::takeFree(Holder &h, Clock::time_point now)
{
    for (int i = 0; i < m_count; ++i) {
        std::atomic<uint64_t> &slot = m_slots[size_t(i)];
        uint64_t free = 0;
        if (slot.load(std::memory_order_relaxed) == 0 && slot.compare_exchange_strong(free, h.tag)) {
            h.holding = true;
            h.slot = i;
            h.since = now;
            h.cpuAt = -1;
            h.thread = std::this_thread::get_id();
            return true;
        }
    }
    return false;
}

// With m_lock held.
double CpuTurns::useOf(const std::string &key, long long now) const
{
    const auto it = m_use.find(key);
    if (it == m_use.end())
        return 0;
    return now > it->second.at ? it->second.ms * std::exp2(-double(now - it->second.at) / kHalfLifeMs) : it->second.ms;
}

std::atomic<int> &CpuTurns::inServer(uint64_t tag)
{
    static std::atomic<int> counts[1 << 16];
    return counts[size_t(tag % (1u << 16))];
}

void CpuTurns::callEnters(const std::string &key) { inServer(tagOf(key)).fetch_add(1, std::memory_order_relaxed); }
void CpuTurns::callLeaves(const std::string &key) { inServer(tagOf(key)).fetch_sub(1, std::memory_order_relaxed); }
int CpuTurns::callsInServer(const std::string &key) { return inServer(tagOf(key)).load(std::memory_order_relaxed); }

// With m_lock held: the calls the key asks for: those in the server, or at least those holding or
// waiting for a turn.
int CpuTurns::callsOf(uint64_t tag) const
{
    int n = 0;
    for (int i = 0; i < m_count; ++i)
        n += m_slots[size_t(i)].load(std::memory_order_relaxed) == tag ? 1 : 0;
    for (const Waiter *w : m_waiting)
        n += w->holder->tag == tag ? 1 : 0;
    return std::max(n, inServer(tag).load(std::memory_order_relaxed));
}

bool CpuTurns::fresh(const Holder &h) const { return h.heldMs < m_sliceMs; }

// With m_lock held: what the holder used since its slice began goes to it and its key (the
// thread's CPU time when the holder runs on this thread and read its clock before, else the wall
// time); a new slice begins.
void CpuTurns::charge(Holder &h, Clock::time_point now)
{
    const double held = std::chrono::duration<double, std::milli>(now - h.since).count();
    h.heldMs += held;
    double used = held;
    if (h.thread == std::this_thread::get_id()) {
        const int64_t cpu = threadCpuNs();
        if (h.cpuAt >= 0)
            used = double(cpu - h.cpuAt) / 1e6;
        h.cpuAt = cpu;
    }
    used = std::max(0.0, used);
    h.ownMs += used;
    h.since = now;
    const long long ms = nowMs();
    Use &u = m_use[h.key];
    u.ms = useOf(h.key, ms) + used;
    u.at = ms;
    if ((++m_seq & 1023) == 0) {
        for (auto it = m_use.begin(); it != m_use.end();) {
            if (useOf(it->first, ms) < 1 && callsOf(tagOf(it->first)) == 0)
                it = m_use.erase(it);
            else
                ++it;
        }
    }
}

// With m_lock held: whether the waiting call goes before the holder (whose slice just ended;
// among equals the waiter, which came first).
bool CpuTurns::before(const Waiter &a, const Holder &h, uint64_t hSeq, long long now) const
{
    const bool aFresh = fresh(*a.holder), hFresh = fresh(h);
    if (aFresh != hFresh)
        return aFresh;
    if (a.holder->tag != h.tag) {
        const int aCalls = callsOf(a.holder->tag), hCalls = callsOf(h.tag);
        if (aCalls != hCalls)
            return aCalls < hCalls;
        const double aUse = useOf(a.holder->key, now), hUse = useOf(h.key, now);
        if (aUse != hUse)
            return aUse < hUse;
    }
    return a.seq < hSeq;
}

// With m_lock held: the waiting call that goes first, or null.
CpuTurns::Waiter *CpuTurns::best(long long now) const
{
    // Each key's calls and use are looked up once, not for every comparison.
    struct Rank {
        bool fresh;
        int calls;
        double use;
        uint64_t seq;
    };
    std::unordered_map<uint64_t, std::pair<int, double>> byKey;
    for (const Waiter *w : m_waiting)
        byKey.emplace(w->holder->tag, std::make_pair(0, useOf(w->holder->key, now)));
    for (auto &[tag, v] : byKey)
        v.first = callsOf(tag);
    Waiter *first = nullptr;
    Rank top{};
    for (Waiter *w : m_waiting) {
        const auto &k = byKey[w->holder->tag];
        const Rank r{fresh(*w->holder), k.first, k.second, w->seq};
        const bool better = !first || (r.fresh != top.fresh ? r.fresh
                                       : r.calls != top.calls ? r.calls < top.calls
                                       : r.use != top.use     ? r.use < top.use
                                                              : r.seq < top.seq);
        if (better) {
            first = w;
            top = r;
        }
    }
    return first;
}

// With m_lock held.
void CpuTurns::dequeue(Waiter *w)
{
    m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), w));
    m_waitingCount.fetch_sub(1);
    if (w->fresh)
        m_freshWaiting.fetch_sub(1);
}

// With m_lock held: the slot (already holding w's tag) goes to w.
void CpuTurns::grant(Waiter *w, int slot, Clock::time_point now)
{
    dequeue(w);
    w->granted = true;
    Holder &h = *w->holder;
    h.holding = true;
    h.slot = slot;
    h.since = now;
    h.cpuAt = -1;
    w->cond.notify_one();
}

// With m_lock held: free slots (given back by holders that saw nobody waiting) go to the waiters.
void CpuTurns::dispatch()
{
    while (!m_waiting.empty()) {
        bool granted = false;
        for (int i = 0; i < m_count && !granted; ++i) {
            std::atomic<uint64_t> &slot = m_slots[size_t(i)];
            if (slot.load() != 0)
                continue;
            Waiter *w = best(nowMs());
            uint64_t free = 0;
            if (slot.compare_exchange_strong(free, w->holder->tag)) {
                grant(w, i, Clock::now());
                granted = true;
            }
        }
        if (!granted)
            return;
    }
}

// With m_lock held, by a call holding no turn: waits for one.
bool CpuTurns::wait(std::unique_lock<std::mutex> &lock, Holder &h, const std::function<bool()> &stop)
{
    Waiter me{&h, ++m_seq, fresh(h), {}, false};
    h.thread = std::this_thread::get_id();
    m_waiting.push_back(&me);
    // Seen by a holder giving its slot back without the lock, which then hands it on here (or this
    // call sees the slot free below).
    m_waitingCount.fetch_add(1);
    if (me.fresh)
        m_freshWaiting.fetch_add(1);
    dispatch();
    for (;;) {
        // A call that stops (its client gone, its time up) is not woken for that: look now and then.
        me.cond.wait_for(lock, std::chrono::milliseconds(50), [&] { return me.granted; });
        if (me.granted) {
            // Its slice, and the CPU time it is charged for, start as it runs again.
            h.since = Clock::now();
            h.cpuAt = threadCpuNs();
            return true;
        }
        if (stop && stop()) {
            dequeue(&me);
            return false;
        }
    }
}

bool CpuTurns::tick(Holder &h, const std::function<bool()> &stop)
{
    const auto now = Clock::now();
    if (h.holding) {
        // Within its slice, and no call in its first slice waits for a holder past its own.
        if (now - h.since < m_slice
            && (m_freshWaiting.load(std::memory_order_relaxed) == 0 || fresh(h)))
            return true;
    } else {
        if (h.tag == 0)
            h.tag = tagOf(h.key);
        // Turns are free only while nobody waits (the waiters go first).
        if (m_waitingCount.load() == 0 && takeFree(h, now))
            return true;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    m_locked.fetch_add(1, std::memory_order_relaxed);
    if (!h.holding) {
        if (m_waiting.empty() && takeFree(h, now))
            return true;
        return wait(lock, h, stop);
    }
    charge(h, now);
    const long long ms = nowMs();
    Waiter *w = best(ms);
    if (!w || !before(*w, h, ++m_seq, ms))
        return true;   // a new slice
    const int slot = h.slot;
    h.holding = false;
    h.slot = -1;
    m_slots[size_t(slot)].store(w->holder->tag);
    grant(w, slot, now);
    return wait(lock, h, stop);
}

void CpuTurns::freeSlot(Holder &h)
{
    m_slots[size_t(h.slot)].store(0);
    h.holding = false;
    h.slot = -1;
}

void CpuTurns::release(Holder &h)
{
    if (!h.holding)
        return;
    const auto now = Clock::now();
    if (now - h.since < m_uncharged && m_waitingCount.load() == 0) {
        freeSlot(h);
        // A call that began to wait meanwhile may have seen the slot still taken.
        if (m_waitingCount.load() == 0)
            return;
        std::lock_guard<std::mutex> g(m_lock);
        m_locked.fetch_add(1, std::memory_order_relaxed);
        dispatch();
        return;
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_locked.fetch_add(1, std::memory_order_relaxed);
    charge(h, now);
    const int slot = h.slot;
    if (Waiter *w = best(nowMs())) {
        h.holding = false;
        h.slot = -1;
        m_slots[size_t(slot)].store(w->holder->tag);
        grant(w, slot, now);
    } else {
        freeSlot(h);
    }
}

} // namespace tavrin::cloud

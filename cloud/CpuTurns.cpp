#include "CpuTurns.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace tavrin::cloud {

CpuTurns::CpuTurns(int turns, std::chrono::milliseconds slice) : m_slots(std::max(1, turns)), m_slice(slice) {}

CpuTurns &CpuTurns::process()
{
    // A quarter of the cores (one at least) stays for the work outside SQL: reading requests,
    // encoding and writing replies, the event loop. So a light shop's short call, most of whose time
    // is that work, does not queue for a core behind the SQL of busy shops.
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    static CpuTurns turns(std::max(1, cores - std::max(1, cores / 4)));
    return turns;
}

long long CpuTurns::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

int CpuTurns::holding() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_holding;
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

// With m_lock held.
double CpuTurns::useOf(const std::string &key, long long now) const
{
    const auto it = m_use.find(key);
    if (it == m_use.end())
        return 0;
    return now > it->second.at ? it->second.ms * std::exp2(-double(now - it->second.at) / kHalfLifeMs) : it->second.ms;
}

// With m_lock held.
int CpuTurns::callsOf(const std::string &key) const
{
    const auto it = m_use.find(key);
    return it == m_use.end() ? 0 : it->second.calls;
}

// With m_lock held: the time since the holder's slice began goes to it and its key; a new slice
// begins.
void CpuTurns::charge(Holder &h, Clock::time_point now)
{
    const double held = std::chrono::duration<double, std::milli>(now - h.since).count();
    h.ownMs += held;
    h.since = now;
    const long long ms = nowMs();
    Use &u = m_use[h.key];
    u.ms = useOf(h.key, ms) + held;
    u.at = ms;
    if ((++m_seq & 1023) == 0) {
        for (auto it = m_use.begin(); it != m_use.end();) {
            if (it->second.calls == 0 && useOf(it->first, ms) < 1)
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
    const double slice = std::chrono::duration<double, std::milli>(m_slice).count();
    const bool aFresh = a.holder->ownMs < slice, hFresh = h.ownMs < slice;
    if (aFresh != hFresh)
        return aFresh;
    const int aCalls = callsOf(a.holder->key), hCalls = callsOf(h.key);
    if (aCalls != hCalls)
        return aCalls < hCalls;
    const double aUse = useOf(a.holder->key, now), hUse = useOf(h.key, now);
    if (aUse != hUse)
        return aUse < hUse;
    return a.seq < hSeq;
}

// With m_lock held: the waiting call that goes first, or null.
CpuTurns::Waiter *CpuTurns::best(long long now) const
{
    Waiter *first = nullptr;
    for (Waiter *w : m_waiting)
        if (!first || before(*w, *first->holder, first->seq, now))
            first = w;
    return first;
}

// With m_lock held: the turn freed goes to w.
void CpuTurns::grant(Waiter *w)
{
    m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), w));
    w->granted = true;
    w->holder->holding = true;
    w->holder->since = Clock::now();
    w->cond.notify_one();
}

// With m_lock held, by a call holding no turn: waits for one.
bool CpuTurns::wait(std::unique_lock<std::mutex> &lock, Holder &h, const std::function<bool()> &stop)
{
    Waiter me{&h, ++m_seq, {}, false};
    m_waiting.push_back(&me);
    ++m_use[h.key].calls;
    for (;;) {
        // A call that stops (its client gone, its time up) is not woken for that: look now and then.
        me.cond.wait_for(lock, std::chrono::milliseconds(50), [&] { return me.granted; });
        if (me.granted)
            return true;
        if (stop && stop()) {
            m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), &me));
            --m_use[h.key].calls;
            return false;
        }
    }
}

bool CpuTurns::tick(Holder &h, const std::function<bool()> &stop)
{
    const auto now = Clock::now();
    if (h.holding && now - h.since < m_slice)
        return true;
    std::unique_lock<std::mutex> lock(m_lock);
    if (!h.holding) {
        if (m_holding < m_slots) {   // turns are free only while nobody waits
            ++m_holding;
            h.holding = true;
            h.since = now;
            ++m_use[h.key].calls;
            return true;
        }
        return wait(lock, h, stop);
    }
    charge(h, now);
    const long long ms = nowMs();
    Waiter *w = best(ms);
    if (!w || !before(*w, h, ++m_seq, ms))
        return true;   // a new slice
    h.holding = false;
    --m_use[h.key].calls;   // counted again as it waits
    grant(w);
    return wait(lock, h, stop);
}

void CpuTurns::release(Holder &h)
{
    if (!h.holding)
        return;
    std::lock_guard<std::mutex> g(m_lock);
    charge(h, Clock::now());
    h.holding = false;
    --m_use[h.key].calls;
    if (Waiter *w = best(nowMs()))
        grant(w);
    else
        --m_holding;
}

} // namespace tavrin::cloud

#include "CallContext.h"

namespace tavrin::cloud {

namespace {
thread_local CallContext *t_current = nullptr;
}

ReplyBudget::ReplyBudget(size_t limit, size_t freeHold, size_t largeHold, size_t keyHold)
    : m_limit(limit), m_freeHold(freeHold ? freeHold : limit / 32),
      m_largeHold(largeHold ? std::min(largeHold, limit) : limit / 2),
      // never less than one large result, so that a shop's next large result is written while
      // its last one goes out
      m_keyHold(keyHold ? std::max(keyHold, m_largeHold) : 0)
{
}

size_t ReplyBudget::used() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_used;
}

size_t ReplyBudget::turnWaiters() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_turnQueue.size();
}

size_t ReplyBudget::largeUsed() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_largeUsed;
}

size_t ReplyBudget::waitingOf(const std::string &key) const
{
    std::lock_guard<std::mutex> g(m_lock);
    const auto it = m_waiting.find(key);
    return it == m_waiting.end() ? 0 : it->second;
}

void ReplyBudget::leaveLarge(CallContext &call)
{
    if (call.m_largeHeld == 0)
        return;
    m_largeUsed -= std::min(call.m_largeHeld, m_largeUsed);
    call.m_largeHeld = 0;
    const auto it = std::find(m_largeCalls.begin(), m_largeCalls.end(), &call);
    if (it != m_largeCalls.end()) {
        *it = m_largeCalls.back();
        m_largeCalls.pop_back();
    }
}

void ReplyBudget::give(CallContext &call, size_t n)
{
    if (n == 0)
        return;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_used -= std::min(n, m_used);
        size_t rest = n;
        const size_t free = std::min(rest, call.m_freeHeld);
        call.m_freeHeld -= free;
        m_freeUsed -= std::min(free, m_freeUsed);
        rest -= free;
        const size_t large = std::min(rest, call.m_largeHeld);
        if (large == call.m_largeHeld) {
            leaveLarge(call);
        } else {
            call.m_largeHeld -= large;
            m_largeUsed -= std::min(large, m_largeUsed);
        }
        rest -= large;
        const size_t waiting = std::min(rest, call.m_waitingHeld);
        if (waiting) {
            call.m_waitingHeld -= waiting;
            auto it = m_waiting.find(call.m_key);
            if (it != m_waiting.end() && (it->second -= std::min(waiting, it->second)) == 0)
                m_waiting.erase(it);
        }
    }
    m_room.notify_all();
}

void ReplyBudget::giveWayIfStuck()
{
    if (m_largeCalls.empty())
        return;
    for (const CallContext *c : m_largeCalls)
        if (c->m_giveWay || std::find(m_turnQueue.begin(), m_turnQueue.end(), c) == m_turnQueue.end())
            return;   // one gives way already, or one still produces its result
    for (const CallContext *c : m_turnQueue)
        if (m_largeUsed + c->m_asking <= m_largeHold)
            return;   // the next step fits: what it waits for is the budget as a whole (replies delivered)
    std::unordered_map<std::string, size_t> byKey;
    for (const CallContext *c : m_largeCalls)
        byKey[c->m_key] += c->m_largeHeld;
    CallContext *victim = nullptr;
    for (CallContext *c : m_largeCalls) {
        if (!victim || byKey[c->m_key] > byKey[victim->m_key]
            || (c->m_key == victim->m_key && c->m_largeHeld > victim->m_largeHeld))
            victim = c;
    }
    victim->m_giveWay = true;
    m_room.notify_all();
}

bool ReplyBudget::take(CallContext &call, size_t n)
{
    const size_t after = call.m_reserved + n;
    if (after > m_largeHold)
        return false;   // more than the large results together may ever hold
    std::unique_lock<std::mutex> lock(m_lock);
    // One short wait for room; false once the call's wait is over, its client gone, or it is to
    // give way.
    auto waitOnce = [&] {
        const auto now = CallContext::Clock::now();
        if (call.gone() || now >= call.m_waitUntil || call.m_giveWay)
            return false;
        call.idleCpu();   // the cores go to calls that run meanwhile
        // The client's leaving does not wake the budget: look again now and then.
        m_room.wait_until(lock, std::min(call.m_waitUntil, now + std::chrono::milliseconds(50)));
        return !call.m_giveWay;
    };
    // A key whose written replies wait for their clients beyond its bound waits for them first
    // (never a call producing a large result: the others may wait for its room).
    auto keyOver = [&](const CallContext &c) {
        if (!m_keyHold || c.m_key.empty())
            return false;
        const auto it = m_waiting.find(c.m_key);
        return it != m_waiting.end() && it->second >= m_keyHold;
    };
    if (call.m_largeHeld == 0)
        while (keyOver(call))
            if (!waitOnce())
                return false;
    const bool large = call.m_largeHeld > 0 || after > m_freeHold || m_freeUsed + n > m_limit - m_largeHold;
    if (!large) {
        while (m_used + n > m_limit)
            if (!waitOnce())
                return false;
        m_used += n;
        m_freeUsed += n;
        call.m_freeHeld += n;
        return true;
    }
    // One large result of a key is produced at a time (its others wait for it), so that a key's
    // results hold at most one beyond its bound of written ones.
    auto mayEnter = [&](const CallContext &c) {
        if (c.m_largeHeld > 0)
            return true;
        if (keyOver(c))
            return false;
        for (const CallContext *p : m_largeCalls)
            if (p->m_key == c.m_key)
                return false;
        return true;
    };
    // Room in the large part goes by key in turn: to the waiting call that may enter, whose key
    // took a step there least recently (among equals the first to come), so that one shop's large
    // results take turns with the others' rather than going before them.
    auto nextTurn = [&]() -> const CallContext * {
        const CallContext *best = nullptr;
        uint64_t bestLast = 0;
        for (const CallContext *c : m_turnQueue) {
            if (!mayEnter(*c))
                continue;
            const auto it = m_lastTurn.find(c->m_key);
            const uint64_t last = it == m_lastTurn.end() ? 0 : it->second;
            if (!best || last < bestLast) {
                best = c;
                bestLast = last;
            }
        }
        return best;
    };
    // Entering the large part, the call's free bytes move there.
    call.m_asking = n + (call.m_largeHeld == 0 ? call.m_freeHeld : 0);
    auto fits = [&] { return m_largeUsed + call.m_asking <= m_largeHold && m_used + n <= m_limit; };
    if (!m_turnQueue.empty() || !fits() || !mayEnter(call)) {
        m_turnQueue.push_back(&call);
        for (;;) {
            giveWayIfStuck();
            if (fits() && nextTurn() == &call)
                break;
            if (!waitOnce()) {
                m_turnQueue.erase(std::find(m_turnQueue.begin(), m_turnQueue.end(), &call));
                if (call.m_giveWay) {
                    call.m_giveWay = false;
                    leaveLarge(call);   // its bytes go as the refused call drops its rows
                }
                lock.unlock();
                m_room.notify_all();   // the next in the queue may be first now
                return false;
            }
        }
        m_turnQueue.erase(std::find(m_turnQueue.begin(), m_turnQueue.end(), &call));
    }
    if (m_lastTurn.size() >= 4096)
        m_lastTurn.clear();   // what is remembered only orders the next steps
    m_lastTurn[call.m_key] = ++m_turns;
    if (call.m_largeHeld == 0) {
        m_largeCalls.push_back(&call);
        m_freeUsed -= std::min(call.m_freeHeld, m_freeUsed);
        call.m_largeHeld = call.m_freeHeld;
        m_largeUsed += call.m_freeHeld;
        call.m_freeHeld = 0;
    }
    m_largeUsed += n;
    call.m_largeHeld += n;
    m_used += n;
    call.m_asking = 0;
    lock.unlock();
    m_room.notify_all();   // a step taken: the next waiting call may be first now
    return true;
}

void ReplyBudget::written(CallContext &call)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        leaveLarge(call);
        m_freeUsed -= std::min(call.m_freeHeld, m_freeUsed);
        call.m_freeHeld = 0;
        if (!call.m_key.empty() && call.m_reserved > call.m_waitingHeld) {
            m_waiting[call.m_key] += call.m_reserved - call.m_waitingHeld;
            call.m_waitingHeld = call.m_reserved;
        }
    }
    m_room.notify_all();
}

MemoryBudget::MemoryBudget(size_t limit) : m_limit(limit) {}

MemoryBudget::Admission MemoryBudget::admit(const std::string &key, size_t rest, size_t held)
{
    std::lock_guard<std::mutex> g(m_lock);
    const auto it = m_held.find(key);
    const size_t bodies = it == m_held.end() ? 0 : it->second.bodies;
    const size_t promised = it == m_held.end() ? 0 : it->second.promised;
    const size_t others = bodies - std::min(held, bodies) + promised;
    if (others > 0 && bodies + promised + rest > keyShare())
        return Admission::OverShare;   // a key holding nothing else is let in for one body
    // A key holding nothing else may use the room kept for such keys; others leave it.
    const bool fresh = others == 0 && (it == m_held.end() || it->second.decoding == 0);
    const size_t kept = fresh ? 0 : freshReserve();
    if (m_bodies + m_promised + rest + kept / 2 > largeLimit() / 2 || m_used + m_promised + rest + kept > largeLimit())
        return Admission::NoRoom;
    m_held[key].promised += rest;
    m_promised += rest;
    return Admission::Admitted;
}

void MemoryBudget::unpromise(const std::string &key, size_t n)
{
    if (n == 0)
        return;
    {
        std::lock_guard<std::mutex> g(m_lock);
        const auto it = m_held.find(key);
        if (it == m_held.end())
            return;
        n = std::min(n, it->second.promised);
        it->second.promised -= n;
        m_promised -= std::min(n, m_promised);
        forgetIfEmpty(it);
    }
    m_releases.fetch_add(1, std::memory_order_relaxed);
    m_room.notify_all();
}

bool MemoryBudget::tryTake(const std::string &key, size_t n, bool large, size_t promised)
{
    std::lock_guard<std::mutex> g(m_lock);
    const auto it = m_held.find(key);
    const size_t ofPromise = std::min({n, promised, it == m_held.end() ? size_t(0) : it->second.promised});
    // Bytes beyond the promise need room of their own; the promised ones were set aside.
    const size_t extra = n - ofPromise;
    if (extra > 0
        && (large ? m_bodies + m_promised + extra > largeLimit() / 2 || m_used + m_promised + extra > largeLimit()
                  : m_used + m_promised + extra > m_limit))
        return false;
    m_used += n;
    m_bodies += n;
    Held &h = m_held[key];
    h.bodies += n;
    h.promised -= ofPromise;
    m_promised -= std::min(ofPromise, m_promised);
    return true;
}

void MemoryBudget::force(const std::string &key, size_t n)
{
    if (n == 0)
        return;
    std::lock_guard<std::mutex> g(m_lock);
    m_used += n;
    m_bodies += n;
    m_held[key].bodies += n;
}

void MemoryBudget::forgetIfEmpty(std::unordered_map<std::string, Held>::iterator it)
{
    if (it->second.bodies == 0 && it->second.promised == 0 && it->second.decoding == 0)
        m_held.erase(it);
}

size_t MemoryBudget::takeBack(const std::string &key, size_t n, size_t Held::*part)
{
    const auto it = m_held.find(key);
    if (it == m_held.end())
        return 0;   // cannot happen: what a key gives back it took
    n = std::min(n, it->second.*part);
    it->second.*part -= n;
    forgetIfEmpty(it);
    return n;
}

void MemoryBudget::give(const std::string &key, size_t n)
{
    if (n == 0)
        return;
    {
        std::lock_guard<std::mutex> g(m_lock);
        n = takeBack(key, n, &Held::bodies);
        m_used -= std::min(n, m_used);
        m_bodies -= std::min(n, m_bodies);
    }
    m_releases.fetch_add(1, std::memory_order_relaxed);
    m_room.notify_all();
}

void MemoryBudget::move(const std::string &from, const std::string &to, size_t n)
{
    if (n == 0 || from == to)
        return;
    std::lock_guard<std::mutex> g(m_lock);
    n = takeBack(from, n, &Held::bodies);
    if (n > 0)
        m_held[to].bodies += n;
}

size_t MemoryBudget::used() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_used;
}

size_t MemoryBudget::usedBy(const std::string &key) const
{
    std::lock_guard<std::mutex> g(m_lock);
    const auto it = m_held.find(key);
    return it == m_held.end() ? 0 : it->second.bodies + it->second.decoding;
}

size_t MemoryBudget::holdingLocked(const std::string &key) const
{
    const auto it = m_held.find(key);
    return it == m_held.end() ? 0 : it->second.bodies + it->second.promised + it->second.decoding;
}

size_t MemoryBudget::holdingWithPrefix(const std::string &prefix) const
{
    std::lock_guard<std::mutex> g(m_lock);
    size_t sum = 0;
    for (const auto &[key, held] : m_held)
        if (key.compare(0, prefix.size(), prefix) == 0)
            sum += held.bodies + held.promised + held.decoding;
    return sum;
}

size_t MemoryBudget::holding(const std::string &key) const
{
    std::lock_guard<std::mutex> g(m_lock);
    return holdingLocked(key);
}

bool MemoryBudget::decodingFits(const std::string &key, size_t n, size_t own) const
{
    const auto it = m_held.find(key);
    // What the key's other calls decode (the call's own decoding is this request's).
    const size_t decoding = (it == m_held.end() ? 0 : it->second.decoding) - own;
    // Room in all, and the key decodes nothing else or stays within its share.
    // A key decoding nothing else whose bodies are no larger than this decoding (its own body, at
    // most) holds little: it may use the room kept for keys holding nothing, others leave it.
    const size_t bodies = it == m_held.end() ? 0 : it->second.bodies + it->second.promised;
    const size_t kept = decoding == 0 && bodies <= own + n ? 0 : freshReserve();
    // Callers without a session decode together within one key's share, however many they are (one
    // decoding alone always fits).
    if (openKey(key) && m_openDecoding > own && m_openDecoding + n > keyShare())
        return false;
    return m_used + m_promised + n + kept <= largeLimit() && (decoding == 0 || decoding + own + n <= keyShare());
}

bool MemoryBudget::take(CallContext &call, size_t n)
{
    if (n > largeLimit())
        return false;   // never fits
    std::unique_lock<std::mutex> lock(m_lock);
    const uint64_t seq = ++m_decodeSeq;
    bool waiting = false;
    const auto leave = [&] {
        if (waiting)
            std::erase_if(m_decodeWaiters, [seq](const DecodeWaiter &w) { return w.seq == seq; });
    };
    for (;;) {
        if (decodingFits(call.m_key, n, call.m_memoryHeld)) {
            // Among those waiting that fit, the key holding least goes first, then the earliest:
            // a shop holding little is not held up by the decodings of shops holding much.
            const size_t mine = holdingLocked(call.m_key);
            bool first = true;
            for (const DecodeWaiter &w : m_decodeWaiters) {
                if (w.seq == seq || !decodingFits(*w.key, w.n, w.own))
                    continue;
                const size_t theirs = holdingLocked(*w.key);
                if (theirs < mine || (theirs == mine && w.seq < seq)) {
                    first = false;
                    break;
                }
            }
            if (first)
                break;
        }
        const auto now = CallContext::Clock::now();
        if (call.gone() || now >= call.m_waitUntil) {
            leave();
            return false;
        }
        if (!waiting) {
            m_decodeWaiters.push_back({&call.m_key, n, call.m_memoryHeld, seq});
            waiting = true;
        }
        call.idleCpu();
        // The client's leaving wakes nothing here: look again now and then.
        m_room.wait_until(lock, std::min(call.m_waitUntil, now + std::chrono::milliseconds(50)));
    }
    leave();
    m_used += n;
    m_held[call.m_key].decoding += n;
    m_openDecoding += openKey(call.m_key) ? n : 0;
    if (waiting) {
        lock.unlock();
        m_room.notify_all();   // the next waiter in order looks again
    }
    return true;
}

void MemoryBudget::forceDecoding(const std::string &key, size_t n)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_used += n;
    m_held[key].decoding += n;
    m_openDecoding += openKey(key) ? n : 0;
}

void MemoryBudget::giveDecoding(const std::string &key, size_t n)
{
    if (n == 0)
        return;
    {
        std::lock_guard<std::mutex> g(m_lock);
        n = takeBack(key, n, &Held::decoding);
        m_used -= std::min(n, m_used);
        if (openKey(key))
            m_openDecoding -= std::min(n, m_openDecoding);
    }
    m_releases.fetch_add(1, std::memory_order_relaxed);
    m_room.notify_all();
}

void CallContext::setKey(std::string key)
{
    if (!m_key.empty())
        CpuTurns::callLeaves(m_key);
    m_key = std::move(key);
    if (!m_key.empty())
        CpuTurns::callEnters(m_key);
}

CallContext::~CallContext()
{
    if (!m_key.empty())
        CpuTurns::callLeaves(m_key);
    idleCpu();
    if (m_budget) {
        m_budget->give(*this, m_reserved);
    }
    if (m_memory)
        m_memory->giveDecoding(m_key, m_memoryHeld);
}

bool CallContext::holdMemory(size_t n, bool large)
{
    if (!m_memory || n == 0)
        return true;
    if (large) {
        if (!m_memory->take(*this, n))
            return false;
    } else {
        m_memory->forceDecoding(m_key, n);
    }
    m_memoryHeld += n;
    return true;
}

void CallContext::releaseMemory(size_t n)
{
    n = std::min(n, m_memoryHeld);
    if (!m_memory || n == 0)
        return;
    m_memoryHeld -= n;
    m_memory->giveDecoding(m_key, n);
}

CallContext *CallContext::current() { return t_current; }

uint32_t CallContext::nextSqlTag()
{
    static std::atomic<uint32_t> last{0};
    uint32_t t = last.fetch_add(1, std::memory_order_relaxed) + 1;
    return t ? t : last.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool CallContext::runTick(const std::function<bool()> &stop)
{
    if (m_written)
        return true;
    if (m_cpu.key.empty())
        m_cpu.key = m_key.empty() ? "peer:" + m_peer : m_key;
    return CpuTurns::process().tick(m_cpu, stop);
}

void CallContext::idleCpu() { CpuTurns::process().release(m_cpu); }

bool CallContext::reserve(size_t n)
{
    if (!m_budget || n == 0)
        return true;
    if (!m_budget->take(*this, n))
        return false;
    m_reserved += n;
    return true;
}

void CallContext::release(size_t n)
{
    n = std::min(n, m_reserved);
    if (!m_budget || n == 0)
        return;
    m_budget->give(*this, n);
    m_reserved -= n;
}

void CallContext::endWriting()
{
    idleCpu();
    if (m_budget && !m_written) {
        m_written = true;
        m_budget->written(*this);
    }
}

CallContext::Scope::Scope(CallContext *c) : m_previous(t_current) { t_current = c; }
CallContext::Scope::~Scope() { t_current = m_previous; }

} // namespace tavrin::cloud

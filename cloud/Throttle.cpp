#include "Throttle.h"

#include <algorithm>

namespace tavrin::cloud {

namespace {
// Entries kept at most; beyond it the oldest failures are forgotten first.
constexpr int kMaxEntries = 200000;
} // namespace

qint64 Throttle::wait(const QString &key, qint64 nowMs) const
{
    QMutexLocker lock(&m_lock);
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd() || it->until <= nowMs)
        return 0;
    return (it->until - nowMs + 999) / 1000;
}

bool Throttle::lockedOut(const QString &key, qint64 nowMs) const
{
    QMutexLocker lock(&m_lock);
    const auto it = m_entries.constFind(key);
    return it != m_entries.constEnd() && it->until > nowMs && it->locked;
}

double Throttle::drained(const Entry &e, qint64 nowMs) const
{
    const double perMs = double(m_policy.lockoutTries) / (double(m_policy.lockoutSeconds) * 1000.0);
    return std::max(0.0, e.level - double(nowMs - e.last) * perMs);
}

void Throttle::failed(const QString &key, qint64 nowMs)
{
    QMutexLocker lock(&m_lock);
    forgetOld(nowMs);
    Entry &e = m_entries[key];
    if (e.locked && e.until <= nowMs)
        e = Entry();   // a lock-out served starts afresh
    e.level = drained(e, nowMs) + 1;
    e.last = nowMs;
    const int failures = int(e.level + 0.5);
    if (failures >= m_policy.lockoutTries) {
        e.locked = true;
        e.until = nowMs + qint64(m_policy.lockoutSeconds) * 1000;
    } else if (failures > m_policy.freeTries) {
        const int step = std::min(failures - m_policy.freeTries - 1, 20);
        const qint64 delay = std::min<qint64>(qint64(1) << step, m_policy.maxDelaySeconds);
        e.until = std::max(e.until, nowMs + delay * 1000);
    }
}

void Throttle::succeeded(const QString &key)
{
    QMutexLocker lock(&m_lock);
    m_entries.remove(key);
}

void Throttle::forgetOld(qint64 nowMs)
{
    const qint64 keep = qint64(m_policy.lockoutSeconds) * 1000;
    if (nowMs - m_lastSweep < 60000 && m_entries.size() < kMaxEntries)
        return;
    m_lastSweep = nowMs;
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = (nowMs - it->last > keep || drained(*it, nowMs) == 0) && it->until <= nowMs ? m_entries.erase(it) : std::next(it);
    while (m_entries.size() >= kMaxEntries) {
        auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                       [](const Entry &a, const Entry &b) { return a.last < b.last; });
        m_entries.erase(oldest);
    }
}

} // namespace tavrin::cloud

namespace tavrin::cloud {

namespace {
// Addresses remembered per account as having logged in to it.
constexpr int kKnownPerAccount = 32;
QString pairKey(const QString &account, const QString &peer) { return account + QLatin1Char('@') + peer; }
} // namespace

qint64 LoginGuard::wait(const QString &account, const QString &peer, qint64 nowMs, bool *locked) const
{
    const QString pair = pairKey(account, peer);
    qint64 wait = m_pairs.wait(pair, nowMs);
    bool isLocked = wait > 0 && m_pairs.lockedOut(pair, nowMs);
    {
        QMutexLocker lock(&m_lock);
        const auto s = m_spread.constFind(account);
        const bool spreadLocked = s != m_spread.constEnd() && s->lockedUntil > nowMs;
        const auto k = m_known.constFind(account);
        const bool known = k != m_known.constEnd() && k->contains(peer);
        if (spreadLocked && !known) {
            wait = std::max(wait, (s->lockedUntil - nowMs + 999) / 1000);
            isLocked = true;
        }
    }
    if (locked)
        *locked = isLocked;
    return wait;
}

void LoginGuard::failed(const QString &account, const QString &peer, qint64 nowMs)
{
    m_pairs.failed(pairKey(account, peer), nowMs);
    QMutexLocker lock(&m_lock);
    forgetOld(nowMs);
    Spread &s = m_spread[account];
    const qint64 window = qint64(m_policy.perAddress.lockoutSeconds) * 1000;
    for (auto it = s.failing.begin(); it != s.failing.end();)
        it = nowMs - it.value() > window ? s.failing.erase(it) : std::next(it);
    s.failing.insert(peer, nowMs);
    s.last = nowMs;
    if (s.failing.size() >= std::max(1, m_policy.spreadAddresses)) {
        s.lockedUntil = nowMs + window;
        s.failing.clear();   // counted afresh once the lock-out is served
    }
}

void LoginGuard::succeeded(const QString &account, const QString &peer, qint64 nowMs)
{
    m_pairs.succeeded(pairKey(account, peer));
    QMutexLocker lock(&m_lock);
    auto &known = m_known[account];
    known.insert(peer, nowMs);
    while (known.size() > kKnownPerAccount)
        known.erase(std::min_element(known.begin(), known.end()));
}

void LoginGuard::forgetOld(qint64 nowMs)
{
    if (nowMs - m_lastSweep < 60000 && m_spread.size() < kMaxEntries)
        return;
    m_lastSweep = nowMs;
    const qint64 window = qint64(m_policy.perAddress.lockoutSeconds) * 1000;
    for (auto it = m_spread.begin(); it != m_spread.end();)
        it = nowMs - it->last > window && it->lockedUntil <= nowMs ? m_spread.erase(it) : std::next(it);
    while (m_spread.size() >= kMaxEntries) {
        auto oldest = std::min_element(m_spread.begin(), m_spread.end(),
                                       [](const Spread &a, const Spread &b) { return a.last < b.last; });
        m_spread.erase(oldest);
    }
}

} // namespace tavrin::cloud

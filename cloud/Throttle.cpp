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

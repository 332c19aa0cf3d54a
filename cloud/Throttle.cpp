/*
 * Throttle keeps a failure level per key that drains at lockoutTries per lockoutSeconds. Failures
 * past freeTries add a doubling wait capped at maxDelaySeconds, and reaching lockoutTries locks
 * the key out for lockoutSeconds. LoginGuard runs a Throttle keyed by account@peer beside an
 * account-wide level. For peers not known to have logged in, that level holds the answer to each
 * login by a doubling delay from 250 ms. Both keep their own mutex and sweep stale entries at most
 * once a minute, or when full, evicting the oldest past the ledger's cap.
 */
#include "Throttle.h"

#include "Ledger.h"

#include <algorithm>

namespace tavrin::cloud {

namespace {
// Entries kept at most; beyond it the oldest failures are forgotten first.
const qsizetype kMaxEntries = qsizetype(ledgerRow(Resource::LoginThrottle).mostEntries);
} // namespace

qint64 Throttle::wait(const QString &key, qint64 nowMs) const
{
    QMutexLocker lock(&m_lock);
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd() || it->until <= nowMs)
        return 0;
    // Rounds up to whole seconds: 1500 ms left gives 2, so a caller never retries early.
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
    // With lockoutTries 10 over lockoutSeconds 600, one failure drains away every 60 s.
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
    // Rounds the level to a count of failures: a drained 2.4 plus this 1 gives 3.4, counted as 3.
    const int failures = int(e.level + 0.5);
    if (failures >= m_policy.lockoutTries) {
        e.locked = true;
        e.until = nowMs + qint64(m_policy.lockoutSeconds) * 1000;
    } else if (failures > m_policy.freeTries) {
        // With freeTries 3, the 4th failure waits 1 s and the 6th waits 4 s. The step stops at 20
        // so the shift cannot overflow, and max() keeps a longer wait already set.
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
    // A full map forces a sweep even within the minute, so the cap holds under a flood of new
    // keys.
    if (nowMs - m_lastSweep < 60000 && m_entries.size() < kMaxEntries)
        return;
    m_lastSweep = nowMs;
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = (nowMs - it->last > keep || drained(*it, nowMs) == 0) && it->until <= nowMs ? m_entries.erase(it) : std::next(it);
    // Evicts the least recently failed until under the cap, leaving room for the entry the caller
    // adds next.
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
// The first account-wide delay; each further failure doubles it.
constexpr qint64 kFirstDelayMs = 250;
QString pairKey(const QString &account, const QString &peer) { return account + QLatin1Char('@') + peer; }
} // namespace

double LoginGuard::drained(const Account &a, qint64 nowMs) const
{
    const Throttle::Policy &p = m_policy.perAddress;
    const double perMs = double(p.lockoutTries) / (double(p.lockoutSeconds) * 1000.0);
    return std::max(0.0, a.level - double(nowMs - a.last) * perMs);
}

qint64 LoginGuard::delayMs(const QString &account, qint64 nowMs) const
{
    QMutexLocker lock(&m_lock);
    const auto it = m_accounts.constFind(account);
    if (it == m_accounts.constEnd())
        return 0;
    const int failures = int(drained(*it, nowMs) + 0.5);
    const int over = failures - m_policy.perAddress.freeTries;
    if (over <= 0)
        return 0;
    // With freeTries 3 and 5 failures, over is 2 and the delay is 500 ms. The step is capped at
    // 20, and a negative maxDelayMs counts as 0.
    return std::min<qint64>(kFirstDelayMs << std::min(over - 1, 20), std::max(0, m_policy.maxDelayMs));
}

qint64 LoginGuard::wait(const QString &account, const QString &peer, qint64 nowMs, bool *locked) const
{
    const QString pair = pairKey(account, peer);
    // Throttle takes its own lock, so this is read before m_lock is held.
    qint64 wait = m_pairs.wait(pair, nowMs);
    const bool isLocked = wait > 0 && m_pairs.lockedOut(pair, nowMs);
    {
        QMutexLocker lock(&m_lock);
        const auto a = m_accounts.constFind(account);
        if (a != m_accounts.constEnd()) {
            // The time until which the answer to this peer's begun login is held.
            const qint64 answered = a->answering.value(peer, 0);
            if (answered > nowMs)
                wait = std::max(wait, (answered - nowMs + 999) / 1000);
        }
    }
    if (locked)
        *locked = isLocked;
    return wait;
}

qint64 LoginGuard::begin(const QString &account, const QString &peer, qint64 nowMs)
{
    {
        QMutexLocker lock(&m_lock);
        const auto k = m_known.constFind(account);
        // Peers that logged in to the account before skip the account-wide delay.
        if (k != m_known.constEnd() && k->contains(peer))
            return 0;
    }
    const qint64 hold = delayMs(account, nowMs);
    if (hold > 0) {
        QMutexLocker lock(&m_lock);
        // Sweeping first keeps the cap when this insert creates an account entry.
        forgetOld(nowMs);
        m_accounts[account].answering.insert(peer, nowMs + hold);
    }
    return hold;
}

void LoginGuard::failed(const QString &account, const QString &peer, qint64 nowMs)
{
    // The failure counts twice: against the pair's throttle and against the account's level, which
    // drains at the per-address rate.
    m_pairs.failed(pairKey(account, peer), nowMs);
    QMutexLocker lock(&m_lock);
    forgetOld(nowMs);
    Account &a = m_accounts[account];
    a.level = drained(a, nowMs) + 1;
    a.last = nowMs;
}

void LoginGuard::succeeded(const QString &account, const QString &peer, qint64 nowMs)
{
    m_pairs.succeeded(pairKey(account, peer));
    QMutexLocker lock(&m_lock);
    auto &known = m_known[account];
    known.insert(peer, nowMs);
    // Drops the peer whose recorded login is oldest, keeping at most kKnownPerAccount.
    while (known.size() > kKnownPerAccount)
        known.erase(std::min_element(known.begin(), known.end()));
}

void LoginGuard::forgetOld(qint64 nowMs)
{
    if (nowMs - m_lastSweep < 60000 && m_accounts.size() < kMaxEntries)
        return;
    m_lastSweep = nowMs;
    for (auto it = m_accounts.begin(); it != m_accounts.end();) {
        for (auto p = it->answering.begin(); p != it->answering.end();)
            p = p.value() <= nowMs ? it->answering.erase(p) : std::next(p);
        // An account stays while it has failures left or answers still held.
        it = drained(*it, nowMs) == 0 && it->answering.isEmpty() ? m_accounts.erase(it) : std::next(it);
    }
    while (m_accounts.size() >= kMaxEntries) {
        auto oldest = std::min_element(m_accounts.begin(), m_accounts.end(),
                                       [](const Account &x, const Account &y) { return x.last < y.last; });
        m_accounts.erase(oldest);
    }
}

} // namespace tavrin::cloud

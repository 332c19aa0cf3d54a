#pragma once
// Throttling of guesses (logins, mailed codes), kept in memory per key: an account or a peer
// address. Failures fill a leaky bucket that drains lockoutTries failures per lockoutSeconds (so
// the odd typo never adds up). Up to freeTries failures in the bucket cost nothing; above that each
// failure makes the key wait before its next try, doubling from one second up to maxDelaySeconds;
// at lockoutTries the key is locked out for lockoutSeconds.
//
// Times are milliseconds of a steady clock (monotonicMs): a step of the wall clock never lengthens or
// shortens a delay.
#include <QHash>
#include <QMutex>
#include <QString>

#include <chrono>

namespace tavrin::cloud {

// Milliseconds of the monotonic clock: for every duration (time limits, lock waits, delays), never
// for what is stored or signed.
inline qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class Throttle {
public:
    struct Policy {
        int freeTries = 3;
        int lockoutTries = 10;
        int maxDelaySeconds = 60;
        int lockoutSeconds = 15 * 60;
    };
    explicit Throttle(Policy policy) : m_policy(policy) {}

    // Seconds until the key may try again; 0: now.
    qint64 wait(const QString &key, qint64 nowMs) const;
    bool lockedOut(const QString &key, qint64 nowMs) const;   // waiting out a lock-out, not a delay
    void failed(const QString &key, qint64 nowMs);
    void succeeded(const QString &key);
    const Policy &policy() const { return m_policy; }

private:
    struct Entry {
        double level = 0;   // failures in the bucket at `last`
        qint64 last = 0;    // ms of the last failure
        qint64 until = 0;   // ms before which the next try is refused
        bool locked = false;
    };
    double drained(const Entry &e, qint64 nowMs) const;
    void forgetOld(qint64 nowMs);

    Policy m_policy;
    mutable QMutex m_lock;
    QHash<QString, Entry> m_entries;
    qint64 m_lastSweep = 0;
};

// Guessing of one account's password. The delays and the lock-out of the Throttle count the
// failures of each account from each address apart, so that a stranger guessing from one address
// delays and locks out only that address. The whole account is locked out only when failures come
// from many addresses (spreadAddresses within the lock-out period); even then an address that
// logged in to the account before (the owner's own) passes with the right password once its own
// delay is over.
class LoginGuard {
public:
    struct Policy {
        Throttle::Policy perAddress;
        int spreadAddresses = 10;
    };
    explicit LoginGuard(Policy policy) : m_policy(policy), m_pairs(policy.perAddress) {}

    // Seconds before this address may try the account again (0: now); *locked tells a lock-out
    // from a delay.
    qint64 wait(const QString &account, const QString &peer, qint64 nowMs, bool *locked) const;
    void failed(const QString &account, const QString &peer, qint64 nowMs);
    void succeeded(const QString &account, const QString &peer, qint64 nowMs);

private:
    struct Spread {
        QHash<QString, qint64> failing;   // address → its last failure (ms)
        qint64 lockedUntil = 0;
        qint64 last = 0;                  // ms of the last failure
    };
    void forgetOld(qint64 nowMs);

    Policy m_policy;
    Throttle m_pairs;
    mutable QMutex m_lock;
    QHash<QString, Spread> m_spread;                   // by account: failures from many addresses
    QHash<QString, QHash<QString, qint64>> m_known;    // by account: addresses that logged in → when (ms)
    qint64 m_lastSweep = 0;
};

} // namespace tavrin::cloud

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

// Guessing of one account's password, without ever locking its owner out. Failures of the account
// from each address are throttled apart (Throttle: delays, then that address alone is locked out),
// so that a stranger guessing from one address keeps out only that address. Failures from all
// addresses together make an account-wide delay that grows with them (from a quarter of a second,
// doubling up to maxDelayMs, draining as the per-address failures do): every answer to an address
// that has not logged in to the account before, right or wrong, is held back that long, and that
// address tries again only after its answer. So the right password from a new computer gets in
// after at most maxDelayMs, while each guess costs a stranger that delay; an address that logged
// in before is answered at once.
class LoginGuard {
public:
    struct Policy {
        Throttle::Policy perAddress;
        int maxDelayMs = 4000;
    };
    explicit LoginGuard(Policy policy) : m_policy(policy), m_pairs(policy.perAddress) {}

    // Seconds before this address may try the account again (0: now): its own delay or lock-out
    // (*locked), or its previous try still being answered.
    qint64 wait(const QString &account, const QString &peer, qint64 nowMs, bool *locked) const;
    // A try that is checked now: how long its answer is held back (ms). Until then the address's
    // next try waits.
    qint64 begin(const QString &account, const QString &peer, qint64 nowMs);
    void failed(const QString &account, const QString &peer, qint64 nowMs);
    void succeeded(const QString &account, const QString &peer, qint64 nowMs);
    // The account-wide delay now (ms).
    qint64 delayMs(const QString &account, qint64 nowMs) const;

private:
    struct Account {
        double level = 0;                 // failures from all addresses, drained, at `last`
        qint64 last = 0;                  // ms of the last failure
        QHash<QString, qint64> answering; // address → when the answer of its try goes out (ms)
    };
    double drained(const Account &a, qint64 nowMs) const;
    void forgetOld(qint64 nowMs);

    Policy m_policy;
    Throttle m_pairs;
    mutable QMutex m_lock;
    QHash<QString, Account> m_accounts;
    QHash<QString, QHash<QString, qint64>> m_known;    // by account: addresses that logged in → when (ms)
    qint64 m_lastSweep = 0;
};

} // namespace tavrin::cloud

#pragma once
// Throttling of guesses (logins, mailed codes), kept in memory per key: an account or a peer
// address. Failures fill a leaky bucket that drains lockoutTries failures per lockoutSeconds (so
// the odd typo never adds up). Up to freeTries failures in the bucket cost nothing; above that each
// failure makes the key wait before its next try, doubling from one second up to maxDelaySeconds;
// at lockoutTries the key is locked out for lockoutSeconds.
#include <QHash>
#include <QMutex>
#include <QString>

namespace tavrin::cloud {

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

} // namespace tavrin::cloud

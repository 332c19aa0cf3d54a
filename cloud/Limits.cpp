#include "Limits.h"

#include "Sqlite.h"

#include <malloc.h>
#include <sys/resource.h>

namespace tavrin::cloud {

namespace {
struct LimitField {
    const char *name;
    int CloudLimits::*field;
    int min;
    int max;
};

const LimitField kFields[] = {
    {"workers", &CloudLimits::workers, 2, 1024},
    {"shop-share-percent", &CloudLimits::shopSharePercent, 1, 100},
    {"idle-shop-workers", &CloudLimits::idleShopWorkers, 0, 1024},
    {"worker-ceiling", &CloudLimits::workerCeiling, 2, 4096},
    {"request-seconds", &CloudLimits::requestSeconds, 1, 3600},
    {"head-seconds", &CloudLimits::headSeconds, 1, 3600},
    {"idle-seconds", &CloudLimits::idleSeconds, 1, 3600},
    {"session-idle-seconds", &CloudLimits::sessionIdleSeconds, 1, 86400},
    {"connections-per-peer", &CloudLimits::connectionsPerPeer, 1, 100000},
    {"pending-connections", &CloudLimits::pendingConnections, 1, 1000000},
    {"open-body-kb", &CloudLimits::openBodyKb, 1, 64 * 1024},
    {"send-stall-seconds", &CloudLimits::sendStallSeconds, 1, 3600},
    {"send-kb-per-second", &CloudLimits::sendKbPerSecond, 1, 1024 * 1024},
    {"sql-seconds", &CloudLimits::sqlSeconds, 1, 86400},
    {"lock-wait-seconds", &CloudLimits::lockWaitSeconds, 0, 3600},
    {"result-mb", &CloudLimits::resultMb, 1, 4096},
    {"statements-per-read", &CloudLimits::statementsPerRead, 1, 100000},
    {"memory-mb", &CloudLimits::memoryMb, 256, 1024 * 1024},
    {"reply-memory-mb", &CloudLimits::replyMemoryMb, 1, 65536},
    {"shop-reply-mb", &CloudLimits::shopReplyMb, 1, 65536},
    {"work-idle-minutes", &CloudLimits::workIdleMinutes, 1, 24 * 60},
    {"sql-memory-mb", &CloudLimits::sqlMemoryMb, 16, 1024 * 1024},
    {"sessions-per-user", &CloudLimits::sessionsPerUser, 1, 100000},
    {"sessions-per-shop", &CloudLimits::sessionsPerShop, 1, 1000000},
    {"cache-mb", &CloudLimits::cacheMb, 8, 65536},
    {"temp-mb", &CloudLimits::tempMb, 1, 1024 * 1024},
    {"disk-reserve-mb", &CloudLimits::diskReserveMb, 0, 1024 * 1024},
    {"shop-mb", &CloudLimits::shopMb, 1, 64 * 1024 * 1024},
    {"disk-mb", &CloudLimits::diskMb, 0, 64 * 1024 * 1024},
    {"account-free-tries", &CloudLimits::accountFreeTries, 0, 1000},
    {"account-lockout-tries", &CloudLimits::accountLockoutTries, 1, 100000},
    {"account-delay-ms", &CloudLimits::accountDelayMs, 0, 60000},
    {"peer-free-tries", &CloudLimits::peerFreeTries, 0, 100000},
    {"peer-lockout-tries", &CloudLimits::peerLockoutTries, 1, 1000000},
    {"lockout-minutes", &CloudLimits::lockoutMinutes, 1, 7 * 24 * 60},
    {"code-tries", &CloudLimits::codeTries, 1, 100},
    {"reset-mails-per-hour", &CloudLimits::resetMailsPerHour, 1, 1000},
    {"backups-per-shop", &CloudLimits::backupsPerShop, 1, 100000},
    {"signups-per-address-hour", &CloudLimits::signupsPerAddressHour, 0, 100000},
    {"signups-per-range-hour", &CloudLimits::signupsPerRangeHour, 0, 100000},
    {"signups-per-wide-range-hour", &CloudLimits::signupsPerWideRangeHour, 0, 100000},
    {"signups-per-hour", &CloudLimits::signupsPerHour, 0, 1000000},
};
} // namespace

HttpLimits CloudLimits::http() const
{
    HttpLimits h;
    h.workers = workers;
    h.sharePercent = shopSharePercent;
    h.idleKeyWorkers = idleShopWorkers;
    h.workerCeiling = workerCeiling;
    h.requestDeadlineMs = requestSeconds * 1000;
    h.headDeadlineMs = headSeconds * 1000;
    h.idleMs = idleSeconds * 1000;
    h.keyIdleMs = sessionIdleSeconds * 1000;
    h.maxPerPeer = connectionsPerPeer;
    h.maxPending = pendingConnections;
    h.openBodyBytes = size_t(openBodyKb) * 1024;
    h.writeStallMs = sendStallSeconds * 1000;
    h.sendBytesPerSecond = size_t(sendKbPerSecond) * 1024;
    h.replyMemoryBytes = size_t(replyMemoryMb) * 1024 * 1024;
    h.keyReplyBytes = size_t(shopReplyMb) * 1024 * 1024;
    h.replyWaitMs = sqlSeconds * 1000;   // a call waits its turn for reply memory within the SQL limit
    h.requestMemoryBytes = size_t(std::max<qint64>(requestMemoryBytes(), 1));
    h.decodeFactor = kDecodeFactor;
    h.replies = h.makeReplyBudget();
    h.memory = std::make_shared<MemoryBudget>(h.requestMemoryBytes);
    return h;
}

LoginGuard::Policy CloudLimits::accountGuard() const
{
    return {{accountFreeTries, accountLockoutTries, 60, lockoutMinutes * 60}, accountDelayMs};
}

Throttle::Policy CloudLimits::peerThrottle() const
{
    return {peerFreeTries, peerLockoutTries, 60, lockoutMinutes * 60};
}

qint64 CloudLimits::requestMemoryBytes() const
{
    return (qint64(memoryMb) - sqlMemoryMb - replyMemoryMb - kProgramMb) << 20;
}

bool CloudLimits::check(QString *error) const
{
    constexpr int kLeast = 8;
    if (requestMemoryBytes() >= (qint64(kLeast) << 20))
        return true;
    if (error)
        *error = QStringLiteral("memory-mb %1 leaves too little for requests: it holds sql-memory-mb (%2), reply-memory-mb "
                                "(%3), %4 MB for the program itself and at least %5 MB for requests; raise memory-mb to "
                                "%6 or lower the others")
                     .arg(memoryMb)
                     .arg(sqlMemoryMb)
                     .arg(replyMemoryMb)
                     .arg(kProgramMb)
                     .arg(kLeast)
                     .arg(sqlMemoryMb + replyMemoryMb + kProgramMb + kLeast);
    return false;
}

void CloudLimits::applyToProcess() const
{
    // Past it an allocation of SQLite fails: the statement that asks answers "out of memory".
    setSqliteMemoryLimit(qint64(sqlMemoryMb) * 1024 * 1024);
    // Blocks of 32 MB and more (large request bodies, SQL texts, replies) go back to the system
    // when freed, a heap keeps at most 32 MB free at its end, and all threads share at most four
    // heaps: the process's memory follows what the budgets hold, beside about 128 MB kept for
    // reuse, rather than the largest moment of each thread's heap. Smaller blocks stay for the
    // next call: a report's sort and its reply take blocks of 1-32 MB, and memory fresh from the
    // system costs a fault per 4 KB at its first touch, again at every call (with a threshold of
    // 256 KB and a trim of 1 MB, a 10-year stock summary took about 4,000 more faults a call, up
    // to a quarter of its time on a busy machine).
    mallopt(M_ARENA_MAX, 4);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
}

long CloudLimits::raiseDescriptorLimit()
{
    rlimit rl {};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0)
        return -1;
    if (rl.rlim_cur < rl.rlim_max) {
        rlimit raised = rl;
        raised.rlim_cur = rl.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            rl = raised;
    }
    return rl.rlim_cur == RLIM_INFINITY ? -1 : long(rl.rlim_cur);
}

bool CloudLimits::set(const QString &name, const QString &value, QString *error)
{
    for (const LimitField &f : kFields) {
        if (name != QLatin1String(f.name))
            continue;
        bool ok = false;
        const int v = value.trimmed().toInt(&ok);
        if (!ok || v < f.min || v > f.max) {
            if (error)
                *error = QStringLiteral("%1 must be a whole number from %2 to %3").arg(name).arg(f.min).arg(f.max);
            return false;
        }
        this->*f.field = v;
        return true;
    }
    if (error)
        *error = QStringLiteral("no limit named %1").arg(name);
    return false;
}

QStringList CloudLimits::names()
{
    const CloudLimits defaults;
    QStringList out;
    for (const LimitField &f : kFields)
        out << QStringLiteral("%1 (%2)").arg(QLatin1String(f.name)).arg(defaults.*f.field);
    return out;
}

} // namespace tavrin::cloud

/*
 * Keeps a server connection's address under one mutex and its time-outs in atomics, so threads can
 * read and change them while calls run. LongCallScope counts live scopes per thread, and a thread
 * holding one reads with the larger of the long and ordinary read time-outs.
 */
#include "server/SqlConnection.h"

namespace tavrin {

namespace {
// Per-thread count, so a scope on one thread never lengthens reads on another; nested scopes keep
// it above zero until the outermost one ends.
thread_local int t_longCalls = 0;
}

SqlConnection::SqlConnection(const QString &name, const QString &host, const QString &port, int connectTimeoutMs)
    : m_name(name), m_host(host), m_port(port), m_connectMs(connectTimeoutMs)
{
}

void SqlConnection::setHostPort(const QString &host, const QString &port)
{
    QMutexLocker l(&m_addrLock);
    m_host = host;
    m_port = port;
}

QString SqlConnection::hostName() const
{
    QMutexLocker l(&m_addrLock);
    return m_host;
}

QString SqlConnection::port() const
{
    QMutexLocker l(&m_addrLock);
    return m_port;
}

void SqlConnection::setSourceAddress(const QString &address)
{
    QMutexLocker l(&m_addrLock);
    m_source = address;
}

QString SqlConnection::sourceAddress() const
{
    QMutexLocker l(&m_addrLock);
    return m_source;
}

void SqlConnection::address(QString *host, QString *port) const
{
    QMutexLocker l(&m_addrLock);
    if (host)
        *host = m_host;
    if (port)
        *port = m_port;
}

void SqlConnection::setTimeouts(int connectMs, int readMs, int longReadMs)
{
    m_connectMs.store(connectMs);
    m_readMs.store(readMs);
    // A negative long time-out keeps the current one, so callers may change connect and read
    // alone.
    if (longReadMs >= 0)
        m_longReadMs.store(longReadMs);
}

int SqlConnection::effectiveReadTimeoutMs() const
{
    // Example: with a long time-out of 1800000 and a read of 15000, a call inside a scope gets
    // 1800000; max keeps a long call from ever waiting less than an ordinary one.
    return LongCallScope::active() ? std::max(m_longReadMs.load(), m_readMs.load()) : m_readMs.load();
}

LongCallScope::LongCallScope() { ++t_longCalls; }
LongCallScope::~LongCallScope() { --t_longCalls; }
bool LongCallScope::active() { return t_longCalls > 0; }

} // namespace tavrin

#pragma once
// One server connection of the data module: the server's address, the time-outs and the lock that
// lets one call at a time use it. The transport opens one HTTP connection per call, so "connected"
// only lasts while a call holds the connection.
#include <QMutex>
#include <QString>
#include <atomic>

namespace tavrin {

class SqlConnection {
public:
    SqlConnection(const QString &name, const QString &host, const QString &port, int connectTimeoutMs);
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    const QString &name() const { return m_name; }

    // Closes the connection, then sets host and port.
    void setHostPort(const QString &host, const QString &port);
    QString hostName() const;
    QString port() const;
    void address(QString *host, QString *port) const;   // both under one lock

    // Time-outs in milliseconds: connect, an ordinary read, and the read of a long call
    // (backup, compaction, carry-over, imports: see LongCallScope).
    void setTimeouts(int connectMs, int readMs, int longReadMs = -1);
    int connectTimeoutMs() const { return m_connectMs.load(); }
    int readTimeoutMs() const { return m_readMs.load(); }
    int longReadTimeoutMs() const { return m_longReadMs.load(); }
    // The read time-out that applies to a call made now on this thread.
    int effectiveReadTimeoutMs() const;

    // One call at a time: a caller holds this from setting the address until the clean-up.
    QMutex &callLock() { return m_callLock; }
    bool connected() const { return m_connected.load(); }
    void setConnected(bool on) { m_connected.store(on); }
    void close() { m_connected.store(false); }

private:
    QString m_name;
    mutable QMutex m_addrLock;
    QString m_host;
    QString m_port;
    std::atomic<int> m_connectMs;
    std::atomic<int> m_readMs{60000};
    std::atomic<int> m_longReadMs{30 * 60000};
    std::atomic<bool> m_connected{false};
    QMutex m_callLock;
};

// While one exists on a thread, calls made on that thread use the long read time-out
// (backup, compaction, carry-over, imports run for minutes).
class LongCallScope {
public:
    LongCallScope();
    ~LongCallScope();
    LongCallScope(const LongCallScope &) = delete;
    LongCallScope &operator=(const LongCallScope &) = delete;
    static bool active();
};

// Holds a connection for one call: locks it, marks it connected, and on leaving (also by an
// exception) marks it closed and unlocks it.
class ConnectionCall {
public:
    explicit ConnectionCall(SqlConnection &c) : m_c(c)
    {
        m_c.callLock().lock();
        m_c.setConnected(true);
    }
    ~ConnectionCall()
    {
        m_c.close();
        m_c.callLock().unlock();
    }
    ConnectionCall(const ConnectionCall &) = delete;
    ConnectionCall &operator=(const ConnectionCall &) = delete;
    SqlConnection &connection() { return m_c; }

private:
    SqlConnection &m_c;
};

} // namespace tavrin

#pragma once
// One server connection of the data module: the server's address and the time-outs. The transport
// keeps one HTTP connection per server and thread, so calls on several threads run side by side:
// the lock covers reading and setting the address, never a whole call, and a background notice
// never holds up a search. "Connected" means that a call is under way.
#include <QMutex>
#include <QString>
#include <atomic>

namespace tavrin {

class SqlConnection {
public:
    static constexpr int kReadMs = 15000;

    SqlConnection(const QString &name, const QString &host, const QString &port, int connectTimeoutMs);
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    const QString &name() const { return m_name; }

    // Sets host and port for the calls that start from now on.
    void setHostPort(const QString &host, const QString &port);
    QString hostName() const;
    QString port() const;
    void address(QString *host, QString *port) const;   // both under one lock
    // The local IPv4 address the calls connect from (empty: the system's choice).
    void setSourceAddress(const QString &address);
    QString sourceAddress() const;

    // Time-outs in milliseconds: connect, an ordinary read, and the read of a long call
    // (backup, compaction, carry-over, imports: see LongCallScope). An ordinary read is one the user
    // waits for (a search, an open, a save): a server that takes it and stays silent ends it after
    // kReadMs with the reason that it did not answer.
    void setTimeouts(int connectMs, int readMs, int longReadMs = -1);
    int connectTimeoutMs() const { return m_connectMs.load(); }
    int readTimeoutMs() const { return m_readMs.load(); }
    int longReadTimeoutMs() const { return m_longReadMs.load(); }
    // The read time-out that applies to a call made now on this thread.
    int effectiveReadTimeoutMs() const;

    // Calls under way on this connection (any thread).
    void beginCall() { m_calls.fetch_add(1); }
    void endCall() { m_calls.fetch_sub(1); }
    bool connected() const { return m_calls.load() > 0; }

private:
    QString m_name;
    mutable QMutex m_addrLock;
    QString m_host;
    QString m_port;
    QString m_source;
    std::atomic<int> m_connectMs;
    std::atomic<int> m_readMs{kReadMs};
    std::atomic<int> m_longReadMs{30 * 60000};
    std::atomic<int> m_calls{0};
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

// One call on a connection: counted as under way from here until leaving (also by an exception).
class ConnectionCall {
public:
    explicit ConnectionCall(SqlConnection &c) : m_c(c) { m_c.beginCall(); }
    ~ConnectionCall() { m_c.endCall(); }
    ConnectionCall(const ConnectionCall &) = delete;
    ConnectionCall &operator=(const ConnectionCall &) = delete;
    SqlConnection &connection() { return m_c; }

private:
    SqlConnection &m_c;
};

} // namespace tavrin

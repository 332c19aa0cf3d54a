#pragma once
// Thin helpers over the SQLite C interface for the cloud servers: an owning connection, prepared
// statements with bound values, the connection set-up (WAL, lock wait, time limit, local-time date
// functions, double-quoted texts), the allow-list authorizer of client connections and the wire's
// result sets.
#include "ChineseTexts.h"
#include "Wire.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrin::cloud {

class SqlError : public std::runtime_error {
public:
    explicit SqlError(const QString &message, int code = 0, const QString &file = QString())
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code), m_file(file) {}
    const QString &message() const { return m_message; }
    int code() const { return m_code; }          // SQLite's extended result code, 0 when not from SQLite
    bool corrupt() const;                        // the file is damaged (or not a database)
    // A file that could not be opened, with the cause ("<path>：<cause>"), for the operator's texts
    // (start failures, the server's log); the message, which a client may be shown, names no path.
    const QString &file() const { return m_file; }

private:
    QString m_message;
    int m_code;
    QString m_file;
};

enum class DbRole {
    Client,   // runs the client's SQL: allow-list authorizer, defensive mode
    Admin     // server-side work (schema, compaction, backup, control data): no authorizer
};

// Names (lower case) of the tables, views, indexes and triggers that the data set ships: the
// client's SQL may change their rows but not create, alter or drop them, nor put indexes or
// triggers on them.
using ShippedSchema = std::unordered_set<std::string>;

// Limits of a client connection's statements (sqlite3_limit): the largest text or blob, the longest
// SQL text and the most instructions of one statement.
constexpr int kClientMaxValueBytes = 32 * 1024 * 1024;
constexpr int kClientMaxSqlBytes = 16 * 1024 * 1024;
constexpr int kClientMaxVdbeOps = 250000;

// SQLite's memory in the whole process. SQLite's own accounting of it (needed for its heap limits)
// takes one process-wide lock on every allocation and free, so that the calls of all shops queue
// on it: installSqliteMemory() puts an allocator in its place that counts with an atomic and fails
// an allocation past setSqliteMemoryLimit(), as SQLite's hard heap limit does. It must run before
// SQLite's first use in the process; false when it came too late (SQLite's own limit is then used).
bool installSqliteMemory();
void setSqliteMemoryLimit(qint64 bytes);   // 0: none
qint64 sqliteMemoryLimit();
// Each thread counts a little ahead (at most 16 KB): what SQLite holds, at most that a thread above.
qint64 sqliteMemoryUsed();
// What the large blocks of one call's SQL (the values it makes, its sort lists: blocks of 64 KB or
// more) may hold at once; an allocation past it fails, and the statement stops as one needing more
// memory than the server allows. 0: none. By default four of the largest values.
void setSqlCallMemoryLimit(qint64 bytes);
qint64 sqlCallMemoryLimit();

// SQLite's memory by shop (the ledger's SQL memory): every block is charged to the account of the
// thread that allocated it (a shop's while SqlMemoryShop names it, else 0: the server's own work)
// and given back to it by whichever thread frees it. Past the ledger's tight mark an allocation of
// a shop holding more than an equal part of the limit among the shops holding much (a 64th of it)
// is refused: that shop's statement stops, never one of a shop within its part. The server's own
// work is refused only at the limit itself.
int sqlMemoryAccount(const QString &shop);   // the shop's account for the process; "" → 0
qint64 sqliteMemoryUsed(int account);
int sqliteMemoryHolders();                   // shops holding any
int currentSqlMemoryAccount();
// True (once) when this thread's last refused allocation was refused for its shop's part.
// Why the calling thread's last SQLite allocation was refused, in words for the client: its shop
// held more than its part while memory was tight, the call needed more than one call may hold
// alone, or the memory (a heavy turn) was busy with other calls; forgotten once told.
QString sqliteMemoryRefusal();
// How long a call waits for a heavy turn (0: the ledger's wait); the calls waiting for one and the
// calls holding one now.
void setSqlHeavyWaitMs(qint64 ms);
// How long a call holds a heavy turn while a call of a shop holding fewer waits, before it gives it
// back and waits for one again (below 0: the default slice).
void setSqlHeavySliceMs(qint64 ms);
int sqlHeavyWaiting();
int sqlHeavyHolding();

class SqlMemoryShop {
public:
    explicit SqlMemoryShop(int account);
    ~SqlMemoryShop();
    SqlMemoryShop(const SqlMemoryShop &) = delete;
    SqlMemoryShop &operator=(const SqlMemoryShop &) = delete;

private:
    int m_previous;
};

// The client's SQL may call these functions only (SQLite's core scalar, math, aggregate and date
// functions; lower case). Public for the tests.
bool clientFunctionAllowed(const char *name);

class Db {
public:
    // Opens an existing file (create = false) or creates it. Throws SqlError.
    static std::unique_ptr<Db> open(const QString &path, DbRole role, bool create = false);
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    sqlite3 *handle() const { return m_db; }
    QString lastError() const;

    // Runs every statement of the text, with no parameters. Throws SqlError.
    void execScript(const QString &sql);
    // One statement with positional parameters; returns the changed row count. Throws SqlError.
    int exec(const QString &sql, const QVariantList &binds = {});
    // First row of one statement with parameters (empty list when there is none). Throws SqlError.
    QVariantList row(const QString &sql, const QVariantList &binds = {});
    QList<QVariantList> rows(const QString &sql, const QVariantList &binds = {});

    void begin();       // BEGIN IMMEDIATE: the write lock is taken at once, waiting behind others
    void commit();
    void rollback();    // never throws
    // Connections of one data set share a gate that their writers pass, one at a time, before
    // taking SQLite's write lock: a waiting writer then goes in as soon as the one before it is
    // done, where SQLite's busy wait polls with sleeps and lets later writers overtake it for
    // seconds when many write at once. Waits at most the lock wait (setLockWait).
    void setWriteGate(std::shared_ptr<std::timed_mutex> gate) { m_gate = std::move(gate); }
    bool idle() const;  // outside any transaction, no statement pending
    // The bytes of the data set's write-ahead log on disk.
    qint64 logBytes() const;
    // Checkpoints the log whole and truncates it to nothing, waiting at most waitMs for the write
    // gate, writers and readers that still use it; whether it was emptied. Outside a transaction.
    bool truncateLog(qint64 waitMs);
    // Statements still running after this many milliseconds from now are interrupted (0: never),
    // wherever SQLite is (a watchdog interrupts the connection at the deadline; a steady clock).
    void setTimeLimit(qint64 ms);
    // The data set's shipped objects, which this (client) connection must not change (null: none).
    void setShippedSchema(std::shared_ptr<const ShippedSchema> names) { m_shipped = std::move(names); }
    // The session of the call the connection runs, as callsession() gives it to the data set's
    // triggers (empty: none).
    void setCallSession(const QByteArray &session) { m_callSession = session; }
    // The text the client's SQL gave writeanswer() since the last take (none: it was not called).
    std::optional<QString> takeWriteAnswer() { return std::exchange(m_writeAnswer, std::nullopt); }
    // Statements stop as soon as the flag is set (the client has gone); null: never.
    void setCancel(const std::atomic<bool> *flag) { m_cancel = flag; }
    // How long a writer waits for the write lock before it gives up with "busy" (at most until the
    // time limit).
    void setLockWait(qint64 ms) { m_lockWait = ms; }
    // The most memory the connection's page cache may hold (PRAGMA cache_size, set when it changes).
    void setCacheBytes(qint64 bytes);
    // PRAGMA schema_version, through a statement the connection keeps. Throws SqlError.
    qint64 schemaVersion();
    // Client statements kept prepared for their next run on this connection (a window asks the
    // same text again and again): takeKept gives the one kept for the text (null: none), keep
    // takes a statement of one whole text back, reset, in place of finalizing it. Only read-only
    // statements of the client (not Trusted) are kept, a few per connection; one is given only
    // while the schema version last read is the one it was kept under.
    sqlite3_stmt *takeKept(const QByteArray &sql);
    bool hasKept(const QByteArray &sql) const;
    // BEGIN (deferred) through a statement the connection keeps: the reads up to the end of the
    // transaction (rollback(), as a lease ends) see one snapshot and take one read lock. Only for
    // reads that cannot write. Never throws; when it fails, each statement reads on its own.
    void beginRead();
    void keep(const QByteArray &sql, sqlite3_stmt *st);
    // Connections open in this process (a share of a memory budget is taken per connection).
    static int openCount() { return s_open.load(); }

    // Within this scope the server's own statements (transactions, the work tables' TEMP
    // shadows) pass the authorizer of a client connection.
    class Trusted {
    public:
        explicit Trusted(Db &db) : m_db(db), m_was(db.m_trusted) { db.m_trusted = true; }
        ~Trusted() { m_db.m_trusted = m_was; }

    private:
        Db &m_db;
        bool m_was;
    };

    // After each statement of the client's SQL: a TEMP trigger it made (which the authorizer cannot
    // tell from one in the data set) is dropped again and the statement refused (SqlError).
    void refuseTempObjects();

    // Throws the SqlError of the connection's last failure, in words a user understands for an
    // interrupted or busy call.
    [[noreturn]] void fail(const QString &context = QString()) const;
    // The text of an error of this connection: why an interrupted call stopped, a clear "busy".
    QString describe(const SqlError &e) const;

private:
    explicit Db(sqlite3 *db) : m_db(db) { s_open.fetch_add(1); }
    static int progress(void *self);
    static int busy(void *self, int count);
    static int authorize(void *self, int action, const char *a1, const char *a2, const char *a3, const char *a4);
    void leaveGate();
    bool shipped(const char *name) const;
    sqlite3 *m_db = nullptr;
    qint64 m_deadline = 0;   // ms of the steady clock, 0: none
    qint64 m_limitMs = 0;
    qint64 m_lockWait = 10000;
    qint64 m_busySince = 0;
    const std::atomic<bool> *m_cancel = nullptr;
    bool m_trusted = false;
    QByteArray m_callSession;
    std::optional<QString> m_writeAnswer;
    bool m_triggerMade = false;   // the client's SQL made a trigger since refuseTempObjects()
    std::shared_ptr<std::timed_mutex> m_gate;
    bool m_inGate = false;
    std::shared_ptr<const ShippedSchema> m_shipped;
    qint64 m_cacheBytes = 0;
    sqlite3_stmt *m_schemaVersion = nullptr;
    sqlite3_stmt *m_beginRead = nullptr;
    struct Kept {
        QByteArray sql;
        sqlite3_stmt *st;
        qint64 version;   // the schema version the connection last read when it was kept
    };
    std::vector<Kept> m_kept;   // least recently used first
    qint64 m_knownVersion = -1; // the schema version last read (schemaVersion())
    static inline std::atomic<int> s_open{0};
};

class Stmt {
public:
    Stmt(Db &db, const QString &sql, const QVariantList &binds = {});
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    bool step();                    // true while a row is there; throws SqlError
    int columnCount() const;
    sqlite3_stmt *handle() const { return m_stmt; }
    QVariant value(int col) const;  // NULL → null QVariant, INTEGER → qint64, REAL → double, TEXT → QString, BLOB → QByteArray

private:
    Db &m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Default cap of one result set's encoded size.
constexpr qint64 kDefaultMaxResultBytes = 64LL * 1024 * 1024;
// Steps a prepared statement to its end and writes its rows as the wire's result set
// {"columns":[{"name":..,"type":..}],"rows":[[...]]}: columns named as the select names them, typed
// from the declared type or else the first non-null value; cells as null, integer, a real's text
// (realText), text, or bytes. A writer with a chain (WireWriter::setChain) takes the rows as a
// chain of chunks, never copied together. Throws SqlError, also when the encoded rows pass maxBytes
// or the server's budget of replies in flight (CallContext) has no room for them in time.
void writeResultSet(sqlite3_stmt *stmt, WireWriter &out, qint64 maxBytes = kDefaultMaxResultBytes);
// The result set of no statement: no columns, no rows.
void writeEmptyResultSet(WireWriter &out);
// Text of a REAL as the client sees it: 15 significant digits.
QString realText(double v);

} // namespace tavrin::cloud

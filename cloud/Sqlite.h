#pragma once
// Thin helpers over the SQLite C interface for the cloud servers: an owning connection, prepared
// statements with bound values, the connection set-up (WAL, busy time-out, local-time date
// functions, double-quoted texts), the authorizer of client connections and the wire's result sets.
#include "Wire.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrin::cloud {

class SqlError : public std::runtime_error {
public:
    explicit SqlError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

enum class DbRole {
    Client,   // runs the client's SQL: authorizer on, defensive mode
    Admin     // server-side work (schema, compaction, backup, control data): no authorizer
};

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
    // done, where SQLite's busy wait polls with sleeps of up to 100 ms and lets later writers
    // overtake it for seconds when many write at once. Waits at most as long as the busy time-out.
    void setWriteGate(std::shared_ptr<std::timed_mutex> gate) { m_gate = std::move(gate); }
    bool idle() const;  // outside any transaction, no statement pending
    // Statements still running after this many milliseconds from now are interrupted (0: never).
    void setTimeLimit(qint64 ms);

private:
    explicit Db(sqlite3 *db) : m_db(db) {}
    static int progress(void *self);
    void leaveGate();
    sqlite3 *m_db = nullptr;
    qint64 m_deadline = 0;   // ms since the epoch, 0: none
    std::shared_ptr<std::timed_mutex> m_gate;
    bool m_inGate = false;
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

// Steps a prepared statement to its end and writes its rows as the wire's result set
// {"columns":[{"name":..,"type":..}],"rows":[[...]]}: columns named as the select names them, typed
// from the declared type or else the first non-null value; cells as null, integer, a real's text
// (realText), text, or bytes. Throws SqlError (also when the reply would pass kMaxResultBytes).
void writeResultSet(sqlite3_stmt *stmt, WireWriter &out);
// The result set of no statement: no columns, no rows.
void writeEmptyResultSet(WireWriter &out);
constexpr qint64 kMaxResultBytes = 256LL * 1024 * 1024;
// Text of a REAL as the client sees it: 15 significant digits.
QString realText(double v);

} // namespace tavrin::cloud

#pragma once
// The data sets of one data server: one SQLite file per data set under <data>/datasets/, created
// from the schema, view and seed files embedded from cloud/dataset/, backed up, copied and compacted
// on server-side connections. Names are checked so that none reaches outside that folder.
//
// A data set is checked (PRAGMA quick_check) when this server first opens it; a damaged one is
// refused from then on and never written to. A sound one made by an earlier version is then brought
// up to the shipped structure (SchemaCatchUp.h).
//
// Work tables: every session sees its own rows of the R_… work tables and of the views over them,
// with the client's SQL unchanged. A call whose SQL names one of them runs on a connection pinned
// to its session, on which each work table and each view over them is shadowed by a TEMP copy
// (created when the session first needs them). The pinned connection, and with it the session's
// work rows, goes when the session ends (a new login presents it), its token expires or it idles;
// TEMP data never outlives its connection on disk. The shared tables themselves take no rows.
#include "Sqlite.h"
#include "TempDisk.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tavrin::cloud {

class DataSetStore;
struct PinnedDb;

// A connection borrowed from the store: one of a small pool per data set, which goes back clean
// (outside any transaction) when the lease ends, or the connection pinned to one session, which
// the lease holds for itself until it ends.
class DbLease {
public:
    // charge: the shop whose SQL memory the connection's work is charged to, while the lease lasts.
    DbLease(std::unique_ptr<Db> db, DataSetStore *store, QString key, std::unique_ptr<SqlMemoryShop> charge = {});
    explicit DbLease(std::shared_ptr<PinnedDb> pinned, std::unique_ptr<SqlMemoryShop> charge = {});
    DbLease(DbLease &&) noexcept;
    DbLease &operator=(DbLease &&) = delete;
    ~DbLease();
    Db *operator->() const { return m_raw; }
    Db &operator*() const { return *m_raw; }
    bool pinned() const { return bool(m_pinned); }

private:
    std::unique_ptr<SqlMemoryShop> m_charge;   // first: ends last, after the connection is given back
    std::unique_ptr<Db> m_db;
    DataSetStore *m_store = nullptr;
    QString m_key;
    std::shared_ptr<PinnedDb> m_pinned;
    Db *m_raw = nullptr;
};

struct NewDataSet {
    QString name;
    QString superUser;
    QString passwordHex;
    QString shopName;
    QString shopAddress;
    QString mail;
};

class DataSetStore {
public:
    bool open(const QString &dataDir, QString *error = nullptr);

    // Letters and digits of any script, "-", "_", "(" and ")", at most 100 characters, not starting
    // with a dot: so "店(20261231235959-结转备份)" passes and "../x" does not.
    static bool validName(const QString &name, QString *why = nullptr);

    QString path(const QString &name) const;   // empty for an invalid name
    bool exists(const QString &name) const;

    // Creates a data set: schema, views and seed files in file-name order, then the super user
    // and company row. Refuses an existing name; a half-built file never appears under the name.
    bool create(const NewDataSet &ds, QString *error = nullptr);
    // Copies a live data set (online backup) to a new name; replaces an existing copy only when told.
    bool copy(const QString &from, const QString &to, bool replace, QString *error = nullptr);
    // Compacts a data set. Its temporary copy goes to <data>/tmp, charged to the shop like other
    // temporary disk (up to the live pages' size beyond temp-mb); refused with the reason when the
    // disk's reserve leaves no room for the copy of its live pages and the log it is written back
    // through (a compaction that gives back more than that may take from the reserve).
    bool vacuum(const QString &name, QString *error = nullptr);

    // Limits of the client's connections (time limit, lock wait) and of the work sessions.
    struct Limits {
        qint64 sqlTimeLimitMs = 60000;
        qint64 lockWaitMs = 10000;
        qint64 workIdleMs = 30 * 60 * 1000;
        int sessionsPerUser = 8;      // work sessions of one user of a data set
        int sessionsPerShop = 64;     // work sessions of one shop (its data set and backups)
        qint64 cacheBytes = 256LL * 1024 * 1024;   // page caches of all connections together
        qint64 poolIdleMs = 5000;     // an idle pooled connection is closed after this long
        int connectionSlots = 0;      // sessions' and idle pooled connections together; 0: what descriptors allow
        qint64 tempBytes = 256LL << 20;          // temporary disk of one call, and of one shop (TempDisk.h)
        qint64 diskReserveBytes = 512LL << 20;   // free disk that temporary files and data-set growth leave
        qint64 shopBytes = 4096LL << 20;         // one shop's data set, its log and its backups together
        qint64 diskBytes = 0;                    // the disk the data folder may take; 0: the whole disk
    };
    // The page cache of one connection: an equal share of the budget among the open connections,
    // at least SQLite's default (2 MiB) and at most what a report over years of documents reads
    // again and again (64 MiB).
    static qint64 cacheShare(qint64 budgetBytes, int openConnections);
    void setLimits(const Limits &limits);
    const Limits &limits() const { return m_limits; }
    // The temporary disk of the client's SQL, in <data>/tmp (after open()); its free-space probe
    // is the one every disk bound reads.
    TempDisk &tempDisk() { return *m_tempDisk; }

    // The disk a shop takes: its data set, the data set's log and its backups (with their logs).
    qint64 shopUsage(const QString &shop);
    qint64 fileBytes(const QString &name) const;   // a data set's file and its log
    // What grows a shop's data by growth bytes: a write's commit (growth: what it grew the data
    // set or its log by), a write that grew only the log, a backup. The reason in words for the
    // user when the shop's quota (shopBytes) or the disk's reserve refuses it, else "" (the bytes
    // are then taken from the free space). The data set's log counts in the quota; a write that
    // grew only the log passes it by logSlack(). Near the reserve small growth
    // (TempDisk::kSmallGrowth, a few rows) still passes, all shops together down to one floor, each
    // sooner the more it took there, and shops holding little further down (TempDisk.h): the shop
    // filling the disk is refused while the others' small writes go on.
    enum class Growth { Write, Log, Backup };
    QString growthRefusal(const QString &shop, qint64 growth, Growth kind = Growth::Write);
    // Room for a new shop's data set. At its sign-up (signUpRoom): only while the disk stays above
    // the floor of all shops' small growth, so sign-ups never take the room kept for shops' first
    // rows; kept for the data set's name while its ticket lasts (keepSignUpRoom). As the data set is
    // made (newDataSetRoom): the room its sign-up kept, else down to the first rows' floor. Null,
    // with the reason, when there is none; the room is held while the result lives.
    std::shared_ptr<void> signUpRoom(QString *refusal);
    struct SignUpRoom {
        std::shared_ptr<void> room;
        qint64 untilMs = 0;   // monotonicMs() at which its ticket ends
    };
    void keepSignUpRoom(const QString &name, std::shared_ptr<void> room, qint64 seconds);
    std::shared_ptr<void> newDataSetRoom(const QString &name, QString *refusal);
    // Every sign-up's kept room goes, as a restart of the server lets it go.
    void forgetSignUpRooms();
    // The working room of a data set's log beyond the quota: what checkpoints give back.
    qint64 logSlack() const;
    // What a data set's pages hold, its freed pages not counted.
    static qint64 liveBytes(Db &db);
    qint64 newDataSetBytes();   // the size of a data set as create() makes it

    // A connection for the client's SQL (authorizer on, the time limit running, stopped when the
    // call's client goes) or for server-side work, from a small pool per data set. Idle pooled
    // connections are closed after the pool's idle time, and they count with the work sessions'
    // connections against what the process's descriptors allow: when those run short, idle
    // pooled connections go first. Throws SqlError, also for a damaged data set.
    DbLease connect(const QString &name, DbRole role);
    // True when the SQL names a work table or a view over them (checked against the data set's
    // schema as db sees it).
    bool usesWorkTables(const QString &name, Db &db, const QString &sql);
    // The connection pinned to a session, with the work tables shadowed; a second call of the same
    // session waits until the first is done. expiry: the session's end (seconds since the epoch).
    // A new session beyond the limits of its user or shop ends the oldest of them; when the
    // process's descriptors leave no room, the shop's oldest idle session ends, else SqlError.
    DbLease connectSession(const QString &name, const QString &session, const QString &user, qint64 expiry);
    void endSession(const QString &session);
    // SQL memory (the ledger's row): past its mark, idle pooled connections close (those of the
    // shops holding most first; a shop holding no more than an equal part of the mark keeps its
    // own), then the idle work sessions of the shop holding most SQL memory end, oldest first,
    // until memory is under the mark again or no idle session is left. Runs before each lease; the sessions it ends are
    // told why at their next call. The number of sessions ended.
    int makeSqlRoom();
    // Why the session was ended to make room for newer ones (the limits of its user or shop, or of
    // the process's descriptors, or SQL memory), in words for its user; empty when it was not.
    QString endedReason(const QString &session) const;
    // Ends the sessions idle longer than the limit, or expired (nowMs: monotonicMs()).
    void sweepSessions(qint64 nowMs);
    int sessionCount() const;
    // Closes the pooled connections idle longer than the pool's idle time (nowMs: monotonicMs()).
    void sweepPool(qint64 nowMs);
    int pooledCount() const;                     // idle connections in the pools

    // A data set found damaged: refused and never written from now on.
    void markDamaged(const QString &name);
    bool damaged(const QString &name) const;
    // Backups of a shop: copies named "<name>(…)" of its data set.
    int backupCount(const QString &name) const;
    // The shop a data set belongs to: the data set itself, or the one a backup "<name>(…)" was
    // made from.
    static QString shopOf(const QString &name);
    static bool isBackup(const QString &name) { return name.contains(QLatin1Char('(')); }
    // Names (lower case) of what the shipped scripts create; client connections may not change them.
    std::shared_ptr<const ShippedSchema> shippedSchema();
    int dataSetCount() const;   // data set files in the folder

    // The SQL files of the data set in the order they run (":/dataset/schema/...", views, seed).
    static QStringList scriptFiles();

private:
    friend class DbLease;
    struct WorkSchema;
    void giveBack(const QString &key, std::unique_ptr<Db> db);
    // Closes idle pooled connections, the longest idle first, until at most `keep` stay.
    void trimPool(int keep);
    // Closes idle pooled connections while SQLite's memory is above mark (makeSqlRoom()).
    void closePooledOver(qint64 mark);
    // Connections that work sessions and idle pools may keep open together.
    int connectionSlots() const;
    void ensureUsable(const QString &name, quint64 inode = 0);   // inode: of its file, 0: look it up
    QString referenceFile();   // a data set made from the shipped scripts, built once per process
    void prepare(Db &db, DbRole role) const;
    std::shared_ptr<std::timed_mutex> writeGate(const QString &name);
    std::shared_ptr<const WorkSchema> workSchema(const QString &name, Db &db);
    void dropPool(const QString &name);
    bool publish(const QString &tmp, const QString &target, bool replace, QString *error);
    // Writes the unpublished file tmp with write (which throws SqlError), then makes it owner-only,
    // durable and published at target; on failure tmp is removed and the reason goes to *error.
    bool writeAndPublish(const QString &tmp, const QString &target, bool replace,
                         const std::function<void()> &write, QString *error);
    QString m_dir;
    QMutex m_createLock;
    struct Pooled {
        std::unique_ptr<Db> db;
        qint64 since = 0;           // monotonicMs() it went idle
    };
    mutable QMutex m_poolLock;
    std::map<QString, std::vector<Pooled>> m_pool;                // idle connections by role and name, newest last
    int m_pooled = 0;                                             // in all of them
    qint64 m_lastPoolSweep = 0;
    std::map<QString, std::shared_ptr<std::timed_mutex>> m_writeGates;   // by data set (Db::setWriteGate)
    Limits m_limits;
    static TempDisk::Limits tempLimits(const Limits &l);
    std::unique_ptr<TempDisk> m_tempDisk;
    struct BackupBytes {
        qint64 bytes = 0;
        qint64 readMs = -1;          // monotonicMs() of the look at the folder
    };
    QMutex m_usageLock;
    QHash<QString, BackupBytes> m_backupBytes;                     // by shop, read again when old
    QHash<QString, SignUpRoom> m_signUpRooms;                      // by data set, under m_usageLock

    struct Health {
        quint64 inode = 0;
        bool damaged = false;
    };
    mutable QMutex m_healthLock;
    QHash<QString, Health> m_health;                               // data sets checked since start
    QHash<QString, std::shared_ptr<QMutex>> m_checking;

    QMutex m_workLock;
    QHash<QString, std::shared_ptr<const WorkSchema>> m_work;      // by data set
    mutable QMutex m_sessionLock;
    QHash<QString, std::shared_ptr<PinnedDb>> m_sessions;          // by session id
    struct Ended {
        QString why;
        qint64 until = 0;           // ms of the steady clock: the session's token has expired by then
    };
    QHash<QString, Ended> m_ended;                                 // sessions ended to make room, by id
};

} // namespace tavrin::cloud

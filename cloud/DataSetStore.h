#pragma once
// The data sets of one data server: one SQLite file per data set under <data>/datasets/, created
// from the schema, view and seed files embedded from cloud/dataset/, backed up, copied and compacted
// on server-side connections. Names are checked so that none reaches outside that folder.
#include "Sqlite.h"

#include <functional>
#include <map>
#include <QMutex>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace tavrin::cloud {

class DataSetStore;

// A connection borrowed from the store's pool; it goes back (clean, outside any transaction) when
// the lease ends.
class DbLease {
public:
    DbLease(std::unique_ptr<Db> db, DataSetStore *store, QString key)
        : m_db(std::move(db)), m_store(store), m_key(std::move(key)) {}
    DbLease(DbLease &&) = default;
    DbLease &operator=(DbLease &&) = delete;
    ~DbLease();
    Db *operator->() const { return m_db.get(); }
    Db &operator*() const { return *m_db; }

private:
    std::unique_ptr<Db> m_db;
    DataSetStore *m_store;
    QString m_key;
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
    bool vacuum(const QString &name, QString *error = nullptr);

    // A connection for the client's SQL (authorizer on) or for server-side work, from a small pool
    // per data set. Throws SqlError.
    DbLease connect(const QString &name, DbRole role);

    // The SQL files of the data set in the order they run (":/dataset/schema/...", views, seed).
    static QStringList scriptFiles();

private:
    friend class DbLease;
    void giveBack(const QString &key, std::unique_ptr<Db> db);
    void dropPool(const QString &name);
    bool publish(const QString &tmp, const QString &target, bool replace, QString *error);
    // Writes the unpublished file tmp with write (which throws SqlError), then makes it owner-only,
    // durable and published at target; on failure tmp is removed and the reason goes to *error.
    bool writeAndPublish(const QString &tmp, const QString &target, bool replace,
                         const std::function<void()> &write, QString *error);
    QString m_dir;
    QMutex m_createLock;
    QMutex m_poolLock;
    std::map<QString, std::vector<std::unique_ptr<Db>>> m_pool;   // idle connections by role and name
    std::map<QString, std::shared_ptr<std::timed_mutex>> m_writeGates;   // by data set (Db::setWriteGate)
};

} // namespace tavrin::cloud

#include "DataSetStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

static void initDataSetResources() { Q_INIT_RESOURCE(dataset); }

namespace tavrin::cloud {

namespace {
QString readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SqlError(QStringLiteral("cannot read %1").arg(path));
    return QString::fromUtf8(f.readAll());
}

// The unpublished file is written without journal or syncs; one fsync makes it durable before it
// appears under its name.
bool syncFile(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void removeDbFiles(const QString &file)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    QFile::remove(file + QStringLiteral("-journal"));
}
} // namespace

bool DataSetStore::open(const QString &dataDir, QString *error)
{
    initDataSetResources();
    m_dir = QDir(dataDir).filePath(QStringLiteral("datasets"));
    if (!QDir().mkpath(m_dir)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(m_dir);
        return false;
    }
    QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

bool DataSetStore::validName(const QString &name, QString *why)
{
    auto no = [why](const QString &w) {
        if (why)
            *why = w;
        return false;
    };
    if (name.isEmpty())
        return no(QStringLiteral("数据帐套名称为空"));
    if (name.size() > 100)
        return no(QStringLiteral("数据帐套名称过长"));
    if (name.startsWith(QLatin1Char('.')))
        return no(QStringLiteral("数据帐套名称不能以点开头"));
    for (const QChar c : name) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('(')
            || c == QLatin1Char(')'))
            continue;
        return no(QStringLiteral("数据帐套名称含有不允许的字符"));
    }
    return true;
}

QString DataSetStore::path(const QString &name) const
{
    if (!validName(name))
        return QString();
    return m_dir + QLatin1Char('/') + name + QStringLiteral(".db");
}

bool DataSetStore::exists(const QString &name) const
{
    const QString p = path(name);
    return !p.isEmpty() && QFileInfo(p).isFile();
}

QStringList DataSetStore::scriptFiles()
{
    initDataSetResources();
    QStringList out;
    for (const char *folder : {"schema", "views", "seed"}) {
        const QString dir = QStringLiteral(":/dataset/") + QLatin1String(folder);
        QStringList names = QDir(dir).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
        for (const QString &n : names)
            out << dir + QLatin1Char('/') + n;
    }
    return out;
}

namespace {
constexpr size_t kIdlePerDataSet = 8;
// A call of client SQL that runs longer than this is interrupted (the client gave up long before;
// carry-over and imports take minutes at most).
constexpr qint64 kClientTimeLimitMs = 15 * 60 * 1000;
QString poolKey(const QString &name, DbRole role) { return (role == DbRole::Client ? QStringLiteral("c:") : QStringLiteral("a:")) + name; }
} // namespace

DbLease::~DbLease()
{
    if (m_db && m_store)
        m_store->giveBack(m_key, std::move(m_db));
}

DbLease DataSetStore::connect(const QString &name, DbRole role)
{
    QString why;
    if (!validName(name, &why))
        throw SqlError(why);
    if (!exists(name))
        throw SqlError(QStringLiteral("数据帐套不存在：%1").arg(name));
    const QString key = poolKey(name, role);
    {
        QMutexLocker lock(&m_poolLock);
        auto it = m_pool.find(key);
        if (it != m_pool.end() && !it->second.empty()) {
            std::unique_ptr<Db> db = std::move(it->second.back());
            it->second.pop_back();
            db->setTimeLimit(role == DbRole::Client ? kClientTimeLimitMs : 0);
            return DbLease(std::move(db), this, key);
        }
    }
    auto db = Db::open(path(name), role);
    db->setTimeLimit(role == DbRole::Client ? kClientTimeLimitMs : 0);
    {
        QMutexLocker lock(&m_poolLock);
        auto &gate = m_writeGates[name];
        if (!gate)
            gate = std::make_shared<std::timed_mutex>();
        db->setWriteGate(gate);
    }
    return DbLease(std::move(db), this, key);
}

void DataSetStore::giveBack(const QString &key, std::unique_ptr<Db> db)
{
    db->rollback();
    if (!db->idle())
        return;   // still inside a statement or transaction: closed, not reused
    QMutexLocker lock(&m_poolLock);
    auto &idle = m_pool[key];
    if (idle.size() < kIdlePerDataSet)
        idle.push_back(std::move(db));
}

void DataSetStore::dropPool(const QString &name)
{
    QMutexLocker lock(&m_poolLock);
    m_pool.erase(poolKey(name, DbRole::Client));
    m_pool.erase(poolKey(name, DbRole::Admin));
}

bool DataSetStore::publish(const QString &tmp, const QString &target, bool replace, QString *error)
{
    const QByteArray from = QFile::encodeName(tmp);
    const QByteArray to = QFile::encodeName(target);
    if (replace) {
        dropPool(QFileInfo(target).completeBaseName());
        QFile::remove(target + QStringLiteral("-wal"));
        QFile::remove(target + QStringLiteral("-shm"));
        if (::rename(from.constData(), to.constData()) == 0)
            return true;
    } else if (::link(from.constData(), to.constData()) == 0) {   // fails when the target exists
        ::unlink(from.constData());
        return true;
    }
    if (error)
        *error = errno == EEXIST ? QStringLiteral("数据帐套已存在") : QString::fromLocal8Bit(std::strerror(errno));
    removeDbFiles(tmp);
    return false;
}

bool DataSetStore::create(const NewDataSet &ds, QString *error)
{
    QString why;
    if (!validName(ds.name, &why)) {
        if (error)
            *error = why;
        return false;
    }
    QMutexLocker lock(&m_createLock);
    if (exists(ds.name)) {
        if (error)
            *error = QStringLiteral("数据帐套已存在：%1").arg(ds.name);
        return false;
    }
    const QString tmp = path(ds.name) + QStringLiteral(".creating");
    return writeAndPublish(tmp, path(ds.name), false, [&] {
        auto db = Db::open(tmp, DbRole::Admin, true);
        db->execScript(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"));
        db->begin();
        for (const QString &file : scriptFiles()) {
            try {
                db->execScript(readResource(file));
            } catch (const SqlError &e) {
                throw SqlError(QStringLiteral("%1: %2").arg(QFileInfo(file).fileName(), e.message()));
            }
        }
        db->exec(QStringLiteral("INSERT INTO cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin,FMEMO) "
                                "VALUES(1,'001',?,?,1,1,'') ON CONFLICT(FUserID) DO UPDATE SET "
                                "FUserName=excluded.FUserName,FPassword=excluded.FPassword,FValid=1,FIfAdmin=1"),
                 {ds.superUser, ds.passwordHex});
        db->exec(QStringLiteral("INSERT INTO cqcompanyinfo(FItemID,FCName,FCAddress,FCPhone,FCFax,FCLinker,FCMail,"
                                "FCHttp,FCSimpleName,FBank,FAccount,FShuihao) "
                                "VALUES(1,?,?,'','','',?,'','','','','') ON CONFLICT(FItemID) DO UPDATE SET "
                                "FCName=excluded.FCName,FCAddress=excluded.FCAddress,FCMail=excluded.FCMail"),
                 {ds.shopName, ds.shopAddress, ds.mail});
        db->commit();
        db->execScript(QStringLiteral("PRAGMA journal_mode=WAL"));
    }, error);
}

bool DataSetStore::writeAndPublish(const QString &tmp, const QString &target, bool replace,
                                   const std::function<void()> &write, QString *error)
{
    removeDbFiles(tmp);
    try {
        write();
        QFile::remove(tmp + QStringLiteral("-wal"));
        QFile::remove(tmp + QStringLiteral("-shm"));
    } catch (const SqlError &e) {
        removeDbFiles(tmp);
        if (error)
            *error = e.message();
        return false;
    }
    QFile::setPermissions(tmp, QFile::ReadOwner | QFile::WriteOwner);
    if (!syncFile(tmp)) {
        removeDbFiles(tmp);
        if (error)
            *error = QStringLiteral("cannot write the data set file");
        return false;
    }
    return publish(tmp, target, replace, error);
}

bool DataSetStore::copy(const QString &from, const QString &to, bool replace, QString *error)
{
    QString why;
    if (!validName(to, &why)) {
        if (error)
            *error = why;
        return false;
    }
    if (from == to) {
        if (error)
            *error = QStringLiteral("备份名称与数据帐套名称相同");
        return false;
    }
    if (!replace && exists(to)) {
        if (error)
            *error = QStringLiteral("数据帐套已存在：%1").arg(to);
        return false;
    }
    const QString tmp = path(to) + QStringLiteral(".copying");
    return writeAndPublish(tmp, path(to), replace, [&] {
        auto src = connect(from, DbRole::Admin);
        auto dst = Db::open(tmp, DbRole::Admin, true);
        dst->execScript(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"));
        sqlite3_backup *b = sqlite3_backup_init(dst->handle(), "main", src->handle(), "main");
        if (!b)
            throw SqlError(dst->lastError());
        int rc;
        do {
            rc = sqlite3_backup_step(b, -1);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                sqlite3_sleep(20);
        } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE)
            throw SqlError(QString::fromUtf8(sqlite3_errstr(rc)));
        dst->execScript(QStringLiteral("PRAGMA journal_mode=WAL"));
    }, error);
}

bool DataSetStore::vacuum(const QString &name, QString *error)
{
    try {
        auto db = connect(name, DbRole::Admin);
        db->execScript(QStringLiteral("VACUUM"));
        return true;
    } catch (const SqlError &e) {
        if (error)
            *error = e.message();
        return false;
    }
}

} // namespace tavrin::cloud

#include "DataSetStore.h"

#include "Ledger.h"

#include "CallContext.h"
#include "ChineseTexts.h"
#include "SchemaCatchUp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

static void initDataSetResources() { Q_INIT_RESOURCE(dataset); }

namespace tavrin::cloud {

namespace {
// A file operation's failure in Chinese words, the error number kept for whoever looks into it.
QString fileError(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("服务器磁盘已满，数据帐套文件不能写入");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("服务器无权写入数据帐套文件");
    case EIO:
        return QStringLiteral("服务器磁盘读写出错，数据帐套文件不能写入");
    default:
        return QStringLiteral("数据帐套文件不能写入（错误码 %1）").arg(error);
    }
}

QString readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SqlError(QStringLiteral("无法读取数据帐套的建表脚本：%1").arg(path));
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
    const QByteArray dir = QFile::encodeName(m_dir);
    struct stat st {};
    int err = 0;
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        err = errno;
    else if (::lstat(dir.constData(), &st) != 0)
        err = errno;
    else if (S_ISLNK(st.st_mode))
        err = ELOOP;   // its data sets would be refused, each at its opening
    else if (!S_ISDIR(st.st_mode))
        err = ENOTDIR;
    if (err != 0) {
        if (error)
            *error = QStringLiteral("不能使用数据帐套文件夹 %1：%2").arg(m_dir, chineseFileError(err));
        return false;
    }
    QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_tempDisk = std::make_unique<TempDisk>(QDir(dataDir).filePath(QStringLiteral("tmp")), tempLimits(m_limits));
    return true;
}

TempDisk::Limits DataSetStore::tempLimits(const Limits &l)
{
    return TempDisk::Limits{l.tempBytes, l.tempBytes, l.diskReserveBytes, l.diskBytes};
}

void DataSetStore::setLimits(const Limits &limits)
{
    m_limits = limits;
    if (m_tempDisk)
        m_tempDisk->setLimits(tempLimits(limits));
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
// Sessions ended to make room that are remembered, so that their calls hear why.
const qsizetype kEndedSessionsKept = qsizetype(ledgerRow(Resource::EndedSessions).mostEntries);
QString poolKey(const QString &name, DbRole role) { return (role == DbRole::Client ? QStringLiteral("c:") : QStringLiteral("a:")) + name; }

// The inode of a regular file; 0 when there is none.
quint64 fileInode(const QString &file)
{
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode) ? quint64(st.st_ino) : 0;
}

quint64 inodeOf(const QString &file)
{
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

bool identChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Whether the text names the identifier (ASCII letters in any case, not as part of a longer name).
bool mentions(const QString &text, const QString &name)
{
    for (qsizetype at = text.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(name, at + 1, Qt::CaseInsensitive)) {
        const bool before = at > 0 && identChar(text.at(at - 1));
        const qsizetype end = at + name.size();
        const bool after = end < text.size() && identChar(text.at(end));
        if (!before && !after)
            return true;
    }
    return false;
}

// Descriptors a connection holds (the file, its WAL and index).
constexpr long kDescriptorsPerSession = 3;

// Connections that work sessions and idle pools may hold at once: what the process's descriptor
// limit leaves.
int descriptorSlots()
{
    rlimit rl {};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY)
        return 100000;
    // Kept free of the work sessions' and idle pools' connections: the calls' own connections,
    // logins, sockets.
    const LedgerRow &kept = ledgerRow(Resource::Descriptors);
    const long free = long(rl.rlim_cur) - std::max(long(kept.leastFree), long(rl.rlim_cur) * kept.freePercent / 100);
    return int(std::clamp<long>(free / kDescriptorsPerSession, 8, 100000));
}
} // namespace

// The work tables of a data set (R_…), the views that read them (directly or through one
// another) and the indexes on them, with the statements that make their TEMP shadows.
struct DataSetStore::WorkSchema {
    qint64 version = -1;            // PRAGMA schema_version it was read at
    QStringList names;              // tables and views, as the schema spells them
    QStringList shadows;            // CREATE TEMP statements, tables first
    QStringList views;              // the views among the names
    QSet<QString> lowerNames;       // the names in lower case, for the look-up of a call's SQL
    qsizetype shortest = 0, longest = 0;
};

// A session's own connection and when it was last used.
struct PinnedDb {
    QString dataSet;
    QString shop;                   // DataSetStore::shopOf(dataSet)
    QString user;
    QString session;
    std::unique_ptr<Db> db;
    QMutex use;                     // one call of the session at a time
    std::atomic<qint64> lastUsed{0};
    qint64 expiry = 0;              // ms of the steady clock
    qint64 shadowVersion = -1;      // schema version of its shadows
};

DbLease::DbLease(std::unique_ptr<Db> db, DataSetStore *store, QString key, std::unique_ptr<SqlMemoryShop> charge)
    : m_charge(std::move(charge)), m_db(std::move(db)), m_store(store), m_key(std::move(key)), m_raw(m_db.get())
{
}

DbLease::DbLease(std::shared_ptr<PinnedDb> pinned, std::unique_ptr<SqlMemoryShop> charge)
    : m_charge(std::move(charge)), m_pinned(std::move(pinned)), m_raw(m_pinned->db.get())
{
}

DbLease::DbLease(DbLease &&o) noexcept
    : m_charge(std::move(o.m_charge)), m_db(std::move(o.m_db)), m_store(o.m_store), m_key(std::move(o.m_key)),
      m_pinned(std::move(o.m_pinned)), m_raw(o.m_raw)
{
    o.m_raw = nullptr;
    o.m_store = nullptr;
}

DbLease::~DbLease()
{
    if (m_pinned) {
        if (m_raw) {
            m_raw->rollback();
            m_raw->setCancel(nullptr);
            m_raw->setTimeLimit(0);
        }
        m_pinned->lastUsed = monotonicMs();
        m_pinned->use.unlock();
    } else if (m_db && m_store) {
        m_store->giveBack(m_key, std::move(m_db));
    }
}

qint64 DataSetStore::cacheShare(qint64 budgetBytes, int openConnections)
{
    constexpr qint64 kMin = 2LL * 1024 * 1024, kMax = 64LL * 1024 * 1024;
    return std::clamp(budgetBytes / std::max(1, openConnections), kMin, kMax);
}

void DataSetStore::prepare(Db &db, DbRole role) const
{
    CallContext *call = CallContext::current();
    // Sized at each lease, as connections open and close; an idle one keeps its size until then.
    db.setCacheBytes(cacheShare(m_limits.cacheBytes, Db::openCount()));
    if (role == DbRole::Client) {
        db.setTimeLimit(m_limits.sqlTimeLimitMs);
        db.setLockWait(m_limits.lockWaitMs);
    } else {
        db.setTimeLimit(0);
        db.setLockWait(std::max<qint64>(m_limits.lockWaitMs, 10000));
    }
    db.setCancel(call && role == DbRole::Client ? call->goneFlag() : nullptr);
}

void DataSetStore::ensureUsable(const QString &name, quint64 inode)
{
    const QString file = path(name);
    if (inode == 0)
        inode = inodeOf(file);
    std::shared_ptr<QMutex> gate;
    {
        QMutexLocker lock(&m_healthLock);
        const auto it = m_health.constFind(name);
        if (it != m_health.constEnd() && it->inode == inode) {
            if (it->damaged)
                throw SqlError(QStringLiteral("数据帐套已损坏，已停止使用，请联系管理员从备份恢复：%1").arg(name),
                               SQLITE_CORRUPT);
            return;
        }
        auto &g = m_checking[name];
        if (!g)
            g = std::make_shared<QMutex>();
        gate = g;
    }
    // One check per data set at a time; others wait for its outcome.
    QMutexLocker checking(gate.get());
    {
        QMutexLocker lock(&m_healthLock);
        const auto it = m_health.constFind(name);
        if (it != m_health.constEnd() && it->inode == inode) {
            lock.unlock();
            checking.unlock();
            ensureUsable(name);
            return;
        }
    }
    bool damagedFile = false;
    QString detail;
    try {
        // An empty file, or one without the data set's tables, opens as a sound empty database:
        // bringing it up to date would make a new data set of it over whatever it was meant to be.
        if (QFileInfo(file).size() == 0) {
            damagedFile = true;
            detail = QStringLiteral("the file is empty (0 bytes)");
        }
        std::unique_ptr<Db> db = damagedFile ? nullptr : Db::open(file, DbRole::Admin);
        if (!damagedFile) {
            const QList<QVariantList> result = db->rows(QStringLiteral("PRAGMA quick_check"));
            damagedFile = result.size() != 1 || result[0].value(0).toString() != QLatin1String("ok");
            if (damagedFile && !result.isEmpty())
                detail = result[0].value(0).toString();
        }
        if (!damagedFile
            && db->row(QStringLiteral("select 1 from sqlite_master where type='table' and name='cq_user' collate nocase")).isEmpty()) {
            damagedFile = true;
            detail = QStringLiteral("the file holds no data set (no table cq_user)");
        }
        if (!damagedFile) {
            // A data set of an earlier version gets what this one ships; failing that, it is used
            // as it stands (the windows that need the missing parts report their failures).
            try {
                const CatchUpResult caught = CatchUpSchema(*db, referenceFile());
                for (const QString &line : caught.done)
                    qInfo("data set %s brought up to date: %s", qPrintable(name), qPrintable(line));
                for (const QString &line : caught.skipped)
                    qWarning("data set %s: not brought up to date: %s", qPrintable(name), qPrintable(line));
            } catch (const SqlError &e) {
                if (e.corrupt())
                    throw;
                qWarning("data set %s not brought up to date: %s", qPrintable(name), qPrintable(e.message()));
            }
            // Rows left in the shared work tables by an older server: work rows live in sessions.
            // Nothing is written when there are none (a full disk still opens the data set).
            try {
                for (const QVariantList &t : db->rows(QStringLiteral(
                         "select name from sqlite_master where type='table' and name like 'R\\_%' escape '\\'"))) {
                    const QString table = t.value(0).toString();
                    if (!db->row(QStringLiteral("select 1 from \"%1\" limit 1").arg(table)).isEmpty())
                        db->exec(QStringLiteral("delete from \"%1\"").arg(table));
                }
            } catch (const SqlError &e) {
                if (e.corrupt())
                    throw;
                qWarning("old work rows of %s not cleared: %s", qPrintable(name), qPrintable(e.message()));
            }
        }
    } catch (const SqlError &e) {
        if (!e.corrupt())
            throw;
        damagedFile = true;
        detail = e.message();
    }
    {
        QMutexLocker lock(&m_healthLock);
        m_health.insert(name, Health{inode, damagedFile});
    }
    if (damagedFile) {
        qWarning("data set %s is damaged and refused: %s", qPrintable(name), qPrintable(detail));
        dropPool(name);
        ensureUsable(name);   // throws the refusal
    }
}

void DataSetStore::markDamaged(const QString &name)
{
    {
        QMutexLocker lock(&m_healthLock);
        m_health.insert(name, Health{inodeOf(path(name)), true});
    }
    qWarning("data set %s is damaged and refused from now on", qPrintable(name));
    dropPool(name);
}

bool DataSetStore::damaged(const QString &name) const
{
    QMutexLocker lock(&m_healthLock);
    const auto it = m_health.constFind(name);
    return it != m_health.constEnd() && it->damaged;
}

DbLease DataSetStore::connect(const QString &name, DbRole role)
{
    QString why;
    if (!validName(name, &why))
        throw SqlError(why);
    // One look at the file per call: whether it is there and whether it is still the one checked.
    const quint64 inode = fileInode(path(name));
    if (inode == 0)
        throw SqlError(QStringLiteral("数据帐套不存在：%1").arg(name));
    ensureUsable(name, inode);
    auto charge = std::make_unique<SqlMemoryShop>(sqlMemoryAccount(shopOf(name)));
    makeSqlRoom();
    const QString key = poolKey(name, role);
    const qint64 now = monotonicMs();
    std::unique_ptr<Db> db;
    bool sweep = false;
    {
        QMutexLocker lock(&m_poolLock);
        auto it = m_pool.find(key);
        if (it != m_pool.end() && !it->second.empty()) {
            db = std::move(it->second.back().db);
            it->second.pop_back();
            --m_pooled;
        }
        sweep = now - m_lastPoolSweep >= 1000;
    }
    if (sweep)
        sweepPool(now);
    if (!db) {
        db = Db::open(path(name), role);
        db->setWriteGate(writeGate(name));
        if (role == DbRole::Client)
            db->setShippedSchema(shippedSchema());
    }
    prepare(*db, role);
    return DbLease(std::move(db), this, key, std::move(charge));
}

std::shared_ptr<std::timed_mutex> DataSetStore::writeGate(const QString &name)
{
    QMutexLocker lock(&m_poolLock);
    auto &gate = m_writeGates[name];
    if (!gate)
        gate = std::make_shared<std::timed_mutex>();
    return gate;
}

void DataSetStore::giveBack(const QString &key, std::unique_ptr<Db> db)
{
    db->rollback();
    db->setCancel(nullptr);
    db->setTimeLimit(0);
    db->setCallSession(QByteArray());
    if (!db->idle())
        return;   // still inside a statement or transaction: closed, not reused
    // Pooled, an idle connection holds descriptors that work sessions may need.
    const int room = connectionSlots() - sessionCount();
    QMutexLocker lock(&m_poolLock);
    auto &idle = m_pool[key];
    if (idle.size() < kIdlePerDataSet && m_pooled < room) {
        idle.push_back({std::move(db), monotonicMs()});
        ++m_pooled;
    }
}

void DataSetStore::trimPool(int keep)
{
    std::vector<std::unique_ptr<Db>> closing;   // closed outside the lock
    {
        QMutexLocker lock(&m_poolLock);
        while (m_pooled > std::max(0, keep)) {
            std::vector<Pooled> *oldest = nullptr;
            for (auto &[key, idle] : m_pool)
                if (!idle.empty() && (!oldest || idle.front().since < oldest->front().since))
                    oldest = &idle;
            if (!oldest)
                break;
            closing.push_back(std::move(oldest->front().db));
            oldest->erase(oldest->begin());
            --m_pooled;
        }
    }
}

void DataSetStore::sweepPool(qint64 nowMs)
{
    std::vector<std::unique_ptr<Db>> closing;
    {
        QMutexLocker lock(&m_poolLock);
        m_lastPoolSweep = nowMs;
        for (auto it = m_pool.begin(); it != m_pool.end();) {
            auto &idle = it->second;
            const auto fresh = std::find_if(idle.begin(), idle.end(),
                                            [&](const Pooled &p) { return nowMs - p.since <= m_limits.poolIdleMs; });
            for (auto p = idle.begin(); p != fresh; ++p)
                closing.push_back(std::move(p->db));
            m_pooled -= int(fresh - idle.begin());
            idle.erase(idle.begin(), fresh);
            it = idle.empty() ? m_pool.erase(it) : std::next(it);
        }
    }
}

int DataSetStore::connectionSlots() const
{
    return m_limits.connectionSlots > 0 ? m_limits.connectionSlots : descriptorSlots();
}

int DataSetStore::pooledCount() const
{
    QMutexLocker lock(&m_poolLock);
    return m_pooled;
}

void DataSetStore::dropPool(const QString &name)
{
    {
        QMutexLocker lock(&m_poolLock);
        for (const QString &key : {poolKey(name, DbRole::Client), poolKey(name, DbRole::Admin)}) {
            const auto it = m_pool.find(key);
            if (it == m_pool.end())
                continue;
            m_pooled -= int(it->second.size());
            m_pool.erase(it);
        }
    }
    QMutexLocker lock(&m_sessionLock);
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = it.value()->dataSet == name ? m_sessions.erase(it) : std::next(it);
}

std::shared_ptr<const DataSetStore::WorkSchema> DataSetStore::workSchema(const QString &name, Db &db)
{
    const qint64 version = db.schemaVersion();
    {
        QMutexLocker lock(&m_workLock);
        const auto it = m_work.constFind(name);
        if (it != m_work.constEnd() && it.value()->version == version)
            return it.value();
    }
    auto ws = std::make_shared<WorkSchema>();
    ws->version = version;
    QList<QVariantList> objects;
    {
        Db::Trusted t(db);
        objects = db.rows(QStringLiteral("select type,name,tbl_name,sql from sqlite_master "
                                         "where sql is not null and type in ('table','view','index') order by rowid"));
    }
    QStringList tables, views, indexes;
    for (const QVariantList &o : objects)
        if (o[0].toString() == QLatin1String("table") && o[1].toString().startsWith(QLatin1String("R_"), Qt::CaseInsensitive)) {
            ws->names << o[1].toString();
            tables << o[3].toString();
        }
    // Views over work tables, directly or through other such views.
    QList<QVariantList> pending;
    for (const QVariantList &o : objects)
        if (o[0].toString() == QLatin1String("view"))
            pending << o;
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = pending.begin(); it != pending.end();) {
            const QString sql = (*it)[3].toString();
            const bool reads = std::any_of(ws->names.cbegin(), ws->names.cend(), [&](const QString &n) { return mentions(sql, n); });
            if (reads) {
                ws->names << (*it)[1].toString();
                ws->views << (*it)[1].toString();
                views << sql;
                it = pending.erase(it);
                grew = true;
            } else {
                ++it;
            }
        }
    }
    for (const QVariantList &o : objects)
        if (o[0].toString() == QLatin1String("index")
            && o[2].toString().startsWith(QLatin1String("R_"), Qt::CaseInsensitive))
            indexes << o[1].toString() + QLatin1Char('\n') + o[3].toString();
    // The schema keeps each statement as "CREATE TABLE …", "CREATE VIEW …", "CREATE [UNIQUE] INDEX …".
    static const QRegularExpression table(QStringLiteral("^CREATE\\s+TABLE\\s+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression view(QStringLiteral("^CREATE\\s+VIEW\\s+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression index(QStringLiteral("^CREATE\\s+(UNIQUE\\s+)?INDEX\\s+"), QRegularExpression::CaseInsensitiveOption);
    for (QString sql : tables)
        ws->shadows << sql.replace(table, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS "));
    for (const QString &entry : indexes) {
        const QString indexName = entry.section(QLatin1Char('\n'), 0, 0);
        QString sql = entry.section(QLatin1Char('\n'), 1);
        const auto m = index.match(sql);
        if (!m.hasMatch())
            continue;
        sql = QStringLiteral("CREATE %1INDEX IF NOT EXISTS temp.\"%2\" ON ")
                  .arg(m.captured(1).isEmpty() ? QString() : QStringLiteral("UNIQUE "), indexName)
            + sql.mid(sql.indexOf(QLatin1String(" ON "), 0, Qt::CaseInsensitive) + 4);
        ws->shadows << sql;
    }
    for (QString sql : views)
        ws->shadows << sql.replace(view, QStringLiteral("CREATE TEMP VIEW "));
    for (const QString &n : std::as_const(ws->names)) {
        ws->lowerNames.insert(n.toLower());
        ws->shortest = ws->shortest == 0 ? n.size() : std::min(ws->shortest, n.size());
        ws->longest = std::max(ws->longest, n.size());
    }
    QMutexLocker lock(&m_workLock);
    m_work.insert(name, ws);
    return ws;
}

bool DataSetStore::usesWorkTables(const QString &name, Db &db, const QString &sql)
{
    const auto ws = workSchema(name, db);
    if (ws->lowerNames.isEmpty())
        return false;
    // One pass over the SQL: each word (a longest run of name characters) is looked up, as
    // mentions() would find it; a large batch costs one scan, not one per work table.
    const QChar *p = sql.constData();
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        if (!identChar(p[i])) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && identChar(p[end]))
            ++end;
        const qsizetype len = end - i;
        if (len >= ws->shortest && len <= ws->longest
            && ws->lowerNames.contains(QStringView(p + i, len).toString().toLower()))
            return true;
        i = end;
    }
    return false;
}

DbLease DataSetStore::connectSession(const QString &name, const QString &session, const QString &user, qint64 expiry)
{
    QString why;
    if (!validName(name, &why))
        throw SqlError(why);
    ensureUsable(name);
    auto charge = std::make_unique<SqlMemoryShop>(sqlMemoryAccount(shopOf(name)));
    makeSqlRoom();
    const qint64 now = monotonicMs();
    sweepSessions(now);
    // Idle pooled connections make room for a session's own before any session is ended for it.
    const qsizetype limit = connectionSlots();
    trimPool(int(limit) - sessionCount() - 1);
    std::shared_ptr<PinnedDb> p;
    std::vector<std::shared_ptr<PinnedDb>> dropped;   // closed outside the lock
    {
        QMutexLocker lock(&m_sessionLock);
        p = m_sessions.value(session);
        if (p && p->dataSet != name)
            throw SqlError(QStringLiteral("此会话属于另一个数据帐套"));
        if (!p) {
            p = std::make_shared<PinnedDb>();
            p->dataSet = name;
            p->shop = shopOf(name);
            p->user = user;
            p->session = session;
            // The token's end (wall clock, seconds) as a time of the steady clock.
            p->expiry = now + std::max<qint64>(0, expiry * 1000 - QDateTime::currentMSecsSinceEpoch());
            p->lastUsed = now;
            // The oldest sessions of the user, then of the shop, make room; when the process's
            // descriptors are short, the shop's oldest idle ones do, else this call is refused
            // (never another shop's).
            auto makeRoom = [&](const std::function<bool(const PinnedDb &)> &match,
                                const std::function<bool(qsizetype left)> &enough, bool idleOnly, const QString &why) {
                std::vector<std::shared_ptr<PinnedDb>> matching;
                for (const auto &q : std::as_const(m_sessions))
                    if (match(*q))
                        matching.push_back(q);
                std::sort(matching.begin(), matching.end(),
                          [](const auto &a, const auto &b) { return a->lastUsed < b->lastUsed; });
                qsizetype left = qsizetype(matching.size());
                for (const auto &q : matching) {
                    if (enough(left))
                        break;
                    if (idleOnly) {
                        if (!q->use.tryLock())
                            continue;
                        q->use.unlock();
                    }
                    m_sessions.remove(q->session);
                    m_ended.insert(q->session, Ended{why, q->expiry});
                    dropped.push_back(q);
                    --left;
                }
            };
            const QString shop = p->shop;
            makeRoom([&](const PinnedDb &q) { return q.dataSet == name && q.user == user; },
                     [&](qsizetype left) { return left < m_limits.sessionsPerUser; }, false,
                     QStringLiteral("本次登录已结束：同一用户同时登录的会话过多（最多%1个），已由更新的登录取代，请重新登录")
                         .arg(m_limits.sessionsPerUser));
            makeRoom([&](const PinnedDb &q) { return q.shop == shop; },
                     [&](qsizetype left) { return left < m_limits.sessionsPerShop; }, false,
                     QStringLiteral("本次登录已结束：本商铺同时登录的会话过多（最多%1个），已由更新的登录取代，请重新登录")
                         .arg(m_limits.sessionsPerShop));
            makeRoom([&](const PinnedDb &q) { return q.shop == shop; },
                     [&](qsizetype) { return m_sessions.size() < limit; }, true,
                     QStringLiteral("本次登录已结束：服务器同时打开的会话过多，请重新登录"));
            if (m_sessions.size() >= limit)
                throw SqlError(QStringLiteral("服务器正忙：打开的工作表会话过多，请稍后再试"));
            if (!dropped.empty())
                qDebug("%zu work sessions of %s ended to make room for a new one", dropped.size(), qPrintable(shop));
            m_sessions.insert(session, p);
        }
    }
    dropped.clear();
    if (!p->use.tryLock()) {
        if (CallContext *call = CallContext::current())
            call->idleCpu();   // the session's other call runs meanwhile
        p->use.lock();
    }
    try {
        if (!p->db) {
            p->db = Db::open(path(name), DbRole::Client);
            p->db->setWriteGate(writeGate(name));
            p->db->setShippedSchema(shippedSchema());
        }
        prepare(*p->db, DbRole::Client);
        const auto ws = workSchema(name, *p->db);
        if (p->shadowVersion != ws->version) {
            Db::Trusted t(*p->db);
            // Views are made again (a view of the data set may have changed); tables keep their rows.
            for (const QString &v : ws->views)
                p->db->execScript(QStringLiteral("DROP VIEW IF EXISTS temp.\"%1\"").arg(v));
            for (const QString &sql : ws->shadows)
                p->db->execScript(sql);
            p->shadowVersion = ws->version;
        }
    } catch (...) {
        p->use.unlock();
        throw;
    }
    return DbLease(p, std::move(charge));
}

void DataSetStore::endSession(const QString &session)
{
    std::shared_ptr<PinnedDb> p;
    {
        QMutexLocker lock(&m_sessionLock);
        p = m_sessions.take(session);
    }
    // A call still running on it keeps the connection until it is done; then it closes.
}

// Shop by shop, the shop holding most first, and never those of a shop holding no more than an
// equal part of the mark: its next call would only open them again.
void DataSetStore::closePooledOver(qint64 mark)
{
    const qint64 part = mark / std::max(1, sqliteMemoryHolders());
    for (;;) {
        std::vector<std::unique_ptr<Db>> closing;   // closed outside the lock
        {
            QMutexLocker lock(&m_poolLock);
            std::vector<Pooled> *most = nullptr;
            qint64 mostHeld = part;
            for (auto &[key, idle] : m_pool) {
                if (idle.empty())
                    continue;
                const qint64 held = sqliteMemoryUsed(sqlMemoryAccount(shopOf(key.mid(2))));   // key: role, name
                if (held > mostHeld) {
                    most = &idle;
                    mostHeld = held;
                }
            }
            if (!most)
                return;
            for (Pooled &p : *most)
                closing.push_back(std::move(p.db));
            m_pooled -= int(most->size());
            most->clear();
        }
        closing.clear();
        if (sqliteMemoryUsed() <= mark)
            return;
    }
}

int DataSetStore::makeSqlRoom()
{
    const qint64 limit = sqliteMemoryLimit();
    const LedgerRow &row = ledgerRow(Resource::SqlMemory);
    const qint64 mark = limit / 100 * row.markPercent;
    if (limit <= 0 || sqliteMemoryUsed() <= mark)
        return 0;
    closePooledOver(mark);
    int ended = 0;
    while (sqliteMemoryUsed() > mark) {
        std::shared_ptr<PinnedDb> victim;   // closed outside the lock
        {
            QMutexLocker lock(&m_sessionLock);
            // The shop holding most among those with an idle session, and its oldest idle one; a
            // shop's only session goes only when no shop has more than one.
            QHash<QString, std::shared_ptr<PinnedDb>> oldestIdle;
            QHash<QString, int> sessions;
            for (const auto &q : std::as_const(m_sessions)) {
                ++sessions[q->shop];
                auto &o = oldestIdle[q->shop];
                if (o && o->lastUsed <= q->lastUsed)
                    continue;
                if (!q->use.tryLock())
                    continue;
                q->use.unlock();
                o = q;
            }
            qint64 most = -1;
            bool several = false;
            for (auto it = oldestIdle.cbegin(); it != oldestIdle.cend(); ++it) {
                if (!it.value())
                    continue;
                const bool more = sessions.value(it.key()) > 1;
                const qint64 held = sqliteMemoryUsed(sqlMemoryAccount(it.key()));
                if ((more && !several) || (more == several && held > most)) {
                    most = held;
                    several = more;
                    victim = it.value();
                }
            }
            // Not while the shop holding most holds less than an equal part of the mark: then it is
            // statements, not idle sessions, that hold the memory.
            if (!victim || most <= mark / std::max(1, sqliteMemoryHolders())) {
                victim.reset();
                break;
            }
            m_sessions.remove(victim->session);
            m_ended.insert(victim->session, Ended{ledgerReason(Resource::SqlMemory), victim->expiry});
        }
        ++ended;
    }
    if (ended > 0)
        qDebug("%d idle work sessions ended for SQL memory", ended);
    return ended;
}

QString DataSetStore::endedReason(const QString &session) const
{
    QMutexLocker lock(&m_sessionLock);
    if (m_ended.isEmpty())
        return QString();
    const auto it = m_ended.constFind(session);
    return it != m_ended.constEnd() && it->until > monotonicMs() ? it->why : QString();
}

void DataSetStore::sweepSessions(qint64 nowMs)
{
    std::vector<std::shared_ptr<PinnedDb>> ended;
    QMutexLocker lock(&m_sessionLock);
    // The sessions ended to make room are remembered until their tokens expire; a bound, not a
    // policy, keeps the list small under a flood of logins.
    for (auto it = m_ended.begin(); it != m_ended.end();)
        it = it->until <= nowMs ? m_ended.erase(it) : std::next(it);
    while (m_ended.size() > kEndedSessionsKept)
        m_ended.erase(std::min_element(m_ended.begin(), m_ended.end(),
                                       [](const Ended &a, const Ended &b) { return a.until < b.until; }));
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        const PinnedDb &p = *it.value();
        if (nowMs - p.lastUsed > m_limits.workIdleMs || nowMs >= p.expiry) {
            ended.push_back(it.value());
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    lock.unlock();
}

int DataSetStore::sessionCount() const
{
    QMutexLocker lock(&m_sessionLock);
    return int(m_sessions.size());
}

int DataSetStore::dataSetCount() const
{
    return int(QDir(m_dir).entryList({QStringLiteral("*.db")}, QDir::Files).size());
}

QString DataSetStore::shopOf(const QString &name)
{
    const qsizetype open = name.indexOf(QLatin1Char('('));
    return open > 0 ? name.left(open) : name;
}

// The shipped scripts are the same for every store of the process: what they create, and a data
// set made from them, are built once per process.
namespace {
QMutex g_referenceLock;
}

std::shared_ptr<const ShippedSchema> DataSetStore::shippedSchema()
{
    static std::shared_ptr<const ShippedSchema> shipped;
    QMutexLocker lock(&g_referenceLock);
    if (!shipped) {
        // Made in memory (no disk needed: a full disk still serves reads).
        auto names = std::make_shared<ShippedSchema>();
        auto db = Db::open(QStringLiteral(":memory:"), DbRole::Admin, true);
        db->begin();
        for (const QString &script : scriptFiles())
            db->execScript(readResource(script));
        db->commit();
        for (const QVariantList &r : db->rows(QStringLiteral("select name from sqlite_master where name not like 'sqlite\\_%' escape '\\'")))
            names->insert(r.value(0).toString().toLower().toStdString());
        shipped = std::move(names);
    }
    return shipped;
}

int DataSetStore::backupCount(const QString &name) const
{
    const QString prefix = name + QLatin1Char('(');
    int n = 0;
    for (const QString &f : QDir(m_dir).entryList({QStringLiteral("*.db")}, QDir::Files))
        if (f.startsWith(prefix) && f.endsWith(QLatin1String(").db")))
            ++n;
    return n;
}

bool DataSetStore::publish(const QString &tmp, const QString &target, bool replace, QString *error)
{
    const QByteArray from = QFile::encodeName(tmp);
    const QByteArray to = QFile::encodeName(target);
    if (replace) {
        const QString name = QFileInfo(target).completeBaseName();
        dropPool(name);
        {
            QMutexLocker lock(&m_healthLock);
            m_health.remove(name);
        }
        QFile::remove(target + QStringLiteral("-wal"));
        QFile::remove(target + QStringLiteral("-shm"));
        if (::rename(from.constData(), to.constData()) == 0)
            return true;
    } else if (::link(from.constData(), to.constData()) == 0) {   // fails when the target exists
        ::unlink(from.constData());
        return true;
    }
    if (error)
        *error = errno == EEXIST ? QStringLiteral("数据帐套已存在") : fileError(errno);
    removeDbFiles(tmp);
    return false;
}

QString DataSetStore::referenceFile()
{
    static std::unique_ptr<QTemporaryDir> referenceDir;
    QMutexLocker lock(&g_referenceLock);
    if (referenceDir)
        return referenceDir->filePath(QStringLiteral("reference.db"));
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid())
        throw SqlError(QStringLiteral("无法创建参照数据帐套的临时文件夹"));
    const QString file = dir->filePath(QStringLiteral("reference.db"));
    auto db = Db::open(file, DbRole::Admin, true);
    db->execScript(QStringLiteral("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF"));
    db->begin();
    for (const QString &script : scriptFiles())
        db->execScript(readResource(script));
    db->commit();
    db.reset();
    referenceDir = std::move(dir);
    return file;
}

bool DataSetStore::create(const NewDataSet &ds, QString *error)
{
    QString why;
    if (!validName(ds.name, &why)) {
        if (error)
            *error = why;
        return false;
    }
    // The server's own work: charged to no shop, and other shops' idle sessions make room for it.
    SqlMemoryShop server(0);
    makeSqlRoom();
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
            *error = chineseSqlError(e.message());
        return false;
    }
    QFile::setPermissions(tmp, QFile::ReadOwner | QFile::WriteOwner);
    if (!syncFile(tmp)) {
        removeDbFiles(tmp);
        if (error)
            *error = QStringLiteral("数据帐套文件写入磁盘失败");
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
    struct Forget {
        DataSetStore &store;
        QString shop;
        ~Forget()
        {
            QMutexLocker lock(&store.m_usageLock);
            store.m_backupBytes.remove(shop);
        }
    } forget{*this, shopOf(to)};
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

namespace {
qint64 sizeOf(const QString &file)
{
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? qint64(st.st_size) : 0;
}
// A shop's backups are looked up in the folder again after this long (or after a backup).
constexpr qint64 kBackupsReadMs = 2000;
QString megabytesOf(qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); }
} // namespace

qint64 DataSetStore::fileBytes(const QString &name) const
{
    const QString p = path(name);
    return p.isEmpty() ? 0 : sizeOf(p) + sizeOf(p + QStringLiteral("-wal"));
}

qint64 DataSetStore::shopUsage(const QString &shop)
{
    const qint64 now = monotonicMs();
    {
        QMutexLocker lock(&m_usageLock);
        const auto it = m_backupBytes.constFind(shop);
        if (it != m_backupBytes.constEnd() && it->readMs >= 0 && now - it->readMs < kBackupsReadMs)
            return fileBytes(shop) + it->bytes;
    }
    qint64 backups = 0;
    const QString prefix = shop + QLatin1Char('(');
    for (const QString &f : QDir(m_dir).entryList({prefix + QStringLiteral("*).db")}, QDir::Files))
        backups += fileBytes(f.chopped(3));
    QMutexLocker lock(&m_usageLock);
    m_backupBytes.insert(shop, BackupBytes{backups, now});
    return fileBytes(shop) + backups;
}

qint64 DataSetStore::logSlack() const
{
    return std::min<qint64>(16LL << 20, m_limits.shopBytes / 8);
}

QString DataSetStore::growthRefusal(const QString &shop, qint64 growth, Growth kind)
{
    const qint64 quota = m_limits.shopBytes;
    if (quota > 0) {
        const qint64 used = shopUsage(shop);
        // A write that grew only the log (rows written into freed pages) may pass the quota by
        // the log's working room, which checkpoints give back.
        const qint64 bound = kind == Growth::Log ? quota + logSlack() : quota;
        if (used + (kind == Growth::Log ? 0 : growth) > bound) {
            if (kind == Growth::Backup)
                return QStringLiteral("本店数据（数据帐套、其日志与备份）已用%1 MB，备份还需%2 MB，超过空间上限%3 MB（shop-mb），"
                                      "不能备份；请删除不用的数据后整理数据库，或联系服务商删除旧备份")
                    .arg(megabytesOf(used), megabytesOf(growth), megabytesOf(quota));
            return QStringLiteral("本店数据（数据帐套、其日志与备份）已用%1 MB，已达到空间上限%2 MB（shop-mb），不能再增加数据；"
                                  "删除不受影响，请删除不用的数据后整理数据库，或联系服务商删除旧备份")
                .arg(megabytesOf(used), megabytesOf(quota));
        }
    }
    if (growth <= 0)
        return QString();
    // Small growth goes on under the reserve, the shops together down to one floor, the one that
    // took most there stopping first, and shops holding little further down (TempDisk.h).
    const bool small = kind != Growth::Backup && growth <= TempDisk::kSmallGrowth;
    if (small ? m_tempDisk->takeSmall(shop, growth) : m_tempDisk->take(growth, m_limits.diskReserveBytes))
        return QString();
    if (kind == Growth::Backup)
        return QStringLiteral("服务器磁盘空间将满，不能备份（需要%1 MB），请稍后再试或联系服务商").arg(megabytesOf(growth));
    return ledgerReason(Resource::Disk);
}

namespace {
QString signUpFullText() { return QStringLiteral("服务器磁盘空间将满，暂不能注册新商铺，请稍后再试或联系服务商"); }
} // namespace

std::shared_ptr<void> DataSetStore::signUpRoom(QString *refusal)
{
    std::shared_ptr<void> room = m_tempDisk->holdNewDataSet(
        newDataSetBytes(), diskFloor(m_limits.diskReserveBytes, &LedgerRow::signUps64));
    if (!room && refusal)
        *refusal = signUpFullText();
    return room;
}

// The rooms of sign-ups whose tickets ended go (under m_usageLock).
static void forgetEndedSignUpRooms(QHash<QString, DataSetStore::SignUpRoom> &rooms)
{
    const qint64 now = monotonicMs();
    for (auto it = rooms.begin(); it != rooms.end();)
        it = it->untilMs <= now ? rooms.erase(it) : std::next(it);
}

void DataSetStore::keepSignUpRoom(const QString &name, std::shared_ptr<void> room, qint64 seconds)
{
    QMutexLocker lock(&m_usageLock);
    forgetEndedSignUpRooms(m_signUpRooms);
    m_signUpRooms.insert(name, SignUpRoom{std::move(room), monotonicMs() + seconds * 1000});
}

void DataSetStore::forgetSignUpRooms()
{
    QMutexLocker lock(&m_usageLock);
    m_signUpRooms.clear();
}

std::shared_ptr<void> DataSetStore::newDataSetRoom(const QString &name, QString *refusal)
{
    {
        QMutexLocker lock(&m_usageLock);
        forgetEndedSignUpRooms(m_signUpRooms);
        const auto it = m_signUpRooms.find(name);
        if (it != m_signUpRooms.end()) {
            std::shared_ptr<void> room = std::move(it->room);
            m_signUpRooms.erase(it);
            if (room)
                return room;
        }
    }
    // Its sign-up's room is gone (a restart, or its ticket's time): down to the first rows' floor.
    std::shared_ptr<void> room = m_tempDisk->holdNewDataSet(
        newDataSetBytes(), diskFloor(m_limits.diskReserveBytes, &LedgerRow::firstRows64));
    if (!room && refusal)
        *refusal = signUpFullText();
    return room;
}

qint64 DataSetStore::newDataSetBytes()
{
    static std::atomic<qint64> bytes{0};
    if (bytes.load() == 0)
        bytes = sizeOf(referenceFile());
    return bytes.load();
}

qint64 DataSetStore::liveBytes(Db &db)
{
    Db::Trusted t(db);
    return (db.row(QStringLiteral("PRAGMA page_count")).value(0).toLongLong()
            - db.row(QStringLiteral("PRAGMA freelist_count")).value(0).toLongLong())
         * db.row(QStringLiteral("PRAGMA page_size")).value(0).toLongLong();
}

bool DataSetStore::vacuum(const QString &name, QString *error)
{
    // The copy of the live pages in tmp/, then the data set written back through its log: twice
    // what it holds for a while. Within the disk's reserve as other temporary disk is; when it
    // gives back at least that much (its freed pages and its log), down to the hard floor.
    const qint64 size = fileBytes(name);
    qint64 live = size;
    try {
        auto db = connect(name, DbRole::Admin);
        live = liveBytes(*db);
    } catch (const SqlError &e) {
        if (error)
            *error = chineseSqlError(e.message());
        return false;
    }
    const qint64 need = 2 * live;
    const qint64 reserve = m_limits.diskReserveBytes;
    // The copy of a data set holding little (about what a new one holds and a few rows) is room for
    // a moment: it goes down to the hard floor too, so such a shop compacts however full the disk is.
    const bool givesBack = size - live >= need || live <= 2 * std::max(newDataSetBytes(), TempDisk::kSmallGrowth);
    const qint64 floor = givesBack ? diskFloor(reserve, &LedgerRow::hardFloor64) : reserve;
    const qint64 free = m_tempDisk->freeBytes();
    if (free >= 0 && free - need < floor) {
        if (error)
            *error = QStringLiteral("服务器磁盘空间不足，不能压缩数据库（需要约%1 MB），请稍后再试")
                         .arg(megabytesOf(need));
        return false;
    }
    try {
        TempDisk::CallScope scope(*m_tempDisk, shopOf(name));
        scope.setTempAllowance(live + (1LL << 20));
        scope.setDiskFloor(floor);
        auto db = connect(name, DbRole::Admin);
        db->execScript(QStringLiteral("VACUUM"));
        // The file shrinks and the log empties now, not at a later checkpoint (when readers let it).
        db->truncateLog(m_limits.lockWaitMs);
        // What its last commit left for a checkpoint to write is in the file now, or gone.
        m_tempDisk->committed(path(name), sizeOf(path(name)));
        // What it gave back is no longer the shop's under the reserve: it writes again.
        m_tempDisk->compacted(shopOf(name), size - fileBytes(name));
        return true;
    } catch (const SqlError &e) {
        if (error)
            *error = chineseSqlError(e.message());
        return false;
    }
}

} // namespace tavrin::cloud

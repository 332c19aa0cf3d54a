#include "DataServer.h"

#include "CallContext.h"

#include <QDebug>
#include <QRegularExpression>
#include <QDateTime>
#include <QJsonArray>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace tavrin::cloud {

namespace {

// Throws the SqlError of the statement's connection, with its code, so that the caller's Db can put
// it in words.
[[noreturn]] void stepFailed(sqlite3_stmt *st)
{
    sqlite3 *h = sqlite3_db_handle(st);
    throw SqlError(QString::fromUtf8(sqlite3_errmsg(h)), sqlite3_extended_errcode(h));
}

// Runs every statement of the text in order. A statement that yields columns is handed to
// onRows, which steps it itself; the others run to their end. A text of more than maxStatements
// statements (0: any number), counted from `before` (statements of the same read run earlier), is
// refused before the first one past the bound runs. Answers the number of statements run.
int runStatements(Db &db, const QString &sql, const std::function<void(sqlite3_stmt *)> &onRows, int maxStatements = 0,
                  int before = 0)
{
    const QByteArray text = sql.toUtf8();
    const auto runOne = [&](sqlite3_stmt *st) {
        try {
            if (sqlite3_column_count(st) > 0) {
                onRows(st);
            } else {
                int rc;
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                }
                if (rc != SQLITE_DONE)
                    stepFailed(st);
            }
            db.refuseTempObjects();
        } catch (const SqlError &e) {
            throw SqlError(db.describe(e), e.code());
        }
    };
    using Guard = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>;
    // A text of one statement run before on this connection: its kept statement, not parsed again.
    if (sqlite3_stmt *kept = maxStatements > 0 && before >= maxStatements ? nullptr : db.takeKept(text)) {
        Guard guard(kept, sqlite3_finalize);
        runOne(kept);
        db.keep(text, guard.release());
        return 1;
    }
    const char *p = text.constData();
    const char *end = p + text.size();
    int statements = before;
    while (p < end) {
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(db.handle(), p, int(end - p), &st, &tail) != SQLITE_OK)
            db.fail();
        const bool whole = p == text.constData() && (!tail || std::all_of(tail, end, [](char c) {
                                                         return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';';
                                                     }));
        const bool advanced = tail && tail > p;
        p = advanced ? tail : end;
        if (!st)
            continue;   // blanks or a comment
        Guard guard(st, sqlite3_finalize);
        if (++statements > maxStatements && maxStatements > 0)
            throw SqlError(QStringLiteral("一次读取的语句过多（最多%1条），请分开执行")
                               .arg(maxStatements));
        runOne(st);
        if (whole)
            db.keep(text, guard.release());
    }
    return statements - before;
}

QString sqlArg(const RpcRequest &req, int i)
{
    const QString sql = req.args.text(i);
    if (QStringView(sql).trimmed().isEmpty())
        throw RpcError(500, QStringLiteral("SQL语句为空，没有可执行的内容"));
    return sql;
}

RpcReply boolReply(bool ok, const QJsonArray &outs = {})
{
    RpcReply r;
    r.outs = outs;
    r.result = ok;
    return r;
}

qint64 nowMs() { return monotonicMs(); }

// A user's changes reach the session check at the latest after this long.
constexpr qint64 kUserCheckMs = 2000;

} // namespace

DataServer::DataServer(DataSetStore &store, const TokenSigner &signer, const CloudLimits &limits)
    : m_store(store), m_signer(signer), m_limits(limits), m_accounts(limits.accountGuard()), m_peers(limits.peerThrottle())
{
    DataSetStore::Limits l;
    l.sqlTimeLimitMs = qint64(limits.sqlSeconds) * 1000;
    l.lockWaitMs = qint64(limits.lockWaitSeconds) * 1000;
    l.workIdleMs = qint64(limits.workIdleMinutes) * 60 * 1000;
    l.sessionsPerUser = limits.sessionsPerUser;
    l.sessionsPerShop = limits.sessionsPerShop;
    l.cacheBytes = qint64(limits.cacheMb) * 1024 * 1024;
    l.poolIdleMs = qint64(limits.idleSeconds) * 1000;
    l.tempBytes = qint64(limits.tempMb) << 20;
    l.diskReserveBytes = qint64(limits.diskReserveMb) << 20;
    l.shopBytes = qint64(limits.shopMb) << 20;
    l.diskBytes = qint64(limits.diskMb) << 20;
    m_store.setLimits(l);
}

namespace {

// resultSet(), answering the number of statements it ran.
int lastResultSet(Db &db, const QString &sql, WireWriter &out, qint64 maxBytes, int maxStatements, int ranBefore = 0)
{
    bool any = false;
    CallContext *call = CallContext::current();
    const size_t before = call ? call->reserved() : 0;
    const int ran = runStatements(
        db, sql,
        [&](sqlite3_stmt *st) {
            // The last statement that yields rows gives the result: the rows of one before it
            // go, and with them the reply memory they held.
            out.reset();
            if (call)
                call->release(call->reserved() - before);
            writeResultSet(st, out, maxBytes);
            any = true;
        },
        maxStatements, ranBefore);
    if (!any)
        writeEmptyResultSet(out);
    return ran;
}

} // namespace

void DataServer::resultSet(Db &db, const QString &sql, WireWriter &out, qint64 maxBytes, int maxStatements)
{
    lastResultSet(db, sql, out, maxBytes, maxStatements);
}

void DataServer::resultSets(Db &db, const QStringList &sqls, WireWriter &out, qint64 maxBytes, int maxStatements)
{
    out.beginArray(uint32_t(sqls.size()));
    qint64 written = 0;
    int ran = 0;
    for (const QString &sql : sqls) {
        // Each result set is written apart (the rows of its earlier statements are dropped as in a
        // read of its own), then joins the reply's array.
        std::string one;
        WireWriter w(out.format(), one);
        ran += lastResultSet(db, sql, w, maxBytes - written, maxStatements, ran);
        written += qint64(one.size());
        out.encoded(one);
    }
    out.endArray();
}

qint64 DataServer::rowCount(Db &db, const QString &sql, int maxStatements)
{
    qint64 count = 0;
    runStatements(db, sql, [&](sqlite3_stmt *st) {
        count = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            ++count;
        if (rc != SQLITE_DONE)
            stepFailed(st);
    }, maxStatements);
    return count;
}

bool DataServer::firstValue(Db &db, const QString &sql, QString *value, int maxStatements)
{
    bool found = false;
    runStatements(db, sql, [&](sqlite3_stmt *st) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            if (!found) {
                switch (sqlite3_column_type(st, 0)) {
                case SQLITE_INTEGER: *value = QString::number(sqlite3_column_int64(st, 0)); break;
                case SQLITE_FLOAT: *value = realText(sqlite3_column_double(st, 0)); break;
                case SQLITE_TEXT:   // a blob gives its bytes as text
                case SQLITE_BLOB:
                    *value = QString::fromUtf8(static_cast<const char *>(sqlite3_column_blob(st, 0)),
                                               sqlite3_column_bytes(st, 0));
                    break;
                default: value->clear(); break;
                }
                found = true;
            }
        } else if (rc != SQLITE_DONE) {
            stepFailed(st);
        }
    }, maxStatements);
    return found;
}

QStringList DataServer::batchLines(const QString &text)
{
    QStringList out;
    for (const QString &line : text.split(QStringLiteral("\r\n")))
        if (!line.trimmed().isEmpty())
            out << line;
    return out;
}

namespace {

// The statements of a write, inside the caller's transaction. Throws SqlError.
void runBatchStatements(Db &db, const QStringList &statements)
{
    for (const QString &s : statements)
        runStatements(db, s, [](sqlite3_stmt *st) {
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE)
                stepFailed(st);
        });
}

// The key of a write call (empty: none); a malformed one is refused.
QString writeKeyOf(const RpcRequest &req)
{
    const QString &key = req.writeKey;
    if (key.size() > WriteKeys::kMaxKeyLength)
        throw RpcError(400, QStringLiteral("请求格式错误：X-Write-Key过长"));
    return key;
}

} // namespace

qint64 DataServer::dataBytes(Db &db)
{
    Db::Trusted t(db);
    return db.row(QStringLiteral("PRAGMA page_count")).value(0).toLongLong()
         * db.row(QStringLiteral("PRAGMA page_size")).value(0).toLongLong();
}

qint64 DataServer::keyWaitMs() const { return (qint64(m_limits.sqlSeconds) + m_limits.lockWaitSeconds) * 1000; }

bool DataServer::writeOnce(Db &db, const Call &call, const RpcRequest &req, const std::function<void()> &write,
                           QString *hint, const GrowthCheck &growth, bool answers)
{
    const QString key = writeKeyOf(req);
    std::optional<WriteKeys::Flight> flight;
    if (!key.isEmpty()) {
        flight.emplace(m_keys, call.name, key, keyWaitMs());
        if (!*flight)
            throw RpcError(503, QStringLiteral("服务器正忙：同一次保存仍在进行，请稍后再试"));
    }
    try {
        db.begin();
        const WriteKeys::Write identity{req.method, req.bodyDigest};
        if (!key.isEmpty()) {
            if (const std::optional<WriteKeys::Answer> first = WriteKeys::applied(db, key, identity)) {
                db.rollback();
                *hint = first->hint;
                return first->result;
            }
        }
        const qint64 before = growth ? dataBytes(db) : 0;
        const qint64 liveBefore = growth ? DataSetStore::liveBytes(db) : 0;
        const qint64 logBefore = call.temp ? call.temp->logGrowth() : 0;
        db.takeWriteAnswer();
        write();
        // What the write's own SQL gave back (writeanswer()): its hint, kept under its key.
        const QString answer = answers ? db.takeWriteAnswer().value_or(QString()) : QString();
        if (growth) {
            // Every write but one that only frees rows is asked about (deletes go on at the quota
            // and near the reserve): the log it grew, and the log that is there already (a reader
            // kept it from being checkpointed), count in the shop's quota as the pages do. A write
            // refused for the disk keeps no key: sent again later, it may run.
            const qint64 grown = dataBytes(db) - before;
            const qint64 logGrown = call.temp ? call.temp->logGrowth() - logBefore : 0;
            const bool freeing = grown <= 0 && DataSetStore::liveBytes(db) < liveBefore;
            if (const QString refusal = freeing ? QString() : growth(std::max<qint64>({grown, logGrown, 0}), grown <= 0);
                !refusal.isEmpty()) {
                db.rollback();
                trimLog(db);
                *hint = refusal;
                return false;
            }
        }
        if (!key.isEmpty())
            WriteKeys::record(db, key, {true, answer}, identity);
        const qint64 size = growth ? dataBytes(db) : 0;
        db.commit();
        if (growth)
            m_store.tempDisk().committed(m_store.path(call.name), size);
        trimLog(db);
        *hint = answer;
        return true;
    } catch (const SqlError &e) {
        db.rollback();
        trimLog(db);
        if (e.corrupt())
            m_store.markDamaged(call.name);
        *hint = chineseSqlError(e.message());
        if (!key.isEmpty() && !e.corrupt())
            recordRefusal(db, key, *hint, {req.method, req.bodyDigest});
        return false;
    }
}

void DataServer::recordRefusal(Db &db, const QString &key, const QString &hint, const WriteKeys::Write &write)
{
    // The refusal (a guard's reason) stays under the key, so that a client whose reply was lost and
    // asks after the key is told that reason, not that the write never came.
    try {
        db.begin();
        WriteKeys::record(db, key, {false, hint}, write);
        db.commit();
    } catch (const SqlError &e) {
        db.rollback();
        qInfo().noquote() << "the refusal of write" << key << "was not kept:" << e.message();
    }
}

RpcReply DataServer::writeState(const RpcRequest &req)
{
    Call call;
    auto db = openCall(req, &call);
    const QString key = writeKeyOf(req);
    if (key.isEmpty())
        throw RpcError(500, QStringLiteral("缺少写入键：查询保存结果须以X-Write-Key注明"));
    WriteKeys::Flight flight(m_keys, call.name, key, keyWaitMs());
    if (!flight)
        throw RpcError(503, QStringLiteral("服务器正忙：同一次保存仍在进行，请稍后再试"));
    try {
        db->begin();
        if (const std::optional<WriteKeys::Answer> first = WriteKeys::applied(*db, key)) {
            db->rollback();
            return boolReply(first->result, {first->hint});
        }
        // Never applied: from now on the write is refused under its key, should it still arrive.
        WriteKeys::record(*db, key, {false, WriteKeys::notAppliedText()});
        db->commit();
        return boolReply(false, {WriteKeys::notAppliedText()});
    } catch (const SqlError &e) {
        db->rollback();
        throw callFailed(call, e);
    }
}

TokenSigner::Claims DataServer::checkSession(const RpcRequest &req, const QString &dataSet)
{
    TokenSigner::Claims c;
    if (req.session.isEmpty())
        throw RpcError(403, QStringLiteral("尚未登录：请先登录数据帐套"));
    if (!verifiedSession(req.session, &c))
        throw RpcError(403, QStringLiteral("登录已失效，请重新登录"));
    if (c.dataSet != dataSet)
        throw RpcError(403, QStringLiteral("本次登录属于另一个数据帐套，请重新登录"));
    const UserState user = userState(dataSet, c.subject);
    if (!user.active) {
        m_store.endSession(c.session);
        // The reason tells the client that logging in again with the same user is of no use.
        throw RpcError(403, QStringLiteral("该用户已被禁用或删除，请重新登录"),
                       QStringLiteral("user-invalid"));
    }
    // The reason tells the client not to log in again by itself with the password it holds.
    if (user.epoch != c.epoch && user.keptSession != c.session) {
        m_store.endSession(c.session);
        QString code;
        const QString why = endedWhy(dataSet, c, &code);
        throw RpcError(403, why, code);
    }
    if (const QString why = m_store.endedReason(c.session); !why.isEmpty())
        throw RpcError(403, why, QStringLiteral("session-ended"));
    // Work sessions idle too long end now and then, whatever the call.
    const qint64 now = nowMs();
    qint64 last = m_lastSweep.load();
    if (now - last > 30000 && m_lastSweep.compare_exchange_strong(last, now))
        m_store.sweepSessions(now);
    return c;
}

TokenSigner::Claims DataServer::sessionOf(const RpcRequest &req)
{
    TokenSigner::Claims c;
    if (!req.session.isEmpty() && verifiedSession(req.session, &c))
        return checkSession(req, c.dataSet);
    return checkSession(req, QString());   // refuses: no session, or not a valid one
}

bool DataServer::verifiedSession(const QString &token, TokenSigner::Claims *claims)
{
    const qint64 nowS = QDateTime::currentSecsSinceEpoch();   // token expiry is wall-clock time
    {
        QMutexLocker lock(&m_verifiedLock);
        const auto it = m_verified.constFind(token);
        if (it != m_verified.constEnd() && nowS < it->expiry) {
            *claims = *it;
            return true;
        }
    }
    if (!m_signer.verify(token, TokenSigner::Kind::Session, claims))
        return false;
    QMutexLocker lock(&m_verifiedLock);
    if (m_verified.size() >= 4096)   // a bound, not a policy: the busy sessions come back at once
        m_verified.clear();
    m_verified.insert(token, *claims);
    return true;
}

DataServer::UserState DataServer::userState(const QString &dataSet, const QString &userId)
{
    const qint64 now = nowMs();
    {
        QMutexLocker lock(&m_usersLock);
        const auto ds = m_users.constFind(dataSet);
        if (ds != m_users.constEnd()) {
            const auto u = ds->constFind(userId);
            if (u != ds->constEnd() && now - u->checkedMs < kUserCheckMs)
                return *u;
        }
    }
    UserState state;
    state.checkedMs = now;
    try {
        auto db = m_store.connect(dataSet, DbRole::Admin);
        const QVariantList row = db->row(QStringLiteral("select IfNull(u.FValid,1),IfNull(e.FEpoch,0),IfNull(e.FKeptSession,'') "
                                                        "from cq_user u left join cq_user_epoch e on e.FUserID=u.FUserID "
                                                        "where u.FUserID=?"),
                                         {userId});
        state.active = !row.isEmpty() && row[0].toLongLong() != 0;
        state.epoch = row.value(1).toLongLong();
        state.keptSession = row.value(2).toString();
    } catch (const SqlError &e) {
        if (e.corrupt())
            m_store.markDamaged(dataSet);
        throw RpcError(500, chineseSqlError(e.message()));
    }
    QMutexLocker lock(&m_usersLock);
    m_users[dataSet].insert(userId, state);
    return state;
}

namespace {

constexpr char kProfileSep = '\x1f';

} // namespace

QByteArray DataServer::userProfile(const QString &dataSet, const QString &userId)
{
    try {
        auto db = m_store.connect(dataSet, DbRole::Admin);
        const QVariantList row = db->row(
            QStringLiteral("select u.FUserName,IfNull(u.FIfAdmin,0),upper(IfNull(u.FPassword,'')),"
                           "(select IfNull(group_concat(FPermissionID),'') from (select FPermissionID from "
                           "cq_UserPermission where FUserID=u.FUserID order by FPermissionID)) "
                           "from cq_user u where u.FUserID=?"),
            {userId});
        if (row.size() < 4)
            return QByteArray();
        // The password and the rights only as digests under the secret: the token is readable.
        const auto digest = [this](const QVariant &v) {
            return m_signer.mac("profile\n" + v.toString().toUtf8()).left(8).toHex();
        };
        return row[0].toString().toUtf8() + kProfileSep + QByteArray::number(row[1].toLongLong() != 0) + kProfileSep
            + digest(row[2]) + kProfileSep + digest(row[3]);
    } catch (const SqlError &) {
        return QByteArray();
    }
}

QString DataServer::endedWhy(const QString &dataSet, const TokenSigner::Claims &c, QString *code)
{
    *code = QStringLiteral("session-ended");
    const QList<QByteArray> was = c.profile.split(kProfileSep);
    const QList<QByteArray> now = userProfile(dataSet, c.subject).split(kProfileSep);
    if (was.size() != 4 || now.size() != 4)
        return QStringLiteral("本次登录已失效：该用户的密码已更改，或曾被禁用、删除，请重新登录");
    if (was[0] != now[0]) {
        *code = QStringLiteral("user-renamed");
        return QStringLiteral("本次登录已失效：该用户已改名为【%1】，请以新的用户名称重新登录")
            .arg(QString::fromUtf8(now[0]));
    }
    QStringList changed;
    if (was[2] != now[2])
        changed << QStringLiteral("密码");
    if (was[1] != now[1])
        changed << QStringLiteral("管理员身份");
    if (was[3] != now[3])
        changed << QStringLiteral("权限");
    if (changed.isEmpty()) {
        // Everything compares equal again: the changes made since the session's login were undone.
        // The epoch's record of what changed since then tells which they were.
        const QList<int> undone = changedSince(dataSet, c);
        if (undone.isEmpty())
            return QStringLiteral("本次登录已失效：该用户的资料曾被更改，请重新登录");
        if (undone.contains(4) || undone.contains(6))
            return QStringLiteral("本次登录已失效：该用户曾被禁用或删除，请重新登录");
        for (const auto &[what, word] : {std::pair{1, "密码"}, std::pair{3, "管理员身份"}, std::pair{5, "权限"},
                                         std::pair{2, "用户名称"}}) {
            if (undone.contains(what))
                changed << QString::fromUtf8(word);
        }
    }
    return QStringLiteral("本次登录已失效：该用户的%1已更改，请重新登录").arg(changed.join(QChar(0x3001)));
}

QList<int> DataServer::changedSince(const QString &dataSet, const TokenSigner::Claims &c)
{
    QList<int> what;
    try {
        auto db = m_store.connect(dataSet, DbRole::Admin);
        const QList<QVariantList> rows =
            db->rows(QStringLiteral("select FWhat from cq_user_epoch_change where FUserID=? and FEpoch>? order by FWhat"),
                     {c.subject, c.epoch});
        for (const QVariantList &row : rows)
            what << row.value(0).toInt();
    } catch (const SqlError &) {
        // A data set without the record (not yet caught up): the reason names every kind of change.
    }
    return what;
}

void DataServer::forgetUsers(const QString &dataSet)
{
    QMutexLocker lock(&m_usersLock);
    m_users.remove(dataSet);
}

RpcReply DataServer::login(const RpcRequest &req)
{
    req.args.require(7);
    const QString dbName = req.args.text(1);
    const QString user = req.args.text(2).trimmed();
    const QString pwd = req.args.text(3).trimmed().toUpper();
    auto refuse = [](const QString &hint) {
        return boolReply(false, {QString(), QString(), QString(), QString(), QString(), hint, false});
    };
    // A login presenting its current session ends that session (and its work tables).
    TokenSigner::Claims old;
    if (!req.session.isEmpty() && m_signer.verify(req.session, TokenSigner::Kind::Session, &old))
        m_store.endSession(old.session);

    const qint64 now = nowMs();
    const QString peerKey = QStringLiteral("peer:") + req.peer;
    const QString accountKey = QStringLiteral("user:") + dbName + QLatin1Char('/') + user.toLower();
    bool accountLocked = false;
    const qint64 peerWait = m_peers.wait(peerKey, now);
    const qint64 accountWait = m_accounts.wait(accountKey, req.peer, now, &accountLocked);
    if (const qint64 wait = std::max(peerWait, accountWait)) {
        if ((peerWait > 0 && m_peers.lockedOut(peerKey, now)) || accountLocked)
            return refuse(QStringLiteral("登录失败次数过多，已暂时锁定，请%1分钟后再试！").arg((wait + 59) / 60));
        return refuse(QStringLiteral("登录尝试过于频繁，请%1秒后再试！").arg(wait));
    }
    if (!DataSetStore::validName(dbName) || !m_store.exists(dbName)) {
        m_peers.failed(peerKey, now);
        return refuse(QStringLiteral("数据帐套不存在！"));
    }
    QVariantList row;
    try {
        auto db = m_store.connect(dbName, DbRole::Admin);
        row = db->row(QStringLiteral("select u.FUserID,IfNull(u.FUserCode,''),u.FUserName,IfNull(u.FPassword,''),"
                                     "IfNull(u.FIfAdmin,0),IfNull(u.FValid,1),IfNull(e.FEpoch,0) from cq_user u "
                                     "left join cq_user_epoch e on e.FUserID=u.FUserID where u.FUserName=? COLLATE NOCASE"),
                      {user});
    } catch (const SqlError &e) {
        if (e.corrupt())
            m_store.markDamaged(dbName);
        throw RpcError(500, chineseSqlError(e.message()));
    }
    // An address that has not logged in to the account before hears the outcome only after the
    // account-wide delay, right or wrong.
    const qint64 hold = m_accounts.begin(accountKey, req.peer, now);
    auto held = [hold](RpcReply r) {
        r.holdMs = int(hold);
        return r;
    };
    // The same comparison whether or not the user exists.
    const QByteArray stored = row.isEmpty() ? QByteArray(pwd.toUtf8().size(), '\0') : row[3].toString().toUpper().toUtf8();
    if (!sameBytes(stored, pwd.toUtf8()) || row.isEmpty()) {
        m_peers.failed(peerKey, now);
        m_accounts.failed(accountKey, req.peer, now);
        return held(refuse(QStringLiteral("用户名或密码错误！")));
    }
    if (row[5].toLongLong() == 0)
        return held(refuse(QStringLiteral("该用户已被禁用！")));
    m_accounts.succeeded(accountKey, req.peer, now);
    const QString userId = row[0].toString();
    RpcReply r = boolReply(true, {userId, row[1].toString(), row[2].toString(), row[3].toString(),
                                  row[4].toString(), QStringLiteral("登录成功"), true});
    r.extra.insert(QStringLiteral("session"), m_signer.issueSession(dbName, userId, row[6].toLongLong(), 12 * 3600,
                                                                    userProfile(dbName, userId)));
    return held(std::move(r));
}

RpcReply DataServer::create(const RpcRequest &req)
{
    req.args.require(7);
    NewDataSet ds{req.args.text(1), req.args.text(2).trimmed(), req.args.text(3).trimmed(), req.args.text(4),
                  req.args.text(5), req.args.text(6)};
    TokenSigner::Claims c;
    if (req.ticket.isEmpty() || !m_signer.verify(req.ticket, TokenSigner::Kind::Ticket, &c) || c.dataSet != ds.name)
        throw RpcError(403, QStringLiteral("没有创建此数据帐套的有效凭证，请重新注册"));
    if (ds.superUser.isEmpty() || ds.passwordHex.isEmpty())
        return boolReply(false);
    // A new data set is growth of the disk: the room its sign-up held, else refused near the
    // reserve (a full disk answers no 500). Held until the file is made.
    QString why;
    const std::shared_ptr<void> room = m_store.newDataSetRoom(ds.name, &why);
    if (!room) {
        qWarning("data set %s not created: %s", qPrintable(ds.name), qPrintable(why));
        RpcReply r = boolReply(false);
        r.extra.insert(QStringLiteral("reason"), why);
        return r;
    }
    QString error;
    const bool ok = m_store.create(ds, &error);
    if (!ok)
        qWarning("data set %s not created: %s", qPrintable(ds.name), qPrintable(error));
    return boolReply(ok);
}

// A backup is a copy named "<data set>(…)": the data set's own name, one pair of brackets, the
// text trimmed and in Unicode normal form C. A shop keeps at most backupsPerShop of them and
// makes one at a time; a backup is never backed up itself (its copies would count apart).
RpcReply DataServer::backup(const RpcRequest &req)
{
    const QString name = req.args.text(0);
    checkSession(req, name);
    const QString target = req.args.text(1).trimmed().normalized(QString::NormalizationForm_C);
    // Every refusal answers false with its reason in Chinese (the reply's "reason", shown by the
    // client), the log's English after it.
    const auto refused = [&](const QString &reason, const char *log) {
        qWarning("backup of %s refused: %s", qPrintable(name), log);
        RpcReply r = boolReply(false);
        r.extra.insert(QStringLiteral("reason"), reason);
        return r;
    };
    if (DataSetStore::isBackup(name))
        return refused(QStringLiteral("备份帐套不能再备份"), "it is a backup itself");
    const QString prefix = name + QLatin1Char('(');
    const QString inner = target.mid(prefix.size(), target.size() - prefix.size() - 1);
    if (!target.startsWith(prefix) || !target.endsWith(QLatin1Char(')')) || inner.trimmed().isEmpty()
        || inner.contains(QLatin1Char('(')) || inner.contains(QLatin1Char(')')) || !DataSetStore::validName(target))
        return refused(QStringLiteral("备份名称应为“%1(…)”").arg(name),
                       qPrintable(QStringLiteral("the name %1 is not \"%2(…)\"").arg(target, name)));
    {
        QMutexLocker lock(&m_backupLock);
        if (m_backingUp.contains(name))
            return refused(QStringLiteral("本店正在备份，请稍后再试"), "a backup of it is running");
        if (m_store.backupCount(name) >= m_limits.backupsPerShop)
            return refused(QStringLiteral("本店已有%1个备份，不能再备份；旧备份请联系服务商删除").arg(m_limits.backupsPerShop),
                           qPrintable(QStringLiteral("it has %1 backups already (limit backups-per-shop)")
                                          .arg(m_limits.backupsPerShop)));
        m_backingUp.insert(name);
    }
    // The copy counts in the shop's quota and must leave the disk's reserve.
    qint64 size = m_store.fileBytes(name);
    try {
        auto db = m_store.connect(name, DbRole::Admin);
        size = dataBytes(*db);   // what the copy holds: the pages, not a log's leftovers
    } catch (const SqlError &) {
    }
    QString error = m_store.growthRefusal(name, size, DataSetStore::Growth::Backup);
    // What the copy will hold stays taken while it is written: other growth cannot take it meanwhile.
    const std::shared_ptr<void> held = error.isEmpty() ? m_store.tempDisk().hold(size) : nullptr;
    const bool ok = error.isEmpty() && m_store.copy(name, target, false, &error);
    {
        QMutexLocker lock(&m_backupLock);
        m_backingUp.remove(name);
    }
    if (!ok)
        return refused(chineseOr(error, QStringLiteral("备份失败，请稍后再试")), qPrintable(error));
    return boolReply(true);
}

RpcReply DataServer::upload(const RpcRequest &req, const char *table, const char *blobColumn, const char *keyColumn)
{
    const QString dbName = req.args.text(1);
    checkSession(req, dbName);
    const QString id = req.args.text(2).trimmed();
    const QByteArray bytes = req.args.bytes(4);
    bool ok = false;
    const qint64 key = id.toLongLong(&ok);
    if (!ok)
        return boolReply(false, {QStringLiteral("记录编号无效：%1").arg(id)});
    Call call;
    call.name = dbName;
    chargeToShop(&call);
    DbLease db = [&] {
        try {
            return m_store.connect(dbName, DbRole::Client);
        } catch (const SqlError &e) {
            if (e.corrupt())
                m_store.markDamaged(dbName);
            throw RpcError(500, chineseSqlError(e.message()));
        }
    }();
    QString hint;
    const bool written = writeOnce(*db, call, req, [&] {
        const int changed = db->exec(QStringLiteral("update %1 set %2=? where %3=?")
                                         .arg(QLatin1String(table), QLatin1String(blobColumn), QLatin1String(keyColumn)),
                                     {bytes, key});
        if (changed == 0)
            throw SqlError(QStringLiteral("记录不存在：%1").arg(id));
    }, &hint, growthCheck(dbName));
    return boolReply(written, {hint});
}

// Each data call names the data set at position 1 and must carry that data set's session.
DbLease DataServer::openCall(const RpcRequest &req, Call *call)
{
    req.args.integer(0);   // the SQL dialect must at least be a number
    call->name = req.args.text(1);
    call->claims = checkSession(req, call->name);
    chargeToShop(call);
    try {
        return m_store.connect(call->name, DbRole::Client);
    } catch (const SqlError &e) {
        throw RpcError(500, chineseSqlError(e.message()));
    }
}

void DataServer::trimLog(Db &db)
{
    // A log grown past its working room (a reader kept it from being checkpointed, or a refused
    // write left its pages in it) counts in the shop's quota: it is emptied as soon as no reader
    // holds it, not left on the disk until a later write's checkpoint.
    if (db.logBytes() > m_store.logSlack())
        db.truncateLog(0);
}

void DataServer::chargeToShop(Call *call)
{
    const QString shop = DataSetStore::shopOf(call->name);
    call->temp.emplace(m_store.tempDisk(), shop);
    // What one call's uncommitted changes may make the log grow by, before its commit is checked:
    // what the shop's quota leaves, and at least the log's working room (deletes at the quota).
    if (const qint64 quota = m_store.limits().shopBytes; quota > 0)
        call->temp->setLogAllowance(std::max(quota + m_store.logSlack() - m_store.shopUsage(shop), m_store.logSlack()));
}

void DataServer::markFreeing(Call &call, const QStringList &statements)
{
    // A write of deletes only: its log may grow down to the disk's hard floor (what it frees is
    // seen at its commit; one that grew the data set after all is asked about there).
    static const QRegularExpression del(QStringLiteral("^\\s*delete\\b"), QRegularExpression::CaseInsensitiveOption);
    if (call.temp && !statements.isEmpty())
        call.temp->setFreeing(std::all_of(statements.cbegin(), statements.cend(),
                                          [](const QString &s) { return del.match(s).hasMatch(); }));
}

// Client SQL that names a work table runs on the session's own connection.
DbLease DataServer::sqlConnection(DbLease db, const Call &call, const QString &sql)
{
    try {
        if (!m_store.usesWorkTables(call.name, *db, sql))
            return db;
        { DbLease shared(std::move(db)); }   // back to the pool before the session's own is taken
        return m_store.connectSession(call.name, call.claims.session, call.claims.subject, call.claims.expiry);
    } catch (const SqlError &e) {
        if (e.corrupt())
            m_store.markDamaged(call.name);
        throw RpcError(500, chineseSqlError(e.message()));
    }
}

DataServer::GrowthCheck DataServer::growthCheck(const QString &dataSet)
{
    return [this, shop = DataSetStore::shopOf(dataSet)](qint64 grown, bool logOnly) {
        return m_store.growthRefusal(shop, grown, logOnly ? DataSetStore::Growth::Log : DataSetStore::Growth::Write);
    };
}

RpcError DataServer::callFailed(const Call &call, const SqlError &e)
{
    if (e.corrupt())
        m_store.markDamaged(call.name);
    return RpcError(500, chineseSqlError(e.message()));
}

// Several reads in one call: the texts of parameter 2, each answered as DATASRV_GET_DATASET_SIMPLE
// answers it, in one array. A batch in parameter 3 (optional) runs first, in one transaction, as
// DATASRV_SET_COMPLEXDATA runs it: a refused batch gives its hint as the first out-parameter, and
// the reads run all the same. When the reads fail after a batch, the answer is the batch's Boolean
// (no rows), the reads' failure its reason.
RpcReply DataServer::readsCall(const RpcRequest &req)
{
    const QStringList sqls = req.args.texts(2);
    if (sqls.isEmpty() || std::any_of(sqls.cbegin(), sqls.cend(), [](const QString &s) { return s.trimmed().isEmpty(); }))
        throw RpcError(500, QStringLiteral("SQL语句为空，没有可执行的内容"));
    const QStringList batch = req.args.count() > 3 ? batchLines(req.args.text(3)) : QStringList();
    Call call;
    auto db = sqlConnection(openCall(req, &call), call, (batch + sqls).join(QStringLiteral("\r\n")));
    QString hint;
    bool written = false;
    if (!batch.isEmpty()) {
        markFreeing(call, batch);
        written = writeOnce(*db, call, req, [&] { runBatchStatements(*db, batch); }, &hint, growthCheck(call.name),
                            false);
        forgetUsers(call.name);
    }
    const qint64 maxResult = maxResultBytes();
    const int maxStatements = m_limits.statementsPerRead;
    try {
        RpcReply r = writeResult(req, [&](WireWriter &w) { resultSets(*db, sqls, w, maxResult, maxStatements); });
        r.outs = QJsonArray{hint};
        return r;
    } catch (const SqlError &e) {
        const RpcError failed = callFailed(call, e);
        if (batch.isEmpty())
            throw failed;
        return batchWithoutRows(written, hint, failed);
    } catch (const RpcError &e) {
        if (batch.isEmpty())
            throw;
        return batchWithoutRows(written, hint, e);
    }
}

RpcReply DataServer::batchWithoutRows(bool written, const QString &hint, const RpcError &readFailure)
{
    // The batch's outcome stands (a stored write is never reported failed): the Boolean of a write,
    // as an answer asked after its key gives it, with the reads' failure as its reason. The client
    // reads the rows again on their own.
    RpcReply r = boolReply(written, {hint});
    r.extra.insert(QStringLiteral("reason"), readFailure.message());
    return r;
}

RpcReply DataServer::readCall(const RpcRequest &req, const ReadBody &body)
{
    Call call;
    const QString sql = sqlArg(req, 2);
    DbLease shared = openCall(req, &call);
    // A text beyond what a client connection takes is refused before it is converted again.
    if (sql.size() > kClientMaxSqlBytes)
        throw RpcError(500, QStringLiteral("SQL语句过长（最多%1 MiB）").arg(kClientMaxSqlBytes >> 20));
    // A text the connection keeps prepared is one read-only statement: the look at the schema
    // version and that statement then share one read transaction, which the lease's end closes.
    if (shared->hasKept(sql.toUtf8()))
        shared->beginRead();
    auto db = sqlConnection(std::move(shared), call, sql);
    try {
        return body(req, *db, sql);
    } catch (const SqlError &e) {
        throw callFailed(call, e);
    }
}

RpcReply DataServer::writeCall(const RpcRequest &req, const QStringList &statements)
{
    Call call;
    auto db = sqlConnection(openCall(req, &call), call, statements.join(QStringLiteral("\r\n")));
    QString hint;
    // A change of a user that this session makes does not end this session (callsession()).
    db->setCallSession(call.claims.session.toUtf8());
    markFreeing(call, statements);
    const bool ok = writeOnce(*db, call, req, [&] { runBatchStatements(*db, statements); }, &hint, growthCheck(call.name));
    db->setCallSession(QByteArray());
    forgetUsers(call.name);   // a write may have disabled or deleted a user, or changed a password
    return boolReply(ok, {hint});
}

RpcReply DataServer::setPhoto(const RpcRequest &req)
{
    Call call;
    auto db = openCall(req, &call);
    const QString name = req.args.text(2).trimmed();
    const QByteArray bytes = req.args.bytes(3);
    if (name.isEmpty())
        return boolReply(false, {QStringLiteral("图片名称为空")});
    QString hint;
    const bool ok = writeOnce(*db, call, req, [&] {
        db->exec(QStringLiteral("insert into cq_photo(FName,FPHOTO) values(?,?) "
                                "on conflict(FName) do update set FPHOTO=excluded.FPHOTO"),
                 {name, bytes});
    }, &hint, growthCheck(call.name));
    return boolReply(ok, {hint});
}

RpcReply DataServer::getPhoto(const RpcRequest &req)
{
    Call call;
    auto db = openCall(req, &call);
    const QString name = req.args.text(2).trimmed();
    try {
        Stmt st(*db, QStringLiteral("select FName,FPHOTO,FHyperlink from cq_photo where FName=?"), {name});
        return writeResult(req, [&](WireWriter &w) { writeResultSet(st.handle(), w, maxResultBytes()); });
    } catch (const SqlError &e) {
        throw callFailed(call, e);
    }
}

qint64 DataServer::maxResultBytes() const { return qint64(m_limits.resultMb) * 1024 * 1024; }

void DataServer::install(RpcServer &server)
{
    // One shop's calls never hold more than its share of the workers, with those of its backups.
    server.setQueueKey([this](const QString &session) {
        TokenSigner::Claims c;
        return verifiedSession(session, &c) ? QStringLiteral("shop:") + DataSetStore::shopOf(c.dataSet)
                   : QString();
    });
    auto read = [this](ReadBody body) {
        return [this, body](const RpcRequest &req) { return readCall(req, body); };
    };
    auto write = [this](const RpcRequest &req, const QStringList &statements) { return writeCall(req, statements); };

    server.add(QStringLiteral("EchoString"), [](const RpcRequest &req) {
        RpcReply r;
        r.result = req.args.text(0);
        return r;
    });
    server.add(QStringLiteral("ReverseString"), [](const RpcRequest &req) {
        QString s = req.args.text(0);
        std::reverse(s.begin(), s.end());
        RpcReply r;
        r.result = s;
        return r;
    });
    server.add(QStringLiteral("DATASRV_GET_LOGIN"), [this](const RpcRequest &req) { return login(req); });
    server.add(QStringLiteral("DATASRV_CREATE_DATABASE"), [this](const RpcRequest &req) { return create(req); });

    const qint64 maxResult = maxResultBytes();
    const int maxStatements = m_limits.statementsPerRead;
    const auto selectRows = read([maxResult, maxStatements](const RpcRequest &req, Db &db, const QString &sql) {
        return writeResult(req, [&](WireWriter &w) { resultSet(db, sql, w, maxResult, maxStatements); });
    });
    server.add(QStringLiteral("DATASRV_GET_DATASET_SIMPLE"), selectRows);
    server.add(QStringLiteral("DownLoadFiels"), selectRows);
    server.add(QStringLiteral("DATASRV_GET_ONLYVALUE"), read([maxStatements](const RpcRequest &, Db &db, const QString &sql) {
                   QString v;
                   const bool found = firstValue(db, sql, &v, maxStatements);
                   return boolReply(found, {found ? v : QString()});
               }));
    server.add(QStringLiteral("DATASRV_GET_RECORDCOUNT"), read([maxStatements](const RpcRequest &, Db &db, const QString &sql) {
                   RpcReply r;
                   r.result = QJsonValue(rowCount(db, sql, maxStatements));
                   return r;
               }));

    server.add(QStringLiteral("DATASRV_GET_DATASETS"), [this](const RpcRequest &req) { return readsCall(req); });
    server.add(QStringLiteral("DATASRV_GET_WRITESTATE"), [this](const RpcRequest &req) { return writeState(req); });

    server.add(QStringLiteral("DATASRV_SET_SIMPLEVALUE"), [write](const RpcRequest &req) {
        return write(req, {sqlArg(req, 2)});
    });
    server.add(QStringLiteral("DATASRV_SET_COMPLEXDATA"), [write](const RpcRequest &req) {
        const QStringList lines = batchLines(req.args.text(2));
        if (lines.isEmpty())
            throw RpcError(500, QStringLiteral("SQL语句为空：本批没有可执行的语句"));
        return write(req, lines);
    });

    server.add(QStringLiteral("UpLoadPrintTemplateFile"),
               [this](const RpcRequest &req) { return upload(req, "cq_doc_template", "FContent", "FItemID"); });
    server.add(QStringLiteral("UpLoadShowTemplateFile"),
               [this](const RpcRequest &req) { return upload(req, "cq_show_template", "FTemplate", "FItemID"); });
    server.add(QStringLiteral("UpLoadProductPhoto"),
               [this](const RpcRequest &req) { return upload(req, "cqproduct", "FCPPHOTO", "FModelID"); });
    server.add(QStringLiteral("UpLoadEmployeePhoto"),
               [this](const RpcRequest &req) { return upload(req, "piperlink", "FEMPhoto", "FItemID"); });

    server.add(QStringLiteral("DATASRV_SET_PHOTO"), [this](const RpcRequest &req) { return setPhoto(req); });
    server.add(QStringLiteral("DATASRV_GET_PHOTO"), [this](const RpcRequest &req) { return getPhoto(req); });

    server.add(QStringLiteral("VacuumDataBase"), [this](const RpcRequest &req) {
        const QString name = req.args.text(1);
        checkSession(req, name);
        QString error;
        const bool ok = m_store.vacuum(name, &error);
        RpcReply r = boolReply(ok);
        if (!ok) {
            qWarning("compacting %s failed: %s", qPrintable(name), qPrintable(error));
            r.extra.insert(QStringLiteral("reason"), chineseOr(error, QStringLiteral("压缩数据库失败，请稍后再试")));
        }
        return r;
    });
    server.add(QStringLiteral("DATASRV_BACKUP_USERDATA"), [this](const RpcRequest &req) { return backup(req); });
}

} // namespace tavrin::cloud

#include "DataServer.h"

#include <QJsonArray>

#include <sqlite3.h>

#include <functional>

namespace tavrin::cloud {

namespace {

[[noreturn]] void stepFailed(sqlite3_stmt *st) { throw SqlError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(st)))); }

// Runs every statement of the text in order. A statement that yields columns is handed to
// onRows, which steps it itself; the others run to their end.
void runStatements(Db &db, const QString &sql, const std::function<void(sqlite3_stmt *)> &onRows)
{
    const QByteArray text = sql.toUtf8();
    const char *p = text.constData();
    const char *end = p + text.size();
    while (p < end) {
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(db.handle(), p, int(end - p), &st, &tail) != SQLITE_OK)
            throw SqlError(db.lastError());
        const bool advanced = tail && tail > p;
        p = advanced ? tail : end;
        if (!st)
            continue;   // blanks or a comment
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(st, sqlite3_finalize);
        if (sqlite3_column_count(st) > 0) {
            onRows(st);
        } else {
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
            if (rc != SQLITE_DONE)
                stepFailed(st);
        }
    }
}

QString sqlArg(const RpcRequest &req, int i)
{
    const QString sql = req.args.text(i);
    if (sql.trimmed().isEmpty())
        throw RpcError(500, QStringLiteral("empty SQL: nothing to run"));
    return sql;
}

RpcReply boolReply(bool ok, const QJsonArray &outs = {})
{
    RpcReply r;
    r.outs = outs;
    r.result = ok;
    return r;
}

} // namespace

void DataServer::resultSet(Db &db, const QString &sql, WireWriter &out)
{
    bool any = false;
    runStatements(db, sql, [&](sqlite3_stmt *st) {
        out.reset();   // the last statement that yields rows gives the result
        writeResultSet(st, out);
        any = true;
    });
    if (!any)
        writeEmptyResultSet(out);
}

qint64 DataServer::rowCount(Db &db, const QString &sql)
{
    qint64 count = 0;
    runStatements(db, sql, [&](sqlite3_stmt *st) {
        count = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            ++count;
        if (rc != SQLITE_DONE)
            stepFailed(st);
    });
    return count;
}

bool DataServer::firstValue(Db &db, const QString &sql, QString *value)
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
    });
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

bool DataServer::runWrite(Db &db, const QStringList &statements, QString *hint)
{
    try {
        db.begin();
        for (const QString &s : statements)
            runStatements(db, s, [](sqlite3_stmt *st) {
                int rc;
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                }
                if (rc != SQLITE_DONE)
                    stepFailed(st);
            });
        db.commit();
        hint->clear();
        return true;
    } catch (const SqlError &e) {
        db.rollback();
        *hint = e.message();
        return false;
    }
}

void DataServer::checkSession(const RpcRequest &req, const QString &dataSet) const
{
    TokenSigner::Claims c;
    if (req.session.isEmpty())
        throw RpcError(403, QStringLiteral("no session: log in to the data set first"));
    if (!m_signer.verify(req.session, TokenSigner::Kind::Session, &c))
        throw RpcError(403, QStringLiteral("invalid or expired session"));
    if (c.dataSet != dataSet)
        throw RpcError(403, QStringLiteral("the session belongs to another data set"));
}

RpcReply DataServer::login(const RpcRequest &req)
{
    const QString dbName = req.args.text(1);
    const QString user = req.args.text(2).trimmed();
    const QString pwd = req.args.text(3).trimmed().toUpper();
    req.args.require(7);
    auto refuse = [](const QString &hint) {
        return boolReply(false, {QString(), QString(), QString(), QString(), QString(), hint, false});
    };
    if (!DataSetStore::validName(dbName) || !m_store.exists(dbName))
        return refuse(QStringLiteral("数据帐套不存在！"));
    QVariantList row;
    try {
        auto db = m_store.connect(dbName, DbRole::Admin);
        row = db->row(QStringLiteral("select FUserID,IfNull(FUserCode,''),FUserName,IfNull(FPassword,''),"
                                     "IfNull(FIfAdmin,0),IfNull(FValid,1) from cq_user where FUserName=? COLLATE NOCASE"),
                      {user});
    } catch (const SqlError &e) {
        throw RpcError(500, e.message());
    }
    if (row.isEmpty() || !sameBytes(row[3].toString().toUpper().toUtf8(), pwd.toUtf8()))
        return refuse(QStringLiteral("用户名或密码错误！"));
    if (row[5].toLongLong() == 0)
        return refuse(QStringLiteral("该用户已被禁用！"));
    const QString userId = row[0].toString();
    RpcReply r = boolReply(true, {userId, row[1].toString(), row[2].toString(), row[3].toString(),
                                  row[4].toString(), QStringLiteral("登录成功"), true});
    r.extra.insert(QStringLiteral("session"), m_signer.issueSession(dbName, userId));
    return r;
}

RpcReply DataServer::create(const RpcRequest &req)
{
    req.args.require(7);
    NewDataSet ds{req.args.text(1), req.args.text(2).trimmed(), req.args.text(3).trimmed(), req.args.text(4),
                  req.args.text(5), req.args.text(6)};
    TokenSigner::Claims c;
    if (req.ticket.isEmpty() || !m_signer.verify(req.ticket, TokenSigner::Kind::Ticket, &c) || c.dataSet != ds.name)
        throw RpcError(403, QStringLiteral("no valid creation ticket for this data set"));
    if (ds.superUser.isEmpty() || ds.passwordHex.isEmpty())
        return boolReply(false);
    return boolReply(m_store.create(ds));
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
    try {
        auto db = m_store.connect(dbName, DbRole::Client);
        db->begin();
        const int changed = db->exec(QStringLiteral("update %1 set %2=? where %3=?")
                                         .arg(QLatin1String(table), QLatin1String(blobColumn), QLatin1String(keyColumn)),
                                     {bytes, key});
        if (changed == 0) {
            db->rollback();
            return boolReply(false, {QStringLiteral("记录不存在：%1").arg(id)});
        }
        db->commit();
        return boolReply(true, {QString()});
    } catch (const SqlError &e) {
        return boolReply(false, {e.message()});
    }
}

void DataServer::install(RpcServer &server)
{
    // Each data call names the data set at position 1 and must carry that data set's session.
    auto withDb = [this](const RpcRequest &req, DbRole role) {
        req.args.integer(0);   // the SQL dialect must at least be a number
        const QString name = req.args.text(1);
        checkSession(req, name);
        try {
            return m_store.connect(name, role);
        } catch (const SqlError &e) {
            throw RpcError(500, e.message());
        }
    };
    auto read = [withDb](std::function<RpcReply(const RpcRequest &, Db &, const QString &)> body) {
        return [withDb, body](const RpcRequest &req) {
            auto db = withDb(req, DbRole::Client);
            const QString sql = sqlArg(req, 2);
            try {
                return body(req, *db, sql);
            } catch (const SqlError &e) {
                throw RpcError(500, e.message());
            }
        };
    };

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

    const auto selectRows = read([](const RpcRequest &req, Db &db, const QString &sql) {
        return writeResult(req, [&](WireWriter &w) { resultSet(db, sql, w); });
    });
    server.add(QStringLiteral("DATASRV_GET_DATASET_SIMPLE"), selectRows);
    server.add(QStringLiteral("DownLoadFiels"), selectRows);
    server.add(QStringLiteral("DATASRV_GET_ONLYVALUE"), read([](const RpcRequest &, Db &db, const QString &sql) {
                   QString v;
                   const bool found = firstValue(db, sql, &v);
                   return boolReply(found, {found ? v : QString()});
               }));
    server.add(QStringLiteral("DATASRV_GET_RECORDCOUNT"), read([](const RpcRequest &, Db &db, const QString &sql) {
                   RpcReply r;
                   r.result = QJsonValue(rowCount(db, sql));
                   return r;
               }));

    server.add(QStringLiteral("DATASRV_SET_SIMPLEVALUE"), [withDb](const RpcRequest &req) {
        auto db = withDb(req, DbRole::Client);
        QString hint;
        const bool ok = runWrite(*db, {sqlArg(req, 2)}, &hint);
        return boolReply(ok, {hint});
    });
    server.add(QStringLiteral("DATASRV_SET_COMPLEXDATA"), [withDb](const RpcRequest &req) {
        auto db = withDb(req, DbRole::Client);
        const QStringList lines = batchLines(req.args.text(2));
        if (lines.isEmpty())
            throw RpcError(500, QStringLiteral("empty SQL: the batch holds no statement"));
        QString hint;
        const bool ok = runWrite(*db, lines, &hint);
        return boolReply(ok, {hint});
    });

    server.add(QStringLiteral("UpLoadPrintTemplateFile"),
               [this](const RpcRequest &req) { return upload(req, "cq_doc_template", "FContent", "FItemID"); });
    server.add(QStringLiteral("UpLoadShowTemplateFile"),
               [this](const RpcRequest &req) { return upload(req, "cq_show_template", "FTemplate", "FItemID"); });
    server.add(QStringLiteral("UpLoadProductPhoto"),
               [this](const RpcRequest &req) { return upload(req, "cqproduct", "FCPPHOTO", "FModelID"); });
    server.add(QStringLiteral("UpLoadEmployeePhoto"),
               [this](const RpcRequest &req) { return upload(req, "piperlink", "FEMPhoto", "FItemID"); });

    server.add(QStringLiteral("DATASRV_SET_PHOTO"), [withDb](const RpcRequest &req) {
        auto db = withDb(req, DbRole::Client);
        const QString name = req.args.text(2).trimmed();
        const QByteArray bytes = req.args.bytes(3);
        if (name.isEmpty())
            return boolReply(false, {QStringLiteral("图片名称为空")});
        try {
            db->begin();
            db->exec(QStringLiteral("insert into cq_photo(FName,FPHOTO) values(?,?) "
                                    "on conflict(FName) do update set FPHOTO=excluded.FPHOTO"),
                     {name, bytes});
            db->commit();
            return boolReply(true, {QString()});
        } catch (const SqlError &e) {
            db->rollback();
            return boolReply(false, {e.message()});
        }
    });
    server.add(QStringLiteral("DATASRV_GET_PHOTO"), [withDb](const RpcRequest &req) {
        auto db = withDb(req, DbRole::Client);
        const QString name = req.args.text(2).trimmed();
        try {
            Stmt st(*db, QStringLiteral("select FName,FPHOTO,FHyperlink from cq_photo where FName=?"), {name});
            return writeResult(req, [&](WireWriter &w) { writeResultSet(st.handle(), w); });
        } catch (const SqlError &e) {
            throw RpcError(500, e.message());
        }
    });

    server.add(QStringLiteral("VacuumDataBase"), [this](const RpcRequest &req) {
        const QString name = req.args.text(1);
        checkSession(req, name);
        return boolReply(m_store.vacuum(name));
    });
    server.add(QStringLiteral("DATASRV_BACKUP_USERDATA"), [this](const RpcRequest &req) {
        const QString name = req.args.text(0);
        const QString backup = req.args.text(1);
        checkSession(req, name);
        return boolReply(m_store.copy(name, backup, false));
    });
}

} // namespace tavrin::cloud

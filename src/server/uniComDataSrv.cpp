/*
 * Client wrappers for the data server: user login and data-set creation (split into Call and Apply
 * halves, like the control-server wrappers), single statements, batches and keyed batches,
 * result-set reads, file uploads and downloads, backup and compaction, and the master-data caches.
 * Every call goes through dataCall with the calling thread's session dialect and data set. A
 * thread-local read-ahead store, filled by ReadAheadScope in one round trip, lets later
 * DATASRV_GetValue, GetRecordCount, OpenDataSet(s) and download calls with the same SQL text take
 * their rows from it once each instead of calling the server. Downloaded files are written whole
 * through QSaveFile.
 */
#include "server/uniComDataSrv.h"
#include "server/U_CTRL_SRV_INTERFACE.h"
#include "server/U_DATA_SRV_INTERFACE.h"
#include "server/Session.h"
#include "server/uniData.h"
#include "server/WritePress.h"
#include "server/CallPattern.h"
#include "platform/MessageTexts.h"
#include "platform/PrivateFiles.h"
#include "platform/UiSeam.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QSaveFile>

namespace tavrin {

namespace {

// The dialect and data set of the calling thread's session (a write thread's copy, Session.h).
int sessionDialect() { return CurrentSession().dialect; }
// Each call takes its own copy of the session, so the upload calls below fetch it twice: once for
// the dialect and once for the data set.
QString sessionDataSet() { return CurrentSession().dataSet; }

// False whenever the data module does not exist, whatever thread is calling.
bool onMainThread() { return frmData && frmData->onMainThread(); }

QString underExePath(const QString &rel)
{
    return QDir(gSysParas.ExePath()).filePath(rel);
}

// Writes a file whole or not at all: a temporary file renamed over the target.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    // QSaveFile does not create missing folders, so the target's folder is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    platform::MakePrivateFile(f);   // the shop's templates and pictures
    // A short write cancels, so the file already at path is never left half written.
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    // The rename happens in commit, so its failure is the caller's failure too.
    return f.commit();
}

bool readWhole(const QString &path, QByteArray *bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *bytes = f.readAll();
    // readAll does not report errors itself; the error is checked afterwards, so a read that broke
    // off returns false even though *bytes holds part of the file.
    return f.error() == QFile::NoError;
}

enum class Transfer { ShowTemplate, PrintTemplate, ProductPhoto, EmployeePhoto };

bool upload(Transfer kind, const QString &LocalFile, const QString &RecordId, const QString &FileName, QString &Hint)
{
    // A missing path, a folder or an empty name fails before any server call, and Hint is left
    // untouched.
    if (LocalFile.isEmpty() || !QFileInfo(LocalFile).isFile())
        return false;
    QByteArray bytes;
    if (!readWhole(LocalFile, &bytes))
        return false;
    bool ok = false;
    // One server call per upload; kind only picks which server method gets the same session,
    // record, name and bytes.
    const Outcome o = dataCall([&](TQZ_DATA_SRV_MethodsClient &p) {
        switch (kind) {
        case Transfer::ShowTemplate:
            ok = p.UpLoadShowTemplateFile(sessionDialect(), sessionDataSet(), RecordId, FileName, bytes, Hint);
            break;
        case Transfer::PrintTemplate:
            ok = p.UpLoadPrintTemplateFile(sessionDialect(), sessionDataSet(), RecordId, FileName, bytes, Hint);
            break;
        case Transfer::ProductPhoto:
            ok = p.UpLoadProductPhoto(sessionDialect(), sessionDataSet(), RecordId, FileName, bytes, Hint);
            break;
        case Transfer::EmployeePhoto:
            ok = p.UpLoadEmployeePhoto(sessionDialect(), sessionDataSet(), RecordId, FileName, bytes, Hint);
            break;
        }
    });
    // Success needs both the call to go through and the server's own flag.
    return o == Outcome::Ok && ok;
}

// Declared ahead because its definition follows readAhead, further down.
bool takeReadAheadOf(const QString &sql, DataSet &target);

bool download(const QString &path, const QString &blobColumn, const QString &SQL, bool Force)
{
    // Without Force, a local file that rounds to at least one kilobyte is kept and false is
    // returned, so false can mean "already here" as well as failure; a 300-byte file rounds to 0
    // and is fetched again.
    if (!Force && QFileInfo(path).isFile() && localFileSizeKB(path) != 0)
        return false;
    DataSet ds;
    // A file's row read ahead (a window's opening reads it with its other reads in one call).
    if (!takeReadAheadOf(SQL, ds)) {
        const Outcome o =
            dataCall([&](TQZ_DATA_SRV_MethodsClient &p) { ds = p.DownLoadFiels(sessionDialect(), sessionDataSet(), SQL); });
        if (o != Outcome::Ok)
            return false;
    }
    ds.first();
    // An empty result or a missing or null blob column writes nothing and keeps any file already
    // there.
    if (ds.isEmpty() || !ds.hasField(blobColumn) || ds.isNull(blobColumn))
        return false;
    return writeWhole(path, ds.asBytes(blobColumn));
}

} // namespace

// ---- Login-type calls ----

DataLoginAnswer DATASRV_UserLoginCall(const QString &HostName, const QString &Port, int SQLTYPE, const QString &DBNAME,
                                      const QString &UserName, const QString &Password, const QString &ComputerName,
                                      const QString &ComputerIP, bool SpecialFlag, bool holdSession)
{
    DataLoginAnswer a;
    // The address comes from the arguments, not from the session, since no data login exists yet.
    const HostPort addr{HostName, Port};
    const int before = unansweredCalls();
    const Outcome o = dataCall(
        [&](TQZ_DATA_SRV_MethodsClient &p) {
            // With holdSession the server's session is received into a.session; otherwise a null
            // pointer asks for none.
            a.result = p.DATASRV_GET_LOGIN(SQLTYPE, DBNAME, UserName, Password, ComputerName, ComputerIP, SpecialFlag,
                                           a.userId, a.userCode, a.userName, a.userPwd, a.admin, a.hint, a.success,
                                           holdSession ? &a.session : nullptr);
        },
        &addr);
    a.through = o == Outcome::Ok;
    // A session is held only when one was asked for and the call went through.
    a.held = holdSession && a.through;
    a.connectFailed = o == Outcome::ConnectFailed;
    a.silent = unansweredCalls() != before;
    return a;
}

bool DATASRV_ApplyUserLogin(const DataLoginAnswer &a)
{
    // A login that did not go through leaves no user behind.
    if (!a.through) {
        // gUserLoginSuccess is not among the cleared globals and keeps its earlier value.
        for (QString *s : {&gUserID, &gUserCode, &gUserName, &gUserPwd, &gIfAdmin, &gUserLoginHint})
            s->clear();
    }
    if (a.connectFailed) {
        ui::information(msg::kProgramName, QStringLiteral("无法连接数据服务，请稍后再试（DATA）！"));
        return false;
    }
    if (!a.through) {
        ui::information(msg::kProgramName, msg::kReadFailed);
        return false;
    }
    // The held session is installed before the user globals are written.
    if (a.held)
        InstallDataLogin(a.session);
    gUserID = a.userId;
    gUserCode = a.userCode;
    gUserName = a.userName;
    gUserPwd = a.userPwd;
    gIfAdmin = a.admin;
    gUserLoginHint = a.hint;
    gUserLoginSuccess = a.success;
    // Returns the server method's own result, which can differ from the success flag stored in
    // gUserLoginSuccess.
    return a.result;
}

bool DATASRV_UserLogin(const QString &HostName, const QString &Port, int SQLTYPE, const QString &DBNAME,
                       const QString &UserName, const QString &Password, const QString &ComputerName,
                       const QString &ComputerIP, bool SpecialFlag)
{
    return DATASRV_ApplyUserLogin(
        DATASRV_UserLoginCall(HostName, Port, SQLTYPE, DBNAME, UserName, Password, ComputerName, ComputerIP, SpecialFlag));
}

DataSetCreateAnswer DATASRV_CreateDatabaseCall(const QString &HostName, const QString &Port, int SQLTYPE,
                                              const QString &DBNAME, const QString &SuperUser, const QString &Password,
                                              const QString &ShopName, const QString &ShopAddress, const QString &Mail)
{
    DataSetCreateAnswer a;
    const HostPort addr{HostName, Port};
    const int before = unansweredCalls();
    const Outcome o = dataCall(
        [&](TQZ_DATA_SRV_MethodsClient &p) {
            a.created = p.DATASRV_CREATE_DATABASE(SQLTYPE, DBNAME, SuperUser, Password, ShopName, ShopAddress, Mail,
                                                  &a.reason);
        },
        &addr);
    a.through = o == Outcome::Ok;
    a.connectFailed = o == Outcome::ConnectFailed;
    a.silent = unansweredCalls() != before;
    return a;
}

bool DATASRV_ApplyCreateDatabase(const DataSetCreateAnswer &a, QString *Reason)
{
    // Reason is written even on failure: blank unless the call went through.
    if (Reason)
        *Reason = a.through ? a.reason : QString();
    if (a.connectFailed) {
        ui::information(msg::kProgramName, QStringLiteral("无法连接数据服务，请稍后再试（DATA）！"));
        return false;
    }
    if (!a.through) {
        ui::information(msg::kProgramName, QStringLiteral("创建用户帐套失败！请稍后再试（DATA）！"));
        return false;
    }
    // A call that went through still returns false when the server did not create the data set;
    // Reason then holds its answer.
    return a.created;
}

bool DATASRV_CreateDatabase(const QString &HostName, const QString &Port, int SQLTYPE, const QString &DBNAME,
                            const QString &SuperUser, const QString &Password, const QString &ShopName,
                            const QString &ShopAddress, const QString &Mail, QString *Reason)
{
    return DATASRV_ApplyCreateDatabase(DATASRV_CreateDatabaseCall(HostName, Port, SQLTYPE, DBNAME, SuperUser, Password,
                                                                  ShopName, ShopAddress, Mail),
                                       Reason);
}

namespace {

// The rows read ahead on this thread, by their text; each is taken once.
QMultiHash<QString, DataSet> &readAhead()
{
    // thread_local gives each thread its own store, so rows read ahead on one thread never serve
    // another; the multi-hash lets the same text be held more than once, one row set taken per
    // request.
    thread_local QMultiHash<QString, DataSet> rows;
    return rows;
}

bool takeReadAheadOf(const QString &sql, DataSet &target)
{
    QMultiHash<QString, DataSet> &rows = readAhead();
    // An empty store is the common case and skips the lookup.
    if (rows.isEmpty())
        return false;
    const auto it = rows.find(sql);
    if (it == rows.end())
        return false;
    // The rows are moved out before the entry is erased, and first() rewinds them for the caller.
    target = std::move(it.value());
    target.first();
    rows.erase(it);
    return true;
}

} // namespace


// ---- Statement calls ----

bool DATASRV_GetValue(const QString &SQL, QString &Value)
{
    // Value is cleared first, so every false return leaves it empty.
    Value.clear();
    if (SQL.trimmed().isEmpty())
        return false;
    // A read-ahead row set yields the first field of the first row; an empty result set still
    // returns true with Value empty.
    if (DataSet rows; takeReadAheadOf(SQL, rows)) {
        if (rows.recordCount() > 0 && rows.fieldCount() > 0)
            Value = DataSet::valueToText(rows.rawValue(rows.rawIndex(0), 0)).trimmed();
        return true;
    }
    QString out;
    bool answered = false;
    const Outcome o = dataCall(
        [&](TQZ_DATA_SRV_MethodsClient &p) { answered = p.DATASRV_GET_ONLYVALUE(sessionDialect(), sessionDataSet(), SQL, out); });
    if (o != Outcome::Ok)
        return false;
    // When the server reports no value, Value stays empty, yet the call counts as done.
    if (answered)
        Value = out.trimmed();
    return true;
}

bool DATASRV_GetRecordCount(const QString &SQL, int &Count)
{
    Count = 0;
    if (SQL.trimmed().isEmpty())
        return false;
    if (DataSet rows; takeReadAheadOf(SQL, rows)) {   // the rows of the statement, counted
        Count = rows.recordCount();
        return true;
    }
    int n = 0;
    const Outcome o =
        dataCall([&](TQZ_DATA_SRV_MethodsClient &p) { n = p.DATASRV_GET_RECORDCOUNT(sessionDialect(), sessionDataSet(), SQL); });
    if (o != Outcome::Ok)
        return false;
    Count = n;
    return true;
}

bool DATASRV_ExecSQL(const QString &SQL, QString &Hint)
{
    // Whitespace-only SQL is refused here, while DATASRV_ExecBatch below checks only for an empty
    // string and sends whitespace on.
    if (SQL.trimmed().isEmpty())
        return false;
    bool ok = false;
    const Outcome o = dataCall(
        [&](TQZ_DATA_SRV_MethodsClient &p) { ok = p.DATASRV_SET_SIMPLEVALUE(sessionDialect(), sessionDataSet(), SQL, Hint); });
    return o == Outcome::Ok && ok;
}

bool DATASRV_ExecBatch(const QString &SQL, QString &Hint)
{
    if (SQL.isEmpty())
        return false;
    bool ok = false;
    const Outcome o = dataCall(
        [&](TQZ_DATA_SRV_MethodsClient &p) { ok = p.DATASRV_SET_COMPLEXDATA(sessionDialect(), sessionDataSet(), SQL, Hint); });
    return o == Outcome::Ok && ok;
}

KeyedBatchAnswer DATASRV_ExecKeyedBatch(const QString &SQL, const QString &againKey, const QStringList &reads)
{
    // WritePress::sendNextAs is given the key before anything else, even when SQL then turns out
    // empty.
    if (!againKey.isEmpty())
        WritePress::sendNextAs(againKey);
    KeyedBatchAnswer a;
    if (SQL.isEmpty())
        return a;
    Outcome o = Outcome::CallFailed;
    // Without reads the batch goes alone; with reads, one DATASRV_GET_DATASETS call carries the
    // batch and the reads together.
    if (reads.isEmpty()) {
        bool ok = false;
        o = dataCall([&](TQZ_DATA_SRV_MethodsClient &p) {
            ok = p.DATASRV_SET_COMPLEXDATA(sessionDialect(), sessionDataSet(), SQL, a.hint);
        });
        a.written = o == Outcome::Ok && ok;
    } else {
        QList<DataSet> rows;
        o = dataCall([&](TQZ_DATA_SRV_MethodsClient &p) {
            rows = p.DATASRV_GET_DATASETS(sessionDialect(), sessionDataSet(), reads, SQL, a.hint);
        });
        // That call returns no flag, so an empty hint is taken as the write's success, and rows
        // are kept only then.
        a.written = o == Outcome::Ok && a.hint.isEmpty();
        if (a.written)
            a.rows = std::move(rows);
    }
    a.answered = o == Outcome::Ok;
    // Example: a first send has no againKey and takes WritePress::lastWriteKey(); a resend keeps
    // the key it was given.
    a.key = againKey.isEmpty() ? WritePress::lastWriteKey() : againKey;
    // A write that did not succeed is marked unknown when its key is the one
    // WritePress::unknownWrite() reports.
    a.unknown = !a.written && !a.key.isEmpty() && WritePress::unknownWrite() == a.key;
    // Sent again, only the server's answer tells: the first sending may have run.
    if (!againKey.isEmpty() && !a.answered)
        a.unknown = true;
    return a;
}

namespace {

// The calling thread's session's data server, as its kept connections are keyed; false when the
// session names none.
bool sessionServer(QString &host, int &port, QString &source)
{
    if (!frmData)
        return false;
    const Session s = CurrentSession();
    bool ok = false;
    host = s.dataHost.trimmed();
    // toInt fails on a blank or non-numeric port, which returns false although host and source
    // have been filled.
    port = s.dataPort.trimmed().toInt(&ok);
    source = frmData->DS_DATA_SQLCONN.sourceAddress();
    return ok;
}

} // namespace

bool DATASRV_ConnectionTrusted()
{
    QString host, source;
    int port = 0;
    // Both helpers are given the same host, port and source.
    return sessionServer(host, port, source) && keptConnectionTrusted(host, port, source);
}

std::shared_ptr<PassedConnection> DATASRV_PassConnection()
{
    QString host, source;
    int port = 0;
    // Null when the session names no usable server.
    return sessionServer(host, port, source) ? passKeptConnection(host, port, source) : nullptr;
}

bool DATASRV_WarmConnection()
{
    if (!frmData)
        return false;
    // A trusted kept connection skips the echo round trip altogether.
    if (DATASRV_ConnectionTrusted())
        return true;
    // A write may wait behind this call on its thread: a line or server that does not answer at once
    // holds it up at most a second to connect and two to answer (the write then makes its own
    // connection, with its own time-outs).
    return dataCall([](TQZ_DATA_SRV_MethodsClient &p) { p.EchoString(QStringLiteral("warm"), 1000); }) == Outcome::Ok;
}

std::optional<bool> DATASRV_AskAfterWrite(const QString &WriteKey, QString &Hint)
{
    // An empty key gets nullopt without any server call.
    if (WriteKey.isEmpty())
        return std::nullopt;
    bool ran = false;
    const Outcome o = dataCall([&](TQZ_DATA_SRV_MethodsClient &p) {
        ran = p.DATASRV_GET_WRITESTATE(sessionDialect(), sessionDataSet(), WriteKey, Hint);
    });
    // nullopt means the server could not be asked, as against false: asked, and the write did not
    // run.
    if (o != Outcome::Ok)
        return std::nullopt;
    return ran;
}

// ---- Result-set calls ----

ReadAheadScope::ReadAheadScope(const QStringList &texts, const QString &Batch, QString *BatchHint)
{
    // Clearing first means that every path below leaves the hint empty unless the batch was
    // refused.
    if (BatchHint)
        BatchHint->clear();
    QStringList SQLs = texts;
    // Blank texts are dropped before anything is sent, so the rows line up with the remaining
    // texts only.
    SQLs.removeIf([](const QString &sql) { return sql.trimmed().isEmpty(); });
    if (SQLs.isEmpty()) {   // nothing to read: the batch goes alone
        QString hint;
        // Example: no texts and an empty batch give m_ok true with no call at all.
        m_ok = Batch.isEmpty() || DATASRV_ExecBatch(Batch, hint);
        if (BatchHint && !m_ok && !hint.isEmpty()) {   // refused: the call itself went through
            *BatchHint = hint;
            m_ok = true;
        }
        return;
    }
    QList<DataSet> rows;
    m_ok = DATASRV_OpenDataSets(SQLs, rows, Batch, BatchHint);
    // On a count mismatch nothing is stored and m_sqls stays empty, so the destructor removes
    // nothing; m_ok may still be true.
    if (!m_ok || rows.size() != SQLs.size())   // no rows: each read calls as usual
        return;
    m_sqls = SQLs;
    // The rows are moved in, so the local list is left with emptied data sets.
    for (int i = 0; i < SQLs.size(); ++i)
        readAhead().insert(SQLs[i], std::move(rows[i]));
}

ReadAheadScope::ReadAheadScope(const QStringList &SQLs, QList<DataSet> &&rows)
{
    // For rows fetched elsewhere; an empty list or a count mismatch stores nothing.
    m_ok = !SQLs.isEmpty() && rows.size() == SQLs.size();
    if (!m_ok)
        return;
    m_sqls = SQLs;
    for (int i = 0; i < SQLs.size(); ++i)
        readAhead().insert(SQLs[i], std::move(rows[i]));
}

// QMultiHash::remove drops every entry under a text, including duplicates this scope did not add.
ReadAheadScope::~ReadAheadScope()
{
    // What the step did not ask for goes (scopes do not nest).
    for (const QString &sql : std::as_const(m_sqls))
        readAhead().remove(sql);
}

bool DATASRV_OpenDataSet(const QString &SQL, DataSet &Target)
{
    // A read-ahead row set is used first and needs no server call.
    if (takeReadAheadOf(SQL, Target))
        return true;
    const Outcome o = dataCall(
        [&](TQZ_DATA_SRV_MethodsClient &p) { p.DATASRV_GET_DATASET_SIMPLE(sessionDialect(), sessionDataSet(), SQL, Target); });
    return o == Outcome::Ok;
}

bool DATASRV_OpenDataSets(const QStringList &SQLs, QList<DataSet> &Targets, const QString &Batch, QString *BatchHint)
{
    if (BatchHint)
        BatchHint->clear();
    if (SQLs.isEmpty()) {
        Targets.clear();
        // With no reads a batch is not sent at all; only "no reads and no batch" counts as
        // success.
        return Batch.isEmpty();   // a batch goes only with reads
    }
    QList<DataSet> rows;
    // Every text read ahead already (a step's reads made off the window thread): served from there.
    if (Batch.isEmpty() && std::all_of(SQLs.cbegin(), SQLs.cend(), [](const QString &sql) { return readAhead().contains(sql); })) {
        for (const QString &sql : SQLs) {
            DataSet one;
            takeReadAheadOf(sql, one);
            rows << std::move(one);
        }
        Targets = std::move(rows);
        return true;
    }
    QString hint;
    const Outcome o = dataCall(
        [&](TQZ_DATA_SRV_MethodsClient &p) { rows = p.DATASRV_GET_DATASETS(sessionDialect(), sessionDataSet(), SQLs, Batch, hint); });
    // On failure Targets and BatchHint keep what they had (BatchHint was cleared above).
    if (o != Outcome::Ok)
        return false;
    Targets = std::move(rows);
    if (BatchHint)
        *BatchHint = hint;
    return true;
}

bool DATASRV_OpenChartDataSet(const QString &SQL, DataSet *&DataSetRef)
{
    thread_local tavrin::DataSet own;
    // The window thread fills the data module's chart set and every other thread a data set of its
    // own, so the pointer handed out stays valid until the next call on the same thread overwrites
    // it.
    tavrin::DataSet &target = onMainThread() ? frmData->DS_CDS_GETCHART : own;
    if (!DATASRV_OpenDataSet(SQL, target))
        return false;
    DataSetRef = &target;
    return true;
}

// ---- Transfers ----

bool DATASRV_UploadShowTemplate(const QString &LocalFile, const QString &RecordId, const QString &FileName,
                                QString &Hint)
{
    return upload(Transfer::ShowTemplate, LocalFile, RecordId, FileName, Hint);
}

bool DATASRV_UploadPrintTemplate(const QString &LocalFile, const QString &RecordId, const QString &FileName,
                                 QString &Hint)
{
    return upload(Transfer::PrintTemplate, LocalFile, RecordId, FileName, Hint);
}

bool DATASRV_UploadProductPhoto(const QString &LocalFile, const QString &RecordId, const QString &FileName,
                                QString &Hint)
{
    return upload(Transfer::ProductPhoto, LocalFile, RecordId, FileName, Hint);
}

bool DATASRV_UploadEmployeePhoto(const QString &LocalFile, const QString &RecordId, const QString &FileName,
                                 QString &Hint)
{
    return upload(Transfer::EmployeePhoto, LocalFile, RecordId, FileName, Hint);
}

bool DATASRV_UploadLogo(const QString &LocalFile, const QString &PictureName, QString &Hint)
{
    // Same checks as upload: a missing local file or a failed read returns false before any call,
    // with Hint untouched.
    if (LocalFile.isEmpty() || !QFileInfo(LocalFile).isFile())
        return false;
    QByteArray bytes;
    if (!readWhole(LocalFile, &bytes))
        return false;
    bool ok = false;
    const Outcome o = dataCall(
        [&](TQZ_DATA_SRV_MethodsClient &p) { ok = p.DATASRV_SET_PHOTO(sessionDialect(), sessionDataSet(), PictureName, bytes, Hint); });
    return o == Outcome::Ok && ok;
}

// FileId goes into the name as it stands: "12" gives "<exe path>/showtemplate/12.grf".
QString showTemplatePath(const QString &FileId) { return underExePath(QStringLiteral("showtemplate/%1.grf").arg(FileId)); }
QString printTemplatePath(const QString &FileId) { return underExePath(QStringLiteral("printtemplate/%1.grf").arg(FileId)); }
QString productPhotoPath(const QString &FileId) { return underExePath(QStringLiteral("images/商品图片-%1.jpg").arg(FileId)); }
QString employeePhotoPath(const QString &FileId) { return underExePath(QStringLiteral("images/职员照片-%1.jpg").arg(FileId)); }

qint64 localFileSizeKB(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.isFile())
        return 0;
    // Rounds to the nearest kilobyte: 1535 bytes give (1535+512)/1024 = 1 and 1536 bytes give 2; a
    // missing path or a folder gives 0.
    return (fi.size() + 512) / 1024;
}

bool DATASRV_DownloadShowTemplate(const QString &SQL, const QString &FileId, bool Force)
{
    // Each download names the blob column its SQL must return; a result set without it writes
    // nothing.
    return download(showTemplatePath(FileId), QStringLiteral("FTemplate"), SQL, Force);
}

bool DATASRV_DownloadPrintTemplate(const QString &SQL, const QString &FileId, bool Force)
{
    return download(printTemplatePath(FileId), QStringLiteral("FContent"), SQL, Force);
}

bool DATASRV_DownloadProductPhoto(const QString &SQL, const QString &FileId, bool Force)
{
    return download(productPhotoPath(FileId), QStringLiteral("FCPPHOTO"), SQL, Force);
}

bool DATASRV_DownloadEmployeePhoto(const QString &SQL, const QString &FileId, bool Force)
{
    return download(employeePhotoPath(FileId), QStringLiteral("FEMPhoto"), SQL, Force);
}

// ---- Backup and compaction ----

bool DATASRV_BackupUserData(const QString &BackupDBName, QString *Reason)
{
    if (Reason)
        Reason->clear();
    // A blank backup name is refused before any call, with Reason already cleared.
    if (BackupDBName.trimmed().isEmpty())
        return false;
    LongCallScope longCall;
    bool ok = false;
    const Outcome o = dataCall(
        [&](TQZ_DATA_SRV_MethodsClient &p) { ok = p.DATASRV_BACKUP_USERDATA(sessionDataSet(), BackupDBName, Reason); });
    return o == Outcome::Ok && ok;
}

bool DATASRV_VacuumDataBase(QString *Reason)
{
    if (Reason)
        Reason->clear();
    LongCallScope longCall;
    bool ok = false;
    const Outcome o =
        dataCall([&](TQZ_DATA_SRV_MethodsClient &p) { ok = p.VacuumDataBase(sessionDialect(), sessionDataSet(), Reason); });
    return o == Outcome::Ok && ok;
}

// ---- Master-data caches ----

namespace {

// The visible rows of a class tree table, in their order.
QString classCacheSql(const char *table)
{
    // IfNull treats a null FHide as visible, so only rows with a nonzero FHide are left out.
    return QStringLiteral(" select FClassID,FParentID,FNumber,FName,FImageIndex,FSelectIndex,FIndex,FHide  from ")
           + QLatin1String(table) + QStringLiteral("  where IfNull(FHide,0)=0  order by FIndex ");
}

// ref is the address of the global cache pointer; target is the data-module member the rows are
// moved into.
struct CachePlace {
    DataSet **ref;
    DataSet TfrmData::*target;
};

CachePlace cachePlace(MasterCache which)
{
    switch (which) {
    case MasterCache::Product: return {&gProductCache, &TfrmData::DS_CDS_MODEL_NOUSE};
    case MasterCache::ProductClass: return {&gProductClassCache, &TfrmData::DS_CDS_MODELCLASS_NOUSE};
    case MasterCache::CS: return {&gCSCache, &TfrmData::DS_CDS_CS_NOUSE};
    case MasterCache::CSClass: return {&gCSClassCache, &TfrmData::DS_CDS_CSCLASS_NOUSE};
    case MasterCache::Employee: return {&gEmployeeCache, &TfrmData::DS_CDS_EMPLOYEE_NOUSE};
    // EmployeeClass breaks out to the return below, which also catches any value outside the
    // enumeration.
    case MasterCache::EmployeeClass: break;
    }
    return {&gEmployeeClassCache, &TfrmData::DS_CDS_EMPLOYEECLASS_NOUSE};
}

QString cacheSql(MasterCache which)
{
    switch (which) {
    case MasterCache::Product:
        return QStringLiteral(
            " select FModelID,FClassID,FCPNumber,FCPTiaoma,FCPBianma, FCPName,FCPXHGG,FCPUnit,FRetailPrice,"
            "FWholesalePrice, FInPrice,FCBPrice,FLOWESTPRICE,FMinStock,FMaxStock, FStockQty,FINIStockQty,"
            "FLinkProperty1,FLinkProperty2, FLinkProperty3,FLinkProperty4,FLinkProperty5,FCPJIFEN, "
            "FCPNAME_QUANPIN,FCPNAME_JIANPIN,FIndex,FHide,FCPMEMO  from cqproduct  where IfNull(FHide,0)=0  "
            "order by FCPNAME_QUANPIN,FCPXHGG ");
    case MasterCache::ProductClass:
        return classCacheSql("cqproductclass");
    case MasterCache::CS:
        return QStringLiteral(
            " select FItemID,FParentID,FCSNumber,FCSBianma,FCSName, FCSAddress,FCSPhone,FCSFax,FCSLinker,"
            "FCSLinkerPhone, FCSEmail,FCSYeWuYuan,FCSType,FCSSMSNUMBER,FQQ,FPostCode, FWX_OPENID1,FWX_OPENID2,"
            "FWX_OPENID3,FWX_OPENID4,FWX_OPENID5, FWX_AUTOMSG,FCQIANKUAN,FCINIQIANKUAN,FSQIANKUAN,FSINIQIANKUAN, "
            "FCSNAME_QUANPIN,FCSNAME_JIANPIN,FHide,FIndex,FCSMEMO  from picuslink  where IfNull(FHide,0)=0  "
            "order by FCSNAME_QUANPIN,fCSname ");
    case MasterCache::CSClass:
        return classCacheSql("picuslinkclass");
    case MasterCache::Employee:
        return QStringLiteral(
            " select FItemID,FParentID,FEMNumber,FEMName,FSex,FMobile,FEMEmail,FEMQQ,FHide,FIndex,FEMMemo  from "
            "piperlink  where IfNull(FHide,0)=0  order by FIndex ");
    case MasterCache::EmployeeClass: break;
    }
    return classCacheSql("piperlinkclass");
}

} // namespace

namespace {
bool cachesWanted() { return !gSysParas.DOWNLOADZILIAO().off(); }
} // namespace

std::optional<DataSet> DATASRV_FetchCache(MasterCache which, bool preRead)
{
    // With no data module or with caches turned off, nullopt is returned and InstallCache still
    // closes the old cache.
    if (!frmData || !preRead)
        return std::nullopt;
    DataSet rows;
    const QString sql = cacheSql(which);
    const Outcome o = dataCall(
        [&](TQZ_DATA_SRV_MethodsClient &p) { p.DATASRV_GET_DATASET_SIMPLE(sessionDialect(), sessionDataSet(), sql, rows); });
    if (o != Outcome::Ok)
        return std::nullopt;
    return rows;
}

void DATASRV_InstallCache(MasterCache which, std::optional<DataSet> rows)
{
    const CachePlace place = cachePlace(which);
    // The old cache is closed even when no new rows arrive, and the global pointer then still
    // points at the closed set.
    if (*place.ref)
        (*place.ref)->close();
    if (!frmData || !rows)
        return;
    DataSet &target = frmData->*place.target;
    // The rows are moved into the data-module member, so the global points at storage the module
    // owns.
    target = std::move(*rows);
    *place.ref = &target;
}

void DATASRV_LoadProductCache() { DATASRV_InstallCache(MasterCache::Product, DATASRV_FetchCache(MasterCache::Product, cachesWanted())); }

void DATASRV_LoadProductClassCache()
{
    DATASRV_InstallCache(MasterCache::ProductClass, DATASRV_FetchCache(MasterCache::ProductClass, cachesWanted()));
}

void DATASRV_LoadCSCache() { DATASRV_InstallCache(MasterCache::CS, DATASRV_FetchCache(MasterCache::CS, cachesWanted())); }

void DATASRV_LoadCSClassCache() { DATASRV_InstallCache(MasterCache::CSClass, DATASRV_FetchCache(MasterCache::CSClass, cachesWanted())); }

void DATASRV_LoadEmployeeCache() { DATASRV_InstallCache(MasterCache::Employee, DATASRV_FetchCache(MasterCache::Employee, cachesWanted())); }

void DATASRV_LoadEmployeeClassCache()
{
    DATASRV_InstallCache(MasterCache::EmployeeClass, DATASRV_FetchCache(MasterCache::EmployeeClass, cachesWanted()));
}

// ---- Data-server list ----

bool CTRLSRV_GetDataServerList(QList<TCombos> &Items, QString &ErrorText)
{
    DataSet ds;
    const HostPort addr = ctrlAddress();
    const Outcome o = runCall<TQZ_CTRL_SRV_MethodsClient>(
        &TfrmData::DS_CTRL_SQLCONN, [&](TQZ_CTRL_SRV_MethodsClient &p) { ds = p.SERVER_GET_SRVLIST(); }, &addr);
    // The two failure kinds get different texts, and Items keeps its old contents in both.
    if (o == Outcome::ConnectFailed) {
        ErrorText = QStringLiteral("无法获取数据服务台列表（CTRL）！");
        return false;
    }
    if (o == Outcome::CallFailed) {
        ErrorText = QStringLiteral("获取数据服务台列表失败，请稍后再试（CTRL）！");
        return false;
    }
    // Items is cleared only after the call went through; an empty list from the server leaves it
    // empty.
    Items.clear();
    for (ds.first(); !ds.eof(); ds.next()) {
        TCombos c;
        c.STR1 = ds.text(QStringLiteral("FNAME")).trimmed();
        c.STR2 = ds.text(QStringLiteral("FADDRESS")).trimmed();
        // asInt's result is narrowed to int.
        c.INT1 = int(ds.asInt(QStringLiteral("FID")));
        Items.append(c);
    }
    return true;
}

} // namespace tavrin

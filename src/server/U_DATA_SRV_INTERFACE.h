#pragma once
// Proxy of the data server (server class TQZ_DATA_SRV_Methods): one operation per server method,
// parameters in wire order. Text out-parameters are emptied before the call. Nothing is caught
// here: ConnectError / CallError (RpcTransport.h) reach the caller. A refused session (HTTP 403)
// logs in again once with the inputs of the last data-set login and repeats the call.
#include "server/DataSet.h"
#include "server/RpcTransport.h"
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tavrin {

class SqlConnection;
struct DataLoginSession;

// One call to a server that checks the data-set session (the data server, the WeChat server): the
// session goes in X-Session. When the server refuses it as unknown or expired (HTTP 403 without a
// reason), the client logs in to the data set again once through loginConn (the data server's
// connection; null: no second try) with the inputs of the last login and repeats the call. A
// refusal with a reason (a disabled user, another shop's account) is final: CallError.
// writeKey (empty: none) goes in X-Write-Key: the data server applies that write once
// (WritePress.h). When its reply is lost even after the transport sent it again, or it timed out,
// the write is asked after by its key (DATASRV_GET_WRITESTATE, on a new connection) before the
// caller hears anything: the answer is the write's first answer, or its refusal when it never ran.
RpcReply callWithDataSession(SqlConnection &conn, const QString &serverClass, const QString &method,
                             const QJsonArray &params, SqlConnection *loginConn, const QString &writeKey = QString());

class TQZ_DATA_SRV_MethodsClient {
public:
    static constexpr const char *ServerClass = "TQZ_DATA_SRV_Methods";

    explicit TQZ_DATA_SRV_MethodsClient(SqlConnection &conn);

    // The Boolean calls below give the reply's "reason" (why the server refused, in Chinese, its
    // closing English gloss left out) to *OUT_REASON when given; empty when it gave none.
    // Echoes value under the session's token, without its checks (no login again, no renewal): a
    // cheap call that opens a connection the server keeps as long as a session's. quickMs > 0 caps
    // its connect time-out at quickMs and its read time-out at twice that.
    QString EchoString(const QString &value, int quickMs = 0);
    bool DATASRV_CREATE_DATABASE(int SSQLTYPE, const QString &SDBNAME, const QString &SSUPERUSER,
                                 const QString &SPWD, const QString &SCSNAME, const QString &SCSADDRESS,
                                 const QString &SMAIL, QString *OUT_REASON = nullptr);
    // The login's session replaces the program's as the answer comes; with held, it goes there
    // instead and the program's session stays as it is (the caller installs it, InstallDataLogin).
    bool DATASRV_GET_LOGIN(int SSQLTYPE, const QString &SDBNAME, const QString &SUSERNAME, const QString &SPWD,
                           const QString &SCOMPUTERNAME, const QString &SCOMPUTERIP, bool BSPECIALFALG,
                           QString &OUT_USERID, QString &OUT_USERCODE, QString &OUT_USERNAME, QString &OUT_PWD,
                           QString &OUT_IfAdmin, QString &OUT_LOGINHINT, bool &OUT_SUCCESS,
                           DataLoginSession *held = nullptr);
    DataSet DATASRV_GET_DATASET_SIMPLE(int SSQLTYPE, const QString &SDBNAME, const QString &SSQL);
    // The same, the rows going straight into target (no extra copy).
    void DATASRV_GET_DATASET_SIMPLE(int SSQLTYPE, const QString &SDBNAME, const QString &SSQL, DataSet &target);
    // Several reads in one call: the result sets of the texts in their order. A batch (SWRITE, empty
    // for none) runs first in one transaction; OUT_HINT is its refusal, empty when it ran. When the
    // reply of a call with a batch is lost and the batch is asked after, the rows are read again
    // (a plain read) once that answer came: the batch's outcome and the rows, as the call gives them;
    // no rows at all (an empty list) when that read failed, the batch's outcome standing.
    QList<DataSet> DATASRV_GET_DATASETS(int SSQLTYPE, const QString &SDBNAME, const QStringList &SSQLS,
                                        const QString &SWRITE, QString &OUT_HINT);
    bool DATASRV_GET_ONLYVALUE(int SSQLTYPE, const QString &SDBNAME, const QString &SSQL, QString &OUT_VALUE);
    int DATASRV_GET_RECORDCOUNT(int SSQLTYPE, const QString &SDBNAME, const QString &SSQL);
    bool DATASRV_SET_SIMPLEVALUE(int SSQLTYPE, const QString &SDBNAME, const QString &SSQL, QString &OUT_HINT);
    bool DATASRV_SET_COMPLEXDATA(int SSQLTYPE, const QString &SDBNAME, const QString &SSQL, QString &OUT_HINT);
    // Asks after the write of that key (WritePress.h): true when it ran (OUT_HINT its first answer),
    // false when it was refused or never ran (from now on it is refused under its key).
    bool DATASRV_GET_WRITESTATE(int SSQLTYPE, const QString &SDBNAME, const QString &WRITEKEY, QString &OUT_HINT);
    bool UpLoadPrintTemplateFile(int SSQLTYPE, const QString &SDBNAME, const QString &SID, const QString &SFileName,
                                 const QByteArray &fJA, QString &OUT_HINT);
    bool UpLoadShowTemplateFile(int SSQLTYPE, const QString &SDBNAME, const QString &SID, const QString &SFileName,
                                const QByteArray &fJA, QString &OUT_HINT);
    bool UpLoadProductPhoto(int SSQLTYPE, const QString &SDBNAME, const QString &SID, const QString &SFileName,
                            const QByteArray &fJA, QString &OUT_HINT);
    bool UpLoadEmployeePhoto(int SSQLTYPE, const QString &SDBNAME, const QString &SID, const QString &SFileName,
                             const QByteArray &fJA, QString &OUT_HINT);
    DataSet DownLoadFiels(int SSQLTYPE, const QString &SDBNAME, const QString &SSQL);
    bool VacuumDataBase(int SSQLTYPE, const QString &SDBNAME, QString *OUT_REASON = nullptr);
    bool DATASRV_SET_PHOTO(int SSQLTYPE, const QString &SDBNAME, const QString &SNAME, const QByteArray &fJA,
                           QString &OUT_HINT);
    DataSet DATASRV_GET_PHOTO(int SSQLTYPE, const QString &SDBNAME, const QString &SNAME);
    bool DATASRV_BACKUP_USERDATA(const QString &SDBNAME, const QString &SDBNAME_BK, QString *OUT_REASON = nullptr);

private:
    // One call with the session header; handles the one re-login on a refused session. A write
    // carries the next key of the thread's press (WritePress.h).
    enum class Kind { Read, Write };
    RpcReply call(const char *method, const QJsonArray &params, Kind kind = Kind::Read);
    // A call whose reply is a Boolean with one text out-parameter (a hint or a value); out is
    // cleared first, so a call that throws leaves it empty.
    bool callWithText(const char *method, const QJsonArray &params, QString &out, Kind kind = Kind::Read);
    SqlConnection &m_conn;
};

} // namespace tavrin

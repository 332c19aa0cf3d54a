#include "server/U_DATA_SRV_INTERFACE.h"
#include "server/Session.h"
#include "server/SessionRenewal.h"
#include "server/SqlConnection.h"
#include "server/uniData.h"
#include "server/uniType.h"
#include "server/WindowThreadRule.h"
#include "server/WritePress.h"
#include "platform/MessageTexts.h"
#include "platform/UiSeam.h"

#include <QDebug>

#include <algorithm>

namespace tavrin {

namespace {

const QString kClass = QString::fromLatin1(TQZ_DATA_SRV_MethodsClient::ServerClass);

QJsonArray loginParams(const DataLoginInputs &in)
{
    return QJsonArray{in.sqlType, in.dbName, in.userName, in.password, in.computerName, in.computerIP, in.specialFlag};
}

// The headers of a call under the calling thread's session (Session.h).
RpcHeaders sessionHeaders(const QString &writeKey = QString())
{
    RpcHeaders h;
    const QString token = CurrentSession().token;
    if (!token.isEmpty())
        h.append({QByteArrayLiteral("X-Session"), token.toUtf8()});
    if (!writeKey.isEmpty())
        h.append({QByteArrayLiteral("X-Write-Key"), writeKey.toUtf8()});
    return h;
}

QString UserInvalidText(const QString &user)
{
    return QStringLiteral("您的用户【%1】已被禁用或删除，不再有效！\r\r提示：请联系系统管理员，或以有效的用户重新登录。").arg(user);
}

// The new name in the server's text for a renamed user: "…改名为【name】…".
QString RenamedUserOf(const QString &text)
{
    const qsizetype from = text.indexOf(QChar(0x3010));
    const qsizetype to = from < 0 ? -1 : text.indexOf(QChar(0x3011), from + 1);
    return to > from + 1 ? text.mid(from + 1, to - from - 1) : QString();
}

// A server's text without its closing English gloss "（…）".
QString ChinesePart(const QString &text)
{
    const qsizetype at = text.lastIndexOf(QChar(0xFF08));
    if (at <= 0 || !text.endsWith(QChar(0xFF09)))
        return text;
    for (qsizetype i = at + 1; i < text.size() - 1; ++i)
        if (text.at(i).unicode() > 0x7e)
            return text;
    return text.left(at);
}

QString outText(const RpcReply &r, int i) { return textFromJson(r.outs.at(i)); }
bool outBool(const RpcReply &r, int i) { return boolFromJson(r.outs.at(i)); }

// The Boolean of a reply, its "reason" to *reason when asked for.
bool boolWithReason(const RpcReply &r, QString *reason)
{
    if (reason)
        *reason = ChinesePart(textFromJson(r.body.value(QStringLiteral("reason"))).trimmed());
    return boolFromJson(r.result);
}

// One call on conn; to the data server at the address of the calling thread's session. quickMs > 0
// caps its connect time-out at quickMs and its read time-out at twice that.
RpcReply sendTo(SqlConnection &conn, const QString &serverClass, const QString &method, const QJsonArray &params,
                const RpcHeaders &headers, int quickMs = 0)
{
    const Session s = CurrentSession();
    QString host = s.dataHost, portText = s.dataPort;
    if (!frmData || &conn != &frmData->DS_DATA_SQLCONN || host.trimmed().isEmpty())
        conn.address(&host, &portText);
    bool ok = false;
    const int port = portText.trimmed().toInt(&ok);
    if (host.trimmed().isEmpty() || !ok || port <= 0 || port > 65535)
        throw ConnectError(QStringLiteral("服务器地址无效：%1:%2").arg(host, portText));
    int connectMs = conn.connectTimeoutMs(), readMs = conn.effectiveReadTimeoutMs();
    if (quickMs > 0) {
        connectMs = std::min(connectMs, quickMs);
        readMs = std::min(readMs, 2 * quickMs);
    }
    return rpcCallAt(host.trimmed(), port, connectMs, readMs, serverClass, method, params, headers,
                     conn.sourceAddress());
}

// One call under the calling thread's session: its token, and for the data server its address.
RpcReply sendInSession(SqlConnection &conn, const QString &serverClass, const QString &method, const QJsonArray &params,
                       const QString &writeKey)
{
    return sendTo(conn, serverClass, method, params, sessionHeaders(writeKey));
}

} // namespace

TQZ_DATA_SRV_MethodsClient::TQZ_DATA_SRV_MethodsClient(SqlConnection &conn) : m_conn(conn) {}

bool TQZ_DATA_SRV_MethodsClient::callWithText(const char *method, const QJsonArray &params, QString &out, Kind kind)
{
    out.clear();
    const RpcReply r = call(method, params, kind);
    out = outText(r, 0);
    return boolFromJson(r.result);
}

RpcReply TQZ_DATA_SRV_MethodsClient::call(const char *method, const QJsonArray &params, Kind kind)
{
    noteDataServerCall(QString::fromLatin1(method), params);
    return callWithDataSession(m_conn, kClass, QString::fromLatin1(method), params, &m_conn,
                               kind == Kind::Write ? WritePress::nextWriteKey() : QString());
}

namespace {

RpcReply callInSession(SqlConnection &conn, const QString &serverClass, const QString &method, const QJsonArray &params,
                  SqlConnection *loginConn, const QString &writeKey);

} // namespace

RpcReply callWithDataSession(SqlConnection &conn, const QString &serverClass, const QString &method,
                             const QJsonArray &params, SqlConnection *loginConn, const QString &writeKey)
{
    try {
        return callInSession(conn, serverClass, method, params, loginConn, writeKey);
    } catch (const ReplyLost &lost) {
        if (writeKey.isEmpty()) {
            if (lost.timedOut())
                WritePress::markNoAnswer();   // the press tells the user the server did not answer
            throw;
        }
        qInfo().noquote() << "asking after the write" << writeKey << "of" << method << ":" << lost.text();
        // The write may have run: its first answer, or its refusal when it never ran (from now on
        // it is refused under its key, should it still arrive). The dialect and the data set lead
        // every write's parameters.
        try {
            return callInSession(conn, serverClass, QStringLiteral("DATASRV_GET_WRITESTATE"),
                            QJsonArray{params.at(0), params.at(1)}, loginConn, writeKey);
        } catch (const RpcError &again) {
            // Neither answer came: the write may or may not be stored. Its press keeps it (and says
            // how long the server was silent, when it was).
            WritePress::markUnknown(writeKey);
            if (lost.timedOut())
                WritePress::markNoAnswer();
            throw CallError(QStringLiteral("%1；再次查询结果时：%2").arg(lost.text(), again.text()));
        }
    }
}

namespace {

RpcReply callInSession(SqlConnection &conn, const QString &serverClass, const QString &method, const QJsonArray &params,
                  SqlConnection *loginConn, const QString &writeKey)
{
    try {
        return sendInSession(conn, serverClass, method, params, writeKey);
    } catch (const SessionRefused &refused) {
        if (refused.reason() == QLatin1String("user-invalid")) {
            // The user was disabled or deleted: logging in again as him cannot help (and would count
            // as a failed login). Every failure from now on tells him so.
            ui::setFailureNotice(UserInvalidText(CurrentSession().userName));
            throw CallError(refused.text(), 403);
        }
        if (refused.reason() == QLatin1String("session-ended") || refused.reason() == QLatin1String("user-renamed")) {
            // The server ended this login (the user's password, name, rights or administrator mark
            // changed, he was disabled meanwhile, or newer logins took its place): the password
            // held may be stale, and a login with it would count as a guess. The user is asked to
            // log in in place (a renamed user under his new name); the call then goes again under
            // its own key (nothing of it ran, and a lost reply of the repeat is asked after as the
            // write it is). Otherwise every failure from now on says to log in again.
            SessionRenewalRequest ask{ChinesePart(refused.text()), QString(), CurrentSession().token};
            if (refused.reason() == QLatin1String("user-renamed"))
                ask.renamedTo = RenamedUserOf(ask.reason);
            const QString reason = ask.reason;
            Session renewed;
            if (AskSessionRenewal(ask, &renewed) == SessionRenewal::Renewed) {
                // A write thread sends again under the renewed session of the answer; the window
                // thread's session is the renewed one already.
                SessionCopy::replace(renewed);
                if (DecidingPress()) {
                    // A press decides again from its top under the renewed session (its rights,
                    // its user); its write, when this was it, goes again under the same key.
                    if (!writeKey.isEmpty())
                        WritePress::sendNextAs(writeKey);
                    throw SessionRenewedDuringDecision{};
                }
                if (const RenewalCheck check = CurrentRenewalCheck(); check && !writeKey.isEmpty()) {
                    // The batch of a decided press: sent again only while its decision holds under
                    // the renewed session; else refused with the reason as its hint (nothing ran).
                    const QString refusal = check();
                    if (!refusal.isEmpty()) {
                        RpcReply refused;
                        refused.result = false;
                        refused.outs = QJsonArray{refusal};
                        return refused;
                    }
                }
                try {
                    return sendInSession(conn, serverClass, method, params, writeKey);
                } catch (const SessionRefused &again) {
                    ui::setFailureNotice(ChinesePart(again.text()));
                    throw CallError(again.text(), 403);
                }
            }
            if (ui::failureNotice().isEmpty())
                ui::setFailureNotice(reason);
            throw CallError(refused.text(), 403);
        }
        const DataLoginInputs in = lastDataLogin();
        if (!refused.reason().isEmpty() || !loginConn || !in.valid)
            throw CallError(refused.text(), 403);
        // Log in again once with the inputs of the last data-set login; nothing ran.
        const RpcReply login = sendTo(*loginConn, kClass, QStringLiteral("DATASRV_GET_LOGIN"), loginParams(in), {});
        const QString token = login.body.value(QStringLiteral("session")).toString();
        if (token.isEmpty())
            throw CallError(refused.text(), 403);
        // The window thread's session and, on a thread that holds a copy, that copy.
        gDataSessionToken = token;
        SessionCopy::replaceToken(token);
        try {
            return sendInSession(conn, serverClass, method, params, writeKey);
        } catch (const SessionRefused &again) {
            throw CallError(again.text(), 403);
        }
    }
}

} // namespace

QString TQZ_DATA_SRV_MethodsClient::EchoString(const QString &value, int quickMs)
{
    const RpcReply r = sendTo(m_conn, kClass, QStringLiteral("EchoString"), QJsonArray{value}, sessionHeaders(), quickMs);
    return textFromJson(r.result);
}

bool TQZ_DATA_SRV_MethodsClient::DATASRV_CREATE_DATABASE(int SSQLTYPE, const QString &SDBNAME,
                                                         const QString &SSUPERUSER, const QString &SPWD,
                                                         const QString &SCSNAME, const QString &SCSADDRESS,
                                                         const QString &SMAIL, QString *OUT_REASON)
{
    if (OUT_REASON)
        OUT_REASON->clear();
    RpcHeaders h;
    const QString ticket = gRegTicket.get();
    if (!ticket.isEmpty())
        h.append({QByteArrayLiteral("X-Ticket"), ticket.toUtf8()});
    noteDataServerCall(QStringLiteral("DATASRV_CREATE_DATABASE"), QJsonArray());   // no password in a report
    const RpcReply r = rpcCall(m_conn, kClass, QStringLiteral("DATASRV_CREATE_DATABASE"),
                               QJsonArray{SSQLTYPE, SDBNAME, SSUPERUSER, SPWD, SCSNAME, SCSADDRESS, SMAIL}, h);
    return boolWithReason(r, OUT_REASON);
}

bool TQZ_DATA_SRV_MethodsClient::DATASRV_GET_LOGIN(int SSQLTYPE, const QString &SDBNAME, const QString &SUSERNAME,
                                                   const QString &SPWD, const QString &SCOMPUTERNAME,
                                                   const QString &SCOMPUTERIP, bool BSPECIALFALG,
                                                   QString &OUT_USERID, QString &OUT_USERCODE,
                                                   QString &OUT_USERNAME, QString &OUT_PWD, QString &OUT_IfAdmin,
                                                   QString &OUT_LOGINHINT, bool &OUT_SUCCESS, DataLoginSession *held)
{
    OUT_USERID.clear();
    OUT_USERCODE.clear();
    OUT_USERNAME.clear();
    OUT_PWD.clear();
    OUT_IfAdmin.clear();
    OUT_LOGINHINT.clear();
    DataLoginInputs in;
    in.sqlType = SSQLTYPE;
    in.dbName = SDBNAME;
    in.userName = SUSERNAME;
    in.password = SPWD;
    in.computerName = SCOMPUTERNAME;
    in.computerIP = SCOMPUTERIP;
    in.specialFlag = BSPECIALFALG;
    // The current session goes with the login, so that the server ends it (and its work tables).
    noteDataServerCall(QStringLiteral("DATASRV_GET_LOGIN"), QJsonArray());
    const RpcReply r = rpcCall(m_conn, kClass, QStringLiteral("DATASRV_GET_LOGIN"), loginParams(in), sessionHeaders());
    OUT_USERID = outText(r, 0);
    OUT_USERCODE = outText(r, 1);
    OUT_USERNAME = outText(r, 2);
    OUT_PWD = outText(r, 3);
    OUT_IfAdmin = outText(r, 4);
    OUT_LOGINHINT = outText(r, 5);
    OUT_SUCCESS = outBool(r, 6);
    // The login replaces the session: a new token, or none when the server refused the user; held
    // for the caller when it asked so.
    const DataLoginSession session{r.body.value(QStringLiteral("session")).toString(), in};
    if (held)
        *held = session;
    else
        InstallDataLogin(session);
    return boolFromJson(r.result);
}

DataSet TQZ_DATA_SRV_MethodsClient::DATASRV_GET_DATASET_SIMPLE(int SSQLTYPE, const QString &SDBNAME,
                                                              const QString &SSQL)
{
    DataSet ds;
    DATASRV_GET_DATASET_SIMPLE(SSQLTYPE, SDBNAME, SSQL, ds);
    return ds;
}

void TQZ_DATA_SRV_MethodsClient::DATASRV_GET_DATASET_SIMPLE(int SSQLTYPE, const QString &SDBNAME,
                                                           const QString &SSQL, DataSet &target)
{
    RpcReply r = call("DATASRV_GET_DATASET_SIMPLE", QJsonArray{SSQLTYPE, SDBNAME, SSQL});
    takeDataSet(r, target);
}

QList<DataSet> TQZ_DATA_SRV_MethodsClient::DATASRV_GET_DATASETS(int SSQLTYPE, const QString &SDBNAME,
                                                               const QStringList &SSQLS, const QString &SWRITE,
                                                               QString &OUT_HINT)
{
    OUT_HINT.clear();
    RpcReply r = call("DATASRV_GET_DATASETS", QJsonArray{SSQLTYPE, SDBNAME, QJsonArray::fromStringList(SSQLS), SWRITE},
                      SWRITE.isEmpty() ? Kind::Read : Kind::Write);
    OUT_HINT = outText(r, 0);
    if (!SWRITE.isEmpty() && !r.result.isArray()) {
        // The reply was lost and the batch asked after by its key: that answer (it ran, or its
        // refusal) carries no rows, so they are read again, now on their own.
        const bool ran = boolFromJson(r.result);
        if (!ran && OUT_HINT.isEmpty())
            throw CallError(QStringLiteral("DATASRV_GET_DATASETS：服务器拒绝了这批语句，未说明原因"));
        try {
            r = call("DATASRV_GET_DATASETS", QJsonArray{SSQLTYPE, SDBNAME, QJsonArray::fromStringList(SSQLS), QString()});
        } catch (const RpcError &e) {
            // The batch's outcome is known and stands; only its rows are missing.
            qInfo().noquote() << "the rows of the batch asked after could not be read again:" << e.text();
            return {};
        }
    }
    QList<DataSet> out = takeDataSets(r);
    if (out.size() != SSQLS.size())
        throw CallError(QStringLiteral("DATASRV_GET_DATASETS：%2 条查询只返回了 %1 个数据集").arg(out.size()).arg(SSQLS.size()));
    return out;
}

bool TQZ_DATA_SRV_MethodsClient::DATASRV_GET_ONLYVALUE(int SSQLTYPE, const QString &SDBNAME, const QString &SSQL,
                                                       QString &OUT_VALUE)
{
    return callWithText("DATASRV_GET_ONLYVALUE", QJsonArray{SSQLTYPE, SDBNAME, SSQL}, OUT_VALUE);
}

int TQZ_DATA_SRV_MethodsClient::DATASRV_GET_RECORDCOUNT(int SSQLTYPE, const QString &SDBNAME, const QString &SSQL)
{
    const RpcReply r = call("DATASRV_GET_RECORDCOUNT", QJsonArray{SSQLTYPE, SDBNAME, SSQL});
    if (!r.result.isDouble() && !r.result.isString())
        throw CallError(QStringLiteral("DATASRV_GET_RECORDCOUNT：服务器的应答中没有记录数"));
    return int(intFromJson(r.result));
}

bool TQZ_DATA_SRV_MethodsClient::DATASRV_SET_SIMPLEVALUE(int SSQLTYPE, const QString &SDBNAME, const QString &SSQL,
                                                         QString &OUT_HINT)
{
    return callWithText("DATASRV_SET_SIMPLEVALUE", QJsonArray{SSQLTYPE, SDBNAME, SSQL}, OUT_HINT, Kind::Write);
}

bool TQZ_DATA_SRV_MethodsClient::DATASRV_SET_COMPLEXDATA(int SSQLTYPE, const QString &SDBNAME, const QString &SSQL,
                                                         QString &OUT_HINT)
{
    return callWithText("DATASRV_SET_COMPLEXDATA", QJsonArray{SSQLTYPE, SDBNAME, SSQL}, OUT_HINT, Kind::Write);
}

bool TQZ_DATA_SRV_MethodsClient::DATASRV_GET_WRITESTATE(int SSQLTYPE, const QString &SDBNAME, const QString &WRITEKEY,
                                                        QString &OUT_HINT)
{
    OUT_HINT.clear();
    const RpcReply r = callWithDataSession(m_conn, kClass, QStringLiteral("DATASRV_GET_WRITESTATE"),
                                           QJsonArray{SSQLTYPE, SDBNAME}, &m_conn, WRITEKEY);
    OUT_HINT = outText(r, 0);
    return boolFromJson(r.result);
}

#define TAVRIN_UPLOAD(NAME)                                                                                   \
    bool TQZ_DATA_SRV_MethodsClient::NAME(int SSQLTYPE, const QString &SDBNAME, const QString &SID,           \
                                          const QString &SFileName, const QByteArray &fJA, QString &OUT_HINT) \
    {                                                                                                         \
        return callWithText(#NAME, QJsonArray{SSQLTYPE, SDBNAME, SID, SFileName, bytesToJson(fJA)}, OUT_HINT,  \
                            Kind::Write);                                                              \
    }
TAVRIN_UPLOAD(UpLoadPrintTemplateFile)
TAVRIN_UPLOAD(UpLoadShowTemplateFile)
TAVRIN_UPLOAD(UpLoadProductPhoto)
TAVRIN_UPLOAD(UpLoadEmployeePhoto)
#undef TAVRIN_UPLOAD

DataSet TQZ_DATA_SRV_MethodsClient::DownLoadFiels(int SSQLTYPE, const QString &SDBNAME, const QString &SSQL)
{
    RpcReply r = call("DownLoadFiels", QJsonArray{SSQLTYPE, SDBNAME, SSQL});
    return takeDataSet(r);
}

bool TQZ_DATA_SRV_MethodsClient::VacuumDataBase(int SSQLTYPE, const QString &SDBNAME, QString *OUT_REASON)
{
    if (OUT_REASON)
        OUT_REASON->clear();
    const RpcReply r = call("VacuumDataBase", QJsonArray{SSQLTYPE, SDBNAME});
    return boolWithReason(r, OUT_REASON);
}

bool TQZ_DATA_SRV_MethodsClient::DATASRV_SET_PHOTO(int SSQLTYPE, const QString &SDBNAME, const QString &SNAME,
                                                   const QByteArray &fJA, QString &OUT_HINT)
{
    return callWithText("DATASRV_SET_PHOTO", QJsonArray{SSQLTYPE, SDBNAME, SNAME, bytesToJson(fJA)}, OUT_HINT,
                        Kind::Write);
}

DataSet TQZ_DATA_SRV_MethodsClient::DATASRV_GET_PHOTO(int SSQLTYPE, const QString &SDBNAME, const QString &SNAME)
{
    RpcReply r = call("DATASRV_GET_PHOTO", QJsonArray{SSQLTYPE, SDBNAME, SNAME});
    return takeDataSet(r);
}

bool TQZ_DATA_SRV_MethodsClient::DATASRV_BACKUP_USERDATA(const QString &SDBNAME, const QString &SDBNAME_BK,
                                                         QString *OUT_REASON)
{
    if (OUT_REASON)
        OUT_REASON->clear();
    const RpcReply r = call("DATASRV_BACKUP_USERDATA", QJsonArray{SDBNAME, SDBNAME_BK});
    return boolWithReason(r, OUT_REASON);
}

} // namespace tavrin

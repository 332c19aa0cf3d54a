/*
 * Sends each control-server method as one rpcCall on the shared SqlConnection under the class name
 * TQZ_CTRL_SRV_Methods, with its inputs in a JSON array in wire order. It then copies the reply's
 * out values, by position, into the caller's out-parameters and returns the reply's result as a
 * Boolean. List methods hand the whole reply to takeDataSet instead. Text outputs are cleared
 * first, so a call that throws leaves none of them holding values from an earlier use.
 */
#include "server/U_CTRL_SRV_INTERFACE.h"
#include "server/SqlConnection.h"

namespace tavrin {

namespace {
const QString kClass = QString::fromLatin1(TQZ_CTRL_SRV_MethodsClient::ServerClass);
// These helpers convert out value i of the reply with the shared JSON helpers, so each method only
// names positions.
QString outText(const RpcReply &r, int i) { return textFromJson(r.outs.at(i)); }
int outInt(const RpcReply &r, int i) { return int(intFromJson(r.outs.at(i))); }
bool outBool(const RpcReply &r, int i) { return boolFromJson(r.outs.at(i)); }
} // namespace

TQZ_CTRL_SRV_MethodsClient::TQZ_CTRL_SRV_MethodsClient(SqlConnection &conn) : m_conn(conn) {}

RpcReply TQZ_CTRL_SRV_MethodsClient::call(const char *method, const QJsonArray &params)
{
    return rpcCall(m_conn, kClass, QString::fromLatin1(method), params);
}

bool TQZ_CTRL_SRV_MethodsClient::SERVER_SET_REGISTER(
    const QString &CSCODE, const QString &CSNAME, const QString &SSUPERUSER, const QString &DATASERVER_ADDRESS,
    const QString &CSADDRESS, const QString &SPHONE, const QString &SLINKER, const QString &SMAIL, const QString &SPWD,
    const QString &SVERSION, const QString &SCOMPUTERNAME, const QString &SDRIVERSERIAL, QString &OUT_DBNAME,
    QString &OUT_DBIP, QString &OUT_DBPORT, int &OUT_SQLTYPE, QString &OUT_REGHINT, bool &OUT_SUCCESS,
    QString *ticket)
{
    // Only the text outputs and the ticket are reset; OUT_SQLTYPE and OUT_SUCCESS keep their old
    // values if the call throws.
    OUT_DBNAME.clear();
    OUT_DBIP.clear();
    OUT_DBPORT.clear();
    OUT_REGHINT.clear();
    if (ticket)
        ticket->clear();
    const RpcReply r = call("SERVER_SET_REGISTER",
                            QJsonArray{CSCODE, CSNAME, SSUPERUSER, DATASERVER_ADDRESS, CSADDRESS, SPHONE, SLINKER,
                                       SMAIL, SPWD, SVERSION, SCOMPUTERNAME, SDRIVERSERIAL});
    // Out positions 0 to 5 follow the order of the out-parameters in the signature.
    OUT_DBNAME = outText(r, 0);
    OUT_DBIP = outText(r, 1);
    OUT_DBPORT = outText(r, 2);
    OUT_SQLTYPE = outInt(r, 3);
    OUT_REGHINT = outText(r, 4);
    OUT_SUCCESS = outBool(r, 5);
    // The ticket comes from the reply body, not from the outs array; a body without it gives an
    // empty string.
    if (ticket)
        *ticket = r.body.value(QStringLiteral("ticket")).toString();
    // The returned Boolean is the reply's result, separate from OUT_SUCCESS at out position 5.
    return boolFromJson(r.result);
}

bool TQZ_CTRL_SRV_MethodsClient::SERVER_GET_LOGIN(const QString &CSNAME, const QString &SPWD,
                                                  const QString &SVERSION, const QString &SCOMPUTERNAME,
                                                  const QString &SDRIVERSERIAL, const QString &SLOGINUSER,
                                                  const QString &SLOGINOPWD, CtrlLoginOuts &o)
{
    // Resetting the whole struct clears every field to its default (empty, 0, false) before the
    // call, so a throw leaves nothing stale.
    o = CtrlLoginOuts();
    const RpcReply r = call("SERVER_GET_LOGIN", QJsonArray{CSNAME, SPWD, SVERSION, SCOMPUTERNAME, SDRIVERSERIAL,
                                                           SLOGINUSER, SLOGINOPWD});
    // Outs 0 to 21 map in order onto the struct's fields, unused ones included, so later positions
    // stay aligned.
    o.OUT_CSNAME = outText(r, 0);
    o.OUT_CSCODE = outText(r, 1);
    o.OUT_CSID = outText(r, 2);
    o.OUT_VERSION = outText(r, 3);
    o.OUT_DBADDRESS = outText(r, 4);
    o.OUT_DBPORT = outText(r, 5);
    o.OUT_DBNAME = outText(r, 6);
    o.unused14 = outInt(r, 7);
    o.unused15 = outInt(r, 8);
    o.OUT_CAPTION = outText(r, 9);
    o.unused17 = outText(r, 10);
    o.OUT_SHOWHINT = outText(r, 11);
    o.OUT_SHOWBUTTOM = outText(r, 12);
    o.OUT_MSGBOXCAPTION = outText(r, 13);
    o.unused21 = outBool(r, 14);
    o.OUT_ADVERTHINT = outText(r, 15);
    o.OUT_LOGINHINT = outText(r, 16);
    o.unused24 = outInt(r, 17);
    o.OUT_SUPERUSER = outText(r, 18);
    o.OUT_SQLTYPE = outInt(r, 19);
    o.OUT_SPECIALFALG = outBool(r, 20);
    o.OUT_SUCCESS = outBool(r, 21);
    return boolFromJson(r.result);
}

DataSet TQZ_CTRL_SRV_MethodsClient::SERVER_GET_SRVLIST()
{
    RpcReply r = call("SERVER_GET_SRVLIST", QJsonArray{});
    return takeDataSet(r);
}

bool TQZ_CTRL_SRV_MethodsClient::SERVER_SEND_MAIL_GETPWD(const QString &CSNAME, QString &OUT_HINT)
{
    // Same pattern as the two mail and password methods below: one text out at position 0 and the
    // result as the return value.
    OUT_HINT.clear();
    const RpcReply r = call("SERVER_SEND_MAIL_GETPWD", QJsonArray{CSNAME});
    OUT_HINT = outText(r, 0);
    return boolFromJson(r.result);
}

bool TQZ_CTRL_SRV_MethodsClient::SERVER_SEND_MAIL_YZMCODE(const QString &CSNAME, QString &OUT_HINT)
{
    OUT_HINT.clear();
    const RpcReply r = call("SERVER_SEND_MAIL_YZMCODE", QJsonArray{CSNAME});
    OUT_HINT = outText(r, 0);
    return boolFromJson(r.result);
}

bool TQZ_CTRL_SRV_MethodsClient::SERVER_MODIFY_YUMPWD(const QString &CSNAME, const QString &SYZM,
                                                      const QString &SPWD, QString &OUT_HINT)
{
    OUT_HINT.clear();
    const RpcReply r = call("SERVER_MODIFY_YUMPWD", QJsonArray{CSNAME, SYZM, SPWD});
    OUT_HINT = outText(r, 0);
    return boolFromJson(r.result);
}

DataSet TQZ_CTRL_SRV_MethodsClient::SERVER_GET_ADVER(const QString &CSNAME, bool flag)
{
    RpcReply r = call("SERVER_GET_ADVER", QJsonArray{CSNAME, flag});
    return takeDataSet(r);
}

} // namespace tavrin

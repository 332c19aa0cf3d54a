/*
 * Client of the WeChat server class, whose calls all go through callWithDataSession with the
 * shop's data-set session. A refused session is renewed by logging in again on the data module's
 * data connection. Each method clears its text outs, makes the call, reads the outs by position
 * and returns the reply's Boolean result.
 */
#include "server/WX_ServerMethodsClient.h"
#include "server/SqlConnection.h"
#include "server/U_DATA_SRV_INTERFACE.h"
#include "server/uniData.h"

namespace tavrin {

namespace {
const QString kClass = QString::fromLatin1(TQZ_ServerMethodsClient::ServerClass);

// The WeChat server answers only the shop's own session: it goes with every call, and an expired
// one is renewed through the data server.
RpcReply wxCall(SqlConnection &conn, const char *method, const QJsonArray &params)
{
    // With no data module (frmData null), loginConn is null: a refused session gets no second try,
    // and the CallError reaches the caller.
    return callWithDataSession(conn, kClass, QString::fromLatin1(method), params,
                               frmData ? &frmData->DS_DATA_SQLCONN : nullptr);
}
}

TQZ_ServerMethodsClient::TQZ_ServerMethodsClient(SqlConnection &conn) : m_conn(conn) {}

bool TQZ_ServerMethodsClient::WX_GET_SERVER_ACCESS_TOKEN_20160708(const QString &FID, const QString &FDATE,
                                                                  QString &ACCESS_TOKEN, int &TIMERTIME,
                                                                  QString &WEIXINID, QString &OUT_UNUSED1,
                                                                  QString &OUT_UNUSED2, int &OUT_UNUSED3)
{
    // Only the text outs are cleared; TIMERTIME and OUT_UNUSED3 keep their old values if the call
    // throws.
    ACCESS_TOKEN.clear();
    WEIXINID.clear();
    OUT_UNUSED1.clear();
    OUT_UNUSED2.clear();
    const RpcReply r = wxCall(m_conn, "WX_GET_SERVER_ACCESS_TOKEN_20160708", QJsonArray{FID, FDATE});
    ACCESS_TOKEN = textFromJson(r.outs.at(0));
    TIMERTIME = int(intFromJson(r.outs.at(1)));
    WEIXINID = textFromJson(r.outs.at(2));
    OUT_UNUSED1 = textFromJson(r.outs.at(3));
    OUT_UNUSED2 = textFromJson(r.outs.at(4));
    OUT_UNUSED3 = int(intFromJson(r.outs.at(5)));
    return boolFromJson(r.result);
}

bool TQZ_ServerMethodsClient::WX_GET_LASTEST_OPENID(const QString &WEIXINID, QString &OPENID)
{
    OPENID.clear();
    const RpcReply r = wxCall(m_conn, "WX_GET_LASTEST_OPENID", QJsonArray{WEIXINID});
    OPENID = textFromJson(r.outs.at(0));
    return boolFromJson(r.result);
}

} // namespace tavrin

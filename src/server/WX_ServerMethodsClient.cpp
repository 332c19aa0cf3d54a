#include "server/WX_ServerMethodsClient.h"
#include "server/SqlConnection.h"

namespace tavrin {

namespace {
const QString kClass = QString::fromLatin1(TQZ_ServerMethodsClient::ServerClass);
}

TQZ_ServerMethodsClient::TQZ_ServerMethodsClient(SqlConnection &conn) : m_conn(conn) {}

bool TQZ_ServerMethodsClient::WX_GET_SERVER_ACCESS_TOKEN_20160708(const QString &FID, const QString &FDATE,
                                                                  QString &ACCESS_TOKEN, int &TIMERTIME,
                                                                  QString &WEIXINID, QString &OUT_UNUSED1,
                                                                  QString &OUT_UNUSED2, int &OUT_UNUSED3)
{
    ACCESS_TOKEN.clear();
    WEIXINID.clear();
    OUT_UNUSED1.clear();
    OUT_UNUSED2.clear();
    const RpcReply r = rpcCall(m_conn, kClass, QStringLiteral("WX_GET_SERVER_ACCESS_TOKEN_20160708"),
                               QJsonArray{FID, FDATE});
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
    const RpcReply r = rpcCall(m_conn, kClass, QStringLiteral("WX_GET_LASTEST_OPENID"), QJsonArray{WEIXINID});
    OPENID = textFromJson(r.outs.at(0));
    return boolFromJson(r.result);
}

} // namespace tavrin

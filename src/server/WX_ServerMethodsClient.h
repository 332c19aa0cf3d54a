#pragma once
// Proxy of the WeChat server (server class TQZ_ServerMethods), used on frmData->WX_SQLCONN. Each
// call carries the data-set session (callWithDataSession). Failures raise ConnectError / CallError.
#include "server/RpcTransport.h"
#include <QString>

namespace tavrin {

class SqlConnection;

class TQZ_ServerMethodsClient {
public:
    static constexpr const char *ServerClass = "TQZ_ServerMethods";

    explicit TQZ_ServerMethodsClient(SqlConnection &conn);

    // The last three out-parameters are received with their types and not used by the client.
    bool WX_GET_SERVER_ACCESS_TOKEN_20160708(const QString &FID, const QString &FDATE, QString &ACCESS_TOKEN,
                                             int &TIMERTIME, QString &WEIXINID, QString &OUT_UNUSED1,
                                             QString &OUT_UNUSED2, int &OUT_UNUSED3);
    bool WX_GET_LASTEST_OPENID(const QString &WEIXINID, QString &OPENID);

private:
    SqlConnection &m_conn;
};

} // namespace tavrin

#pragma once
// Proxy of the address server (server class TUSERVER_ServerMethods), used on
// frmData->HZ_GETCTRLADDRESS. Failures raise ConnectError / CallError.
#include "server/RpcTransport.h"
#include <QString>

namespace tavrin {

class SqlConnection;

class TUSERVER_ServerMethodsClient {
public:
    static constexpr const char *ServerClass = "TUSERVER_ServerMethods";

    explicit TUSERVER_ServerMethodsClient(SqlConnection &conn);

    // A procedure: the three outs arrive as cipher hex text.
    void ZELMOR_GET_CTRL_SERVER(const QString &LOGINTYPE, QString &OUT_SRVIP, QString &OUT_SRVPORT,
                                QString &OUT_PINGIP);

private:
    SqlConnection &m_conn;
};

} // namespace tavrin

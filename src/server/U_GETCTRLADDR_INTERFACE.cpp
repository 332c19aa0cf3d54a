/*
 * Calls the address server's ZELMOR_GET_CTRL_SERVER over the given connection and copies its three
 * text outs, in reply order, into the caller's strings; failures from rpcCall pass through.
 */
#include "server/U_GETCTRLADDR_INTERFACE.h"
#include "server/SqlConnection.h"

namespace tavrin {

TUSERVER_ServerMethodsClient::TUSERVER_ServerMethodsClient(SqlConnection &conn) : m_conn(conn) {}

void TUSERVER_ServerMethodsClient::ZELMOR_GET_CTRL_SERVER(const QString &LOGINTYPE, QString &OUT_SRVIP,
                                                          QString &OUT_SRVPORT, QString &OUT_PINGIP)
{
    // Cleared first, so a call that throws leaves all three empty.
    OUT_SRVIP.clear();
    OUT_SRVPORT.clear();
    OUT_PINGIP.clear();
    const RpcReply r = rpcCall(m_conn, QString::fromLatin1(ServerClass), QStringLiteral("ZELMOR_GET_CTRL_SERVER"),
                               QJsonArray{LOGINTYPE});
    OUT_SRVIP = textFromJson(r.outs.at(0));
    OUT_SRVPORT = textFromJson(r.outs.at(1));
    OUT_PINGIP = textFromJson(r.outs.at(2));
}

} // namespace tavrin

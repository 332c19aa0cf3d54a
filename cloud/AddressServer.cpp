// The address server (server class TUSERVER_ServerMethods): says where the control server is, as
// cipher hex text of its host, its port and the address to ping.
#include "CloudHostImpl.h"

#include "server/Des.h"

namespace tavrin::cloud {

void CloudHost::Impl::installAddress(RpcServer &server)
{
    server.add(QStringLiteral("EchoString"), [](const RpcRequest &req) {
        RpcReply r;
        r.result = req.args.text(0);
        return r;
    });
    // Input: LOGINTYPE (any text); outs OUT_SRVIP, OUT_SRVPORT, OUT_PINGIP; a procedure (no result).
    server.add(QStringLiteral("ZELMOR_GET_CTRL_SERVER"), [this](const RpcRequest &) {
        auto hex = [this](const QString &t) {
            return options.cipherKey.isEmpty() ? DesEncryptToHex(t) : DesEncryptToHex(t, options.cipherKey);
        };
        RpcReply r;
        try {
            r.outs = QJsonArray{hex(publicHost()), hex(QString::number(ports.control)), hex(publicHost())};
        } catch (const DesError &e) {
            qWarning("address server: the control server's address not enciphered: %s", qPrintable(e.text()));
            throw RpcError(500, QStringLiteral("服务器地址无法加密，请联系服务商"));
        }
        r.result = QJsonValue(QJsonValue::Null);
        return r;
    });
}

} // namespace tavrin::cloud

#include "common/CtrlAddressRefresh.h"

#include "common/Settings.h"
#include "common/SqlText.h"
#include "platform/Guarded.h"
#include "server/CallPattern.h"
#include "server/Des.h"
#include "server/U_GETCTRLADDR_INTERFACE.h"
#include "server/uniType.h"

#include <QDebug>
#include <QMutex>
#include <QThreadPool>
#include <optional>

namespace tavrin {
namespace {

QMutex g_refreshLock;   // one refresh at a time, whichever thread runs it

QThreadPool &refreshPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);   // back-to-back refreshes queue up in order
        return p;
    }();
    return *pool;
}

// The address server as the data module names it when a refresh starts, with the connection's
// time-outs: a refresh asks the server it was started for, whatever is set while it waits its turn.
struct AddressServer {
    QString name, host, port, source;
    int connectMs = 0, readMs = 0;
};

std::optional<AddressServer> addressServer()
{
    if (!frmData)
        return std::nullopt;
    const SqlConnection &c = frmData->HZ_GETCTRLADDRESS;
    AddressServer a;
    a.name = c.name();
    c.address(&a.host, &a.port);
    a.source = c.sourceAddress();
    a.connectMs = c.connectTimeoutMs();
    a.readMs = c.readTimeoutMs();
    return a;
}

// One ZELMOR_GET_CTRL_SERVER call to that server, on a connection of the call's own.
Outcome askAddressServer(const std::optional<AddressServer> &server, QString &ipHex, QString &portHex,
                         QString &pingHex)
{
    if (!server) {
        qWarning() << "server call without the data module";
        return Outcome::CallFailed;
    }
    return callOutcome([&] {
        SqlConnection conn(server->name, server->host, server->port, server->connectMs);
        conn.setTimeouts(server->connectMs, server->readMs);
        conn.setSourceAddress(server->source);
        ConnectionCall hold(conn);
        TUSERVER_ServerMethodsClient proxy(conn);
        proxy.ZELMOR_GET_CTRL_SERVER(QString::fromLatin1(kCtrlAddressLoginType), ipHex, portHex, pingHex);
    });
}

bool usablePort(const QString &text)
{
    const std::optional<qint64> port = ParseInteger(text, EmptyText::IsError);
    return port && *port > 0 && *port <= 65535 && !text.contains(QLatin1Char(','));
}

// One refresh on the calling thread, asking server.
CtrlRefreshResult refreshFrom(const std::optional<AddressServer> &server)
{
    QMutexLocker serial(&g_refreshLock);
    return guardedValue("RefreshCtrlServerAddress", CtrlRefreshResult::CallFailed, [&] {
        gCtrlSrvPortHex = QString();
        gPingHost = QString();
        gCtrlSrvIPHex = QString();

        QString ipHex, portHex, pingHex;
        const Outcome outcome = askAddressServer(server, ipHex, portHex, pingHex);
        if (outcome == Outcome::ConnectFailed)
            return CtrlRefreshResult::Unreachable;
        if (outcome != Outcome::Ok)
            return CtrlRefreshResult::CallFailed;

        gCtrlSrvIPHex = ipHex;
        gCtrlSrvPortHex = portHex;
        gPingHost = pingHex;
        if (ipHex.isEmpty() || portHex.isEmpty() || pingHex.isEmpty())
            return CtrlRefreshResult::EmptyReply;

        // Check the reply before anything is stored: a value that does not decipher, an empty
        // host or a port that is no port would leave the client without a usable address.
        const std::optional<QString> host = DesTryDecryptFromHex(ipHex);
        const std::optional<QString> port = DesTryDecryptFromHex(portHex);
        const std::optional<QString> ping = DesTryDecryptFromHex(pingHex);
        if (!host || !port || !ping || host->trimmed().isEmpty() || ping->trimmed().isEmpty()
            || !usablePort(port->trimmed()))
            return CtrlRefreshResult::BadReply;

        const QString section = QString::fromLatin1(ini::CTRLSERVER);
        const QString keys[3] = {QString::fromLatin1(ini::CTRLHOME), QString::fromLatin1(ini::CTRLPORT),
                                 QString::fromLatin1(ini::GNIPFVRS)};
        const QString values[3] = {ipHex, portHex, pingHex};
        QString previous[3];
        bool present[3];
        const QString missing = QStringLiteral("\x01missing\x01");
        for (int i = 0; i < 3; ++i) {
            previous[i] = ReadSetting(section, keys[i], missing);
            present[i] = previous[i] != missing;
        }
        for (int i = 0; i < 3; ++i) {
            if (!WriteSetting(section, keys[i], values[i])) {
                // Put back what was written so far: the three values change together or not at all.
                for (int j = 0; j < i; ++j)
                    if (present[j])
                        WriteSetting(section, keys[j], previous[j]);
                return CtrlRefreshResult::WriteFailed;
            }
        }
        setCtrlAddress(host->trimmed(), port->trimmed());
        return CtrlRefreshResult::Stored;
    });
}

} // namespace

CtrlRefreshResult RefreshCtrlServerAddress() { return refreshFrom(addressServer()); }

void HZ_GETCTRLSRVINFO()
{
    refreshPool().start([server = addressServer()] {
        // The program's end waits for a refresh; one that starts after that end does nothing.
        const DataModuleUse module;
        if (!module.ending())
            refreshFrom(server);
    });
}

bool WaitForCtrlAddressRefresh(int timeoutMs)
{
    return refreshPool().waitForDone(timeoutMs);
}

} // namespace tavrin

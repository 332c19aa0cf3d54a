#include "common/CtrlAddressRefresh.h"

#include "common/Settings.h"
#include "common/SqlText.h"
#include "platform/Guarded.h"
#include "server/CallPattern.h"
#include "server/Des.h"
#include "server/U_GETCTRLADDR_INTERFACE.h"
#include "server/uniType.h"

#include <QMutex>
#include <QThreadPool>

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

bool usablePort(const QString &text)
{
    const std::optional<qint64> port = ParseInteger(text, EmptyText::IsError);
    return port && *port > 0 && *port <= 65535 && !text.contains(QLatin1Char(','));
}

} // namespace

CtrlRefreshResult RefreshCtrlServerAddress()
{
    QMutexLocker serial(&g_refreshLock);
    return guardedValue("RefreshCtrlServerAddress", CtrlRefreshResult::CallFailed, [&] {
        gCtrlSrvPortHex = QString();
        gPingHost = QString();
        gCtrlSrvIPHex = QString();

        QString ipHex, portHex, pingHex;
        const Outcome outcome = runCall<TUSERVER_ServerMethodsClient>(
            &TfrmData::HZ_GETCTRLADDRESS, [&](TUSERVER_ServerMethodsClient &proxy) {
                proxy.ZELMOR_GET_CTRL_SERVER(QString::fromLatin1(kCtrlAddressLoginType), ipHex, portHex, pingHex);
            });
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

void HZ_GETCTRLSRVINFO()
{
    refreshPool().start([] { RefreshCtrlServerAddress(); });
}

bool WaitForCtrlAddressRefresh(int timeoutMs)
{
    return refreshPool().waitForDone(timeoutMs);
}

} // namespace tavrin

#include "common/uniReachability.h"

#include "common/Settings.h"
#include "common/SqlText.h"
#include "platform/IcmpEcho.h"
#include "platform/Reachability.h"
#include "server/uniType.h"

namespace tavrin {

bool PingIP(const QString &address, int timeoutMs)
{
    platform::TcpEndpoint fallback;
    const HostPort ctrl = ctrlAddress();
    const std::optional<qint64> port = ParseInteger(ctrl.port, EmptyText::IsError);
    if (port && *port > 0 && *port <= 65535) {
        fallback.host = ctrl.host.trimmed();
        fallback.port = quint16(*port);
    }
    return platform::PingIP(address, timeoutMs, fallback);
}

QString InternetProbeAddress()
{
    return ReadConfigValue(QString::fromLatin1(kProbeAddressKey), QString::fromLatin1(kDefaultProbeAddress));
}

bool InternetReachable(int timeoutMs)
{
    return platform::InternetCheckConnection(InternetProbeAddress(), timeoutMs);
}

} // namespace tavrin

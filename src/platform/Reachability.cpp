/*
 * Turns a probe address text into a host and a port and tests reachability with one TCP connect
 * through tcpConnectWithin.
 */
#include "platform/Reachability.h"

#include "platform/IcmpEcho.h"

#include <QUrl>

namespace tavrin::platform {

ProbeTarget parseProbeAddress(const QString &address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return {};
    QUrl url;
    if (text.contains(QLatin1String("://")))
        url = QUrl(text, QUrl::StrictMode);
    else
        url = QUrl(QLatin1String("tcp://") + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    int defaultPort = 80;
    if (scheme == QLatin1String("https"))
        defaultPort = 443;
    else if (scheme != QLatin1String("http") && scheme != QLatin1String("tcp"))
        return {};
    const int port = url.port(defaultPort);
    if (port <= 0 || port > 65535)
        return {};
    return {url.host(), quint16(port)};
}

bool InternetCheckConnection(const QString &address, int timeoutMs)
{
    const ProbeTarget t = parseProbeAddress(address);
    if (!t.valid())
        return false;
    return tcpConnectWithin(t.host, t.port, timeoutMs);
}

} // namespace tavrin::platform

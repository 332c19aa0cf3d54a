// Device identity on Linux: host name, IPv4 of the host name, a number from /etc/machine-id and a
// MAC address.
#include "platform/DeviceIdentity.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

namespace tavrin {

QString ReadComputerName()
{
    return QHostInfo::localHostName();
}

QString LookupIPv4(const QString &hostName)
{
    if (hostName.isEmpty())
        return QString();
    const QHostInfo info = QHostInfo::fromName(hostName);
    if (info.error() != QHostInfo::NoError)
        return QString();
    QHostAddress first;
    for (const QHostAddress &a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            first = a;
            break;
        }
    }
    if (first.isNull())
        return QString();
    if (!first.isLoopback())
        return first.toString();
    // The name maps to loopback (Debian writes 127.0.1.1 for it): the machine's first other
    // IPv4 address says more; the loopback address stays when there is none.
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    return first.toString();
}

QString MachineSerialFromFile(const QString &machineIdFile)
{
    QFile f(machineIdFile);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("0");
    const QByteArray id = f.readAll().trimmed();
    if (id.size() < 8)
        return QStringLiteral("0");
    bool ok = false;
    const quint32 v = id.left(8).toUInt(&ok, 16);
    if (!ok)
        return QStringLiteral("0");
    return QString::number(static_cast<qint32>(v));
}

QString ReadMacAddress()
{
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (i.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QString mac = i.hardwareAddress();
        if (!mac.isEmpty() && mac != QLatin1String("00:00:00:00:00:00"))
            return mac;
    }
    return QString();
}

DeviceIdentity ReadDeviceIdentity()
{
    DeviceIdentity d;
    d.driverSerial = MachineSerialFromFile(QStringLiteral("/etc/machine-id"));
    if (d.driverSerial == QLatin1String("0"))
        d.driverSerial = MachineSerialFromFile(QStringLiteral("/var/lib/dbus/machine-id"));
    d.computerName = ReadComputerName();
    d.internalIp = LookupIPv4(d.computerName);
    d.macAddress = ReadMacAddress();
    return d;
}

} // namespace tavrin

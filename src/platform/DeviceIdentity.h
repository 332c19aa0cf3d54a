#pragma once
// Identity of this computer, as the logins and the operation log send it: the host name, the IPv4
// address of the host name (the first non-loopback address of the machine when the name resolves
// to loopback, as Debian maps it to 127.0.1.1), a stable signed 32-bit number derived from
// /etc/machine-id (the serial of this installation) and the MAC address of the first
// non-loopback interface. Reading it never fails: a part that cannot be found is "0" or empty.
#include <QString>

namespace tavrin {

struct DeviceIdentity {
    QString computerName;   // host name
    QString internalIp;     // dotted decimal, empty when the look-up fails
    QString driverSerial;   // signed 32-bit decimal, "0" when unknown
    QString macAddress;     // "AA:BB:CC:DD:EE:FF", empty when none
};

DeviceIdentity ReadDeviceIdentity();

// The parts one by one (used by ReadDeviceIdentity; the file name is a seam for tests).
QString ReadComputerName();
QString LookupIPv4(const QString &hostName);
QString MachineSerialFromFile(const QString &machineIdFile);
QString ReadMacAddress();

} // namespace tavrin

#pragma once
// The two network checks the client makes before it relies on a remote party, bound to the
// session: the echo to the ping address (where ICMP sockets are refused, a TCP connect to the
// control server stands for it) and the internet check (a TCP connect to a configurable address,
// setting.ini [CONFIG] PROBEADDRESS).
#include <QString>

namespace tavrin {

inline constexpr const char *kProbeAddressKey = "PROBEADDRESS";
// An address of a large, always-on web site.
inline constexpr const char *kDefaultProbeAddress = "www.baidu.com:80";
inline constexpr int kProbeTimeoutMs = 3000;

// One echo to a dotted IPv4 address within timeoutMs; the control-server address of the session
// (gCtrlHost, gCtrlPort) is the TCP stand-in. A host name gives false at once.
bool PingIP(const QString &address, int timeoutMs);

// The probe address in force.
QString InternetProbeAddress();
// True when a connection to the probe address can be made within the time-out.
bool InternetReachable(int timeoutMs = kProbeTimeoutMs);

} // namespace tavrin

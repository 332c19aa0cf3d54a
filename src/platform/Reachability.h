#pragma once
// The internet reachability check: can a connection to a well-known address be made? It stands in
// for the system's "check connection" call and is a TCP connect with a time-out.
#include <QString>

namespace tavrin::platform {

struct ProbeTarget {
    QString host;
    quint16 port = 0;
    bool valid() const { return !host.isEmpty() && port != 0; }
};

// Reads "host", "host:port" or "http(s)://host[:port][/path]"; a missing port is 80 (443 for
// https). An unusable text gives an invalid target.
ProbeTarget parseProbeAddress(const QString &address);

// True when a TCP connection to the address is accepted within the time-out. An unusable
// address gives false at once.
bool InternetCheckConnection(const QString &address, int timeoutMs);

} // namespace tavrin::platform

#pragma once
// One ICMP echo to a dotted IPv4 address, as the login window sends before it logs in.
//
// The system pinger tries an unprivileged ICMP datagram socket first and a raw ICMP socket next.
// Where the system refuses both kinds of socket, a TCP connect to a fallback endpoint (the control
// server's port) stands for the echo, so that a healthy network never looks slow. The pinger is
// replaceable: tests install one of their own and never send real ICMP.
#include <QString>
#include <memory>

namespace tavrin::platform {

// Where a TCP connect stands for the echo when ICMP sockets are refused. An empty host means the
// pinged address itself; port 0 means there is no fallback (the echo then counts as lost).
struct TcpEndpoint {
    QString host;
    quint16 port = 0;
};

enum class EchoOutcome {
    Reply,        // an echo reply arrived within the time-out
    NoReply,      // sent, but nothing came back in time (or the send failed)
    BadAddress,   // the text is no dotted IPv4 address: nothing was sent
    Refused,      // the system refused both kinds of ICMP socket
};

// One echo over ICMP only (datagram socket, else raw socket). "Hello,World" is the payload.
EchoOutcome icmpEcho(const QString &ipv4, int timeoutMs);

// True when the text is a dotted IPv4 address of four decimal parts.
bool isDottedIPv4(const QString &text);

// A TCP connection to host:port is accepted within the time-out (host names are resolved).
bool tcpConnectWithin(const QString &host, quint16 port, int timeoutMs);

class Pinger {
public:
    virtual ~Pinger() = default;
    // True when one echo reply arrived within the time-out. Never throws.
    virtual bool ping(const QString &address, int timeoutMs, const TcpEndpoint &fallback) = 0;
};

// The real pinger. With allowIcmp false it behaves as on a system that refuses ICMP sockets
// (the TCP fallback decides), which is how its fallback path is exercised without raw sockets.
class SystemPinger : public Pinger {
public:
    explicit SystemPinger(bool allowIcmp = true) : m_allowIcmp(allowIcmp) {}
    bool ping(const QString &address, int timeoutMs, const TcpEndpoint &fallback) override;

private:
    bool m_allowIcmp;
};

// The process-wide pinger used by PingIP; nullptr restores the system pinger.
void setPinger(std::shared_ptr<Pinger> pinger);
std::shared_ptr<Pinger> currentPinger();

// One echo through the current pinger: true when a reply arrived within timeoutMs. A text that is
// no dotted IPv4 address gives false at once.
bool PingIP(const QString &address, int timeoutMs, const TcpEndpoint &fallback = {});

} // namespace tavrin::platform

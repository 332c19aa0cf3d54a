/*
 * Sends one ICMP echo to a dotted IPv4 address and waits for its reply, over an unprivileged
 * datagram socket first and a raw socket second. icmpEcho checks the text and opens the socket;
 * echoOnSocket builds the packet with a process-wide sequence number and polls until the matching
 * reply arrives or the deadline passes. SystemPinger turns to a TCP connect only when both sockets
 * are refused. A mutex-guarded shared pointer holds the process-wide pinger, created on first use,
 * and PingIP calls it under guardedValue so no exception escapes.
 */
#include "platform/IcmpEcho.h"
#include "platform/BlockingCall.h"

#include "platform/Guarded.h"

#include <QMutex>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>

namespace tavrin::platform {
namespace {

constexpr char kPayload[] = "Hello,World";   // 11 bytes, as the echo has always carried
constexpr int kPayloadSize = 11;

// fetch_add gives concurrent echoes distinct numbers so each reply is matched to its own request;
// the value wraps at 65536.
std::atomic<quint16> g_sequence{1};

QMutex g_pingerLock;
std::shared_ptr<Pinger> g_pinger;

// Internet checksum: big-endian 16-bit words are summed, an odd last byte is padded with a zero
// low byte, carries are folded back, and the sum is inverted. Example: words 0x0800 and 0x0001 sum
// to 0x0801, giving 0xF7FE.
quint16 checksum(const unsigned char *data, size_t len)
{
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2)
        sum += quint32(data[i]) << 8 | data[i + 1];
    if (len & 1)
        sum += quint32(data[len - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

// These errors mean the system will not open this kind of socket at all, which is kept apart from
// an echo that is merely lost.
bool socketRefused(int err)
{
    return err == EACCES || err == EPERM || err == EPROTONOSUPPORT || err == EAFNOSUPPORT
        || err == ESOCKTNOSUPPORT || err == EINVAL;
}

// Closes the descriptor when the scope ends, so every return path of icmpEcho releases it.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Sends one echo request on the socket and waits for the matching reply. On a datagram socket the
// kernel sets the identifier and the replies come without IP header; on a raw socket every ICMP
// packet of the host arrives, IP header first, and ours is told apart by identifier and sequence.
bool echoOnSocket(int fd, bool raw, const in_addr &target, int timeoutMs)
{
    const quint16 seq = g_sequence.fetch_add(1);
    // On a datagram socket the kernel replaces this identifier, which is why only the raw path
    // compares it.
    const quint16 ident = quint16(::getpid() & 0xffff);

    unsigned char packet[8 + kPayloadSize] = {};
    packet[0] = ICMP_ECHO;
    packet[1] = 0;
    packet[4] = ident >> 8;
    packet[5] = ident & 0xff;
    packet[6] = seq >> 8;
    packet[7] = seq & 0xff;
    std::memcpy(packet + 8, kPayload, kPayloadSize);
    // Bytes 2 and 3 are still zero from the initialiser, as the checksum requires.
    const quint16 sum = checksum(packet, sizeof packet);
    packet[2] = sum >> 8;
    packet[3] = sum & 0xff;

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    if (::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0)
        return false;

    // The remaining time is recomputed on each pass, so foreign packets and interrupts never
    // stretch the total wait beyond timeoutMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    unsigned char buf[1500];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        // r == 0 is the poll time-out.
        if (r <= 0)
            return false;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        const unsigned char *icmp = buf;
        ssize_t len = n;
        if (raw) {
            if (len < 20)
                continue;
            // The header length is the low nibble in 32-bit words: 5 gives 20 bytes.
            const int ihl = (buf[0] & 0x0f) * 4;
            if (len < ihl + 8)
                continue;
            icmp += ihl;
            len -= ihl;
        } else if (len < 8) {
            continue;
        }
        if (icmp[0] != ICMP_ECHOREPLY)
            continue;
        const quint16 rSeq = quint16(icmp[6] << 8 | icmp[7]);
        if (rSeq != seq)
            continue;
        if (raw) {
            const quint16 rIdent = quint16(icmp[4] << 8 | icmp[5]);
            if (rIdent != ident || from.sin_addr.s_addr != target.s_addr)
                continue;
        }
        return true;
    }
}

} // namespace

bool isDottedIPv4(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &p : parts) {
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        if (p.toInt() > 255)
            return false;
    }
    return true;
}

EchoOutcome icmpEcho(const QString &ipv4, int timeoutMs)
{
    if (!isDottedIPv4(ipv4))
        return EchoOutcome::BadAddress;
    in_addr target{};
    if (::inet_pton(AF_INET, ipv4.toLatin1().constData(), &target) != 1)
        return EchoOutcome::BadAddress;
    // With a zero time-out the request is still sent, but the wait loop returns false at once.
    if (timeoutMs < 0)
        timeoutMs = 0;

    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    bool raw = false;
    if (fd < 0) {
        // The raw attempt overwrites errno, so the datagram error is kept: a refusal of either
        // socket counts as Refused.
        const int dgramErr = errno;
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
        if (fd < 0)
            return socketRefused(errno) || socketRefused(dgramErr) ? EchoOutcome::Refused : EchoOutcome::NoReply;
    }
    Fd guard(fd);
    return echoOnSocket(fd, raw, target, timeoutMs) ? EchoOutcome::Reply : EchoOutcome::NoReply;
}

bool tcpConnectWithin(const QString &host, quint16 port, int timeoutMs)
{
    if (host.trimmed().isEmpty() || port == 0)
        return false;
    QTcpSocket socket;
    socket.connectToHost(host.trimmed(), port);
    // qMax keeps a negative time-out from reaching waitForConnected, where -1 means waiting
    // without limit.
    const bool ok = socket.waitForConnected(qMax(0, timeoutMs));
    // abort drops the connection at once instead of waiting for a graceful close.
    socket.abort();
    return ok;
}

bool SystemPinger::ping(const QString &address, int timeoutMs, const TcpEndpoint &fallback)
{
    const BlockingCall blocking("network probe", BlockingCall::Watched, address);
    if (!isDottedIPv4(address))
        return false;
    if (m_allowIcmp) {
        const EchoOutcome o = icmpEcho(address, timeoutMs);
        // Only Refused falls through to TCP; NoReply and BadAddress end here as false.
        if (o != EchoOutcome::Refused)
            return o == EchoOutcome::Reply;
    }
    if (fallback.port == 0)
        return false;
    // An empty fallback host stands for the pinged address itself.
    return tcpConnectWithin(fallback.host.trimmed().isEmpty() ? address : fallback.host, fallback.port,
                            timeoutMs);
}

void setPinger(std::shared_ptr<Pinger> pinger)
{
    QMutexLocker l(&g_pingerLock);
    g_pinger = std::move(pinger);
}

std::shared_ptr<Pinger> currentPinger()
{
    QMutexLocker l(&g_pingerLock);
    // Created on first use, so setPinger(nullptr) brings back a fresh SystemPinger on the next
    // call.
    if (!g_pinger)
        g_pinger = std::make_shared<SystemPinger>();
    return g_pinger;
}

bool PingIP(const QString &address, int timeoutMs, const TcpEndpoint &fallback)
{
    // A bad address is rejected before the pinger lock is taken or a pinger is created.
    if (!isDottedIPv4(address))
        return false;
    // guardedValue gives false when the pinger throws and logs the failure.
    return guardedValue("PingIP", false, [&] {
        return currentPinger()->ping(address, timeoutMs, fallback);
    });
}

} // namespace tavrin::platform

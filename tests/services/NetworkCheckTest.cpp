// The echo and the reachability probe: address handling, the TCP stand-in where ICMP sockets are
// refused, and the replaceable pinger. No real ICMP is sent here.
#include "platform/IcmpEcho.h"
#include "platform/Reachability.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace tavrin::platform;

namespace {

// A pinger that answers as told and records what it was asked.
class FakePinger : public Pinger {
public:
    bool answer = true;
    int calls = 0;
    QString lastAddress;
    int lastTimeout = -1;
    TcpEndpoint lastFallback;
    bool ping(const QString &address, int timeoutMs, const TcpEndpoint &fallback) override
    {
        ++calls;
        lastAddress = address;
        lastTimeout = timeoutMs;
        lastFallback = fallback;
        return answer;
    }
};

struct PingerGuard {
    ~PingerGuard() { setPinger(nullptr); }
};

// A port on 127.0.0.1 that refuses connections: bound once, then closed.
quint16 closedPort()
{
    QTcpServer s;
    EXPECT_TRUE(s.listen(QHostAddress::LocalHost, 0));
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

} // namespace

TEST(IcmpEcho, OnlyDottedIPv4AddressesAreAccepted)
{
    struct Case {
        const char *text;
        bool ok;
    } cases[] = {
        {"127.0.0.1", true}, {"10.1.200.255", true}, {"0.0.0.0", true},
        {"256.1.1.1", false}, {"1.2.3", false}, {"1.2.3.4.5", false}, {"localhost", false},
        {"www.example.com", false}, {"", false}, {" 1.2.3.4", false}, {"1.2.3.-4", false},
        {"1..3.4", false}, {"1.2.3.4 ", false}, {"0x7f.0.0.1", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isDottedIPv4(QString::fromUtf8(c.text)), c.ok) << c.text;
}

TEST(IcmpEcho, PingGoesThroughTheInstalledPinger)
{
    PingerGuard guard;
    auto fake = std::make_shared<FakePinger>();
    setPinger(fake);

    EXPECT_TRUE(PingIP("192.0.2.7", 1000, {"ctrl.example", 56280}));
    EXPECT_EQ(fake->calls, 1);
    EXPECT_EQ(fake->lastAddress, "192.0.2.7");
    EXPECT_EQ(fake->lastTimeout, 1000);
    EXPECT_EQ(fake->lastFallback.host, "ctrl.example");
    EXPECT_EQ(fake->lastFallback.port, 56280);

    fake->answer = false;
    EXPECT_FALSE(PingIP("192.0.2.7", 1000));

    // A host name is no address: false at once, the pinger is not even asked.
    fake->answer = true;
    EXPECT_FALSE(PingIP("www.example.com", 1000));
    EXPECT_EQ(fake->calls, 2);
}

TEST(IcmpEcho, WithoutIcmpATcpConnectToTheControlPortStandsForTheEcho)
{
    QTcpServer control;
    ASSERT_TRUE(control.listen(QHostAddress::LocalHost, 0));
    SystemPinger pinger(false);   // as on a system that refuses ICMP sockets

    // The control server accepts: the echo counts as answered.
    EXPECT_TRUE(pinger.ping("127.0.0.1", 1000, {"127.0.0.1", control.serverPort()}));
    // An empty fallback host means the pinged address itself.
    EXPECT_TRUE(pinger.ping("127.0.0.1", 1000, {QString(), control.serverPort()}));
    // Nothing listens: lost.
    EXPECT_FALSE(pinger.ping("127.0.0.1", 1000, {"127.0.0.1", closedPort()}));
    // No fallback known: lost.
    EXPECT_FALSE(pinger.ping("127.0.0.1", 1000, {}));
    // A host name is refused before any connection is tried.
    EXPECT_FALSE(pinger.ping("localhost", 1000, {"127.0.0.1", control.serverPort()}));
}

TEST(IcmpEcho, BadAddressNeverOpensASocket)
{
    EXPECT_EQ(icmpEcho("no.such.host", 1000), EchoOutcome::BadAddress);
    EXPECT_EQ(icmpEcho("", 1000), EchoOutcome::BadAddress);
}

TEST(Reachability, ProbeAddressForms)
{
    struct Case {
        const char *text;
        const char *host;
        int port;
    } cases[] = {
        {"www.example.com", "www.example.com", 80},
        {"www.example.com:8080", "www.example.com", 8080},
        {"http://www.example.com/", "www.example.com", 80},
        {"https://www.example.com", "www.example.com", 443},
        {"https://www.example.com:8443/x?y=1", "www.example.com", 8443},
        {" 127.0.0.1:9 ", "127.0.0.1", 9},
        {"", "", 0},
        {"ftp://www.example.com", "", 0},
        {"host:99999", "", 0},
        {"host:abc", "", 0},
    };
    for (const Case &c : cases) {
        const ProbeTarget t = parseProbeAddress(QString::fromUtf8(c.text));
        EXPECT_EQ(t.host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(t.port, c.port) << c.text;
    }
}

TEST(Reachability, ConnectWithinTheTimeOut)
{
    QTcpServer site;
    ASSERT_TRUE(site.listen(QHostAddress::LocalHost, 0));
    const QString open = QString("127.0.0.1:%1").arg(site.serverPort());
    EXPECT_TRUE(InternetCheckConnection(open, 2000));
    EXPECT_TRUE(InternetCheckConnection("http://" + open + "/index.html", 2000));
    EXPECT_FALSE(InternetCheckConnection(QString("127.0.0.1:%1").arg(closedPort()), 2000));
    EXPECT_FALSE(InternetCheckConnection("not a host", 2000));
}

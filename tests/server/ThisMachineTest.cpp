// Which servers the client takes for this machine: those it calls with plain bodies, packing only
// costing time on the loopback; every other address or name is another machine, whose calls pack.
#include "FakeRpcServer.h"
#include "server/RpcTransport.h"

#include <gtest/gtest.h>

namespace {

TEST(ThisMachine, TheLoopbackAndLocalhostAreThisMachineAndEveryOtherAddressIsAnother)
{
    const struct {
        const char *host;
        bool thisMachine;
    } cases[] = {
        // The whole of 127.0.0.0/8, as the resolver reads it, and ::1 in its forms.
        {"127.0.0.1", true},
        {"127.0.0.2", true},
        {"127.255.255.254", true},
        {"127.1", true},
        {"localhost", true},
        {"LocalHost", true},
        {"localhost.", true},
        {"::1", true},
        {"0:0:0:0:0:0:0:1", true},
        {"::ffff:127.0.0.9", true},
        // A LAN's addresses and those beside the loopback range.
        {"192.168.1.20", false},
        {"10.0.0.5", false},
        {"172.16.0.1", false},
        {"126.255.255.255", false},
        {"128.0.0.1", false},
        {"fe80::1", false},
        {"::ffff:192.168.1.20", false},
        // Names: a far cloud's, and ones that only begin like the loopback.
        {"cloud.example.com", false},
        {"127.0.0.1.example.com", false},
        {"127.example.com", false},
        {"localhost.example.com", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tavrin::isThisMachine(QString::fromLatin1(c.host)), c.thisMachine) << c.host;
}

TEST(ThisMachine, AServerOnAnotherLoopbackAddressIsCalledPlainly)
{
    tavrin::test::FakeRpcServer srv("127.0.0.2");
    srv.on("Echo", [](const tavrin::test::FakeRequest &r) { return tavrin::test::FakeReply::ok({}, r.params.at(0)); });
    // Large enough to go packed to another machine.
    const QString text = QStringLiteral("商品，数量 12；").repeated(400);
    const tavrin::RpcReply reply =
        tavrin::rpcCallAt("127.0.0.2", srv.port(), 5000, 15000, "Cls", "Echo", QJsonArray{text});
    EXPECT_EQ(reply.result.toString(), text);
    ASSERT_EQ(srv.requests().size(), 1);
    EXPECT_TRUE(srv.last().contentEncoding.isEmpty()) << srv.last().contentEncoding.toStdString();
    EXPECT_TRUE(srv.last().acceptEncoding.isEmpty()) << srv.last().acceptEncoding.toStdString();
}

} // namespace

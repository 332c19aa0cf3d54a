// The cloud host as a whole: start-up failures, the address it tells clients, data kept on disk.
#include "CloudFixture.h"

#include <QFileInfo>

using namespace cloudtest;
using tavrin::cloud::CloudHost;
using tavrin::cloud::CloudOptions;

namespace {
CloudOptions freePorts(const QString &dir)
{
    CloudOptions o;
    o.dataDir = dir;
    o.dataPort = o.controlPort = o.wechatPort = o.addressPort = 0;
    return o;
}
} // namespace

TEST(CloudHost, StartFailsCleanlyWhenAPortIsTaken)
{
    QTemporaryDir dir;
    CloudOptions o = freePorts(dir.path());
    o.addressPort = CloudEnv::ports().control;   // taken by the shared host
    CloudHost host(o);
    QString error;
    EXPECT_FALSE(host.start(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(host.running());
    // The shared host is untouched.
    EXPECT_EQ(call(CloudEnv::ports().control, kCtrlClass, "EchoString", {"x"}).result().toString(), "x");
}

TEST(CloudHost, TellsClientsItsPublicAddressAndKeepsSecretsPrivate)
{
    QTemporaryDir dir;
    CloudOptions o = freePorts(dir.path());
    o.host = "0.0.0.0";
    {
        CloudHost host(o);
        ASSERT_TRUE(host.start());
        const Reply r = call(host.ports().control, kCtrlClass, "SERVER_GET_SRVLIST", {});
        EXPECT_EQ(r.result().toObject()["rows"].toArray()[0].toArray()[2].toString(), "127.0.0.1");
    }
    o.publicHost = "shop.example";
    o.demo = true;
    CloudHost host(o);
    ASSERT_TRUE(host.start());
    const Reply r = call(host.ports().control, kCtrlClass, "SERVER_GET_LOGIN",
                         {"JQLKHL", hexOf("807293"), "1.1", "pc", "1", "", ""});
    ASSERT_TRUE(r.outs().at(21).toBool());
    EXPECT_EQ(r.outs().at(4).toString(), "shop.example");
    EXPECT_EQ(r.outs().at(5).toString(), QString::number(host.ports().data));
    for (const char *f : {"secret.key", "control.db", "datasets"})
        EXPECT_EQ(QFileInfo(dir.path() + "/" + f).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0) << f;
}

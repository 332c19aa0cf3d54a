// The cloud host as a whole: start-up failures, the address it tells clients, data kept on disk.
#include "CloudFixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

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

TEST(CloudProgram, PrintsItsPortsServesAndStopsOnSigterm)
{
    const QString program = QCoreApplication::applicationDirPath() + "/tavrin-cloud";
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "tavrin-cloud is not built beside the tests";
    QTemporaryDir dir;
    QProcess p;
    p.start(program, {"--data", dir.path(), "--data-port", "0", "--control-port", "0", "--wechat-port", "0",
                      "--address-port", "0", "--demo"});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray line;
    for (int i = 0; i < 100 && !line.contains('\n'); ++i)
        if (p.waitForReadyRead(200))
            line += p.readAllStandardOutput();
    const auto m = QRegularExpression("^data=(\\d+) control=(\\d+) wechat=(\\d+) address=(\\d+)\\n$")
                       .match(QString::fromLatin1(line));
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    const Reply r = call(m.captured(2).toInt(), kCtrlClass, "SERVER_GET_LOGIN",
                         {"JQLKHL", hexOf("807293"), "1.1", "pc", "1", "", ""});
    EXPECT_TRUE(r.outs().at(21).toBool());
    EXPECT_EQ(r.outs().at(5).toString(), m.captured(1));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);

    QProcess bad;
    bad.start(program, {"--data-port", "x"});
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_TRUE(bad.readAllStandardError().contains("usage"));
}

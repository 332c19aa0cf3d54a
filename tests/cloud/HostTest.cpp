// The cloud host as a whole: start-up failures, the address it tells clients, data kept on disk.
#include "CloudFixture.h"

#include "CloudHostImpl.h"

#include <QCoreApplication>
#include <QDir>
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
    // The address port is set to the shared host's control port, which is already in use, so this
    // start must fail while the other three ports would still be free.
    o.addressPort = CloudEnv::ports().control;   // taken by the shared host
    CloudHost host(o);
    QString error;
    // A port already in use gives false with a filled error, and running() stays false afterwards.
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
        // The block ends this host before a second host is built on the same data folder with
        // other options.
        CloudHost host(o);
        ASSERT_TRUE(host.start());
        const Reply r = call(host.ports().control, kCtrlClass, "SERVER_GET_SRVLIST", {});
        // The first row of the server list holds the address clients are told in its third column.
        EXPECT_EQ(r.result().toObject()["rows"].toArray()[0].toArray()[2].toString(), "127.0.0.1");
    }
    // When publicHost is set, the login reply is expected to name it in output 4, and output 5 to
    // carry the host's actual data port.
    o.publicHost = "shop.example";
    o.demo = true;
    CloudHost host(o);
    ASSERT_TRUE(host.start());
    const Reply r = call(host.ports().control, kCtrlClass, "SERVER_GET_LOGIN",
                         {"JQLKHL", hexOf("807293"), "1.1", "pc", "1", "", ""});
    // Output 21 must be true before outputs 4 and 5 are compared.
    ASSERT_TRUE(r.outs().at(21).toBool());
    EXPECT_EQ(r.outs().at(4).toString(), "shop.example");
    EXPECT_EQ(r.outs().at(5).toString(), QString::number(host.ports().data));
    // Each of these items in the data folder must have neither the group read bit nor the
    // other-users read bit set.
    for (const char *f : {"secret.key", "control.db", "datasets"})
        EXPECT_EQ(QFileInfo(dir.path() + "/" + f).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0) << f;
}

// The folder given may lie behind links (a home folder on another disk): the host starts and
// serves. A data set's own file that is a link stays refused: the client is told the cause, the
// operator the file as well.
TEST(CloudHost, ServesFromAFolderBehindALinkAndRefusesALinkedDataSetFile)
{
    QTemporaryDir dir;
    const QString real = dir.filePath("real");
    ASSERT_TRUE(QDir().mkpath(real));
    // The host's folder link/x lies under this link and does not exist yet, so start must create
    // it through the link.
    ASSERT_TRUE(QFile::link(real, dir.filePath("link")));
    CloudHost host(freePorts(dir.filePath("link/x")));
    QString error;
    ASSERT_TRUE(host.start(&error)) << error.toStdString();
    ASSERT_TRUE(host.createDataSet("shop", "老板", hexOf("807293"), "店", "", "a@b.cn", &error)) << error.toStdString();
    // The copy makes other.db a plain file that the lines below swap for a link.
    ASSERT_TRUE(host.copyDataSet("shop", "other", false, &error)) << error.toStdString();
    const auto login = [&](const QString &dataSet) {
        return call(host.ports().data, kDataClass, "DATASRV_GET_LOGIN",
                    {1, dataSet, "老板", hexOf("807293"), "pc", "127.0.0.1", false});
    };
    // On failure, output 5 is printed because that output carries the refusal's cause.
    EXPECT_TRUE(login("shop").result().toBool()) << login("shop").outs().at(5).toString().toStdString();

    const QString linked = real + "/x/datasets/other.db";
    // The file is moved away and a link put in its place, so the path still resolves but is now a
    // link.
    ASSERT_TRUE(QFile::rename(linked, real + "/x/elsewhere.db"));
    ASSERT_TRUE(QFile::link(real + "/x/elsewhere.db", linked));
    const Reply r = login("other");
    EXPECT_FALSE(r.result().toBool());
    // The cause may come in output 5 or as the call's error, so both are joined; the size check
    // guards a reply with fewer than six outputs.
    const QString hint = (r.outs().size() > 5 ? r.outs().at(5).toString() : QString()) + r.error();
    EXPECT_TRUE(hint.contains("符号链接")) << hint.toStdString();
    // The client must not see the server's real path; only the SqlError below, meant for the
    // operator, carries it.
    EXPECT_FALSE(hint.contains(real)) << hint.toStdString();
    try {
        // Opening the store directly skips the RPC layer, so SqlError itself can be checked.
        host.impl().store.connect("other", tavrin::cloud::DbRole::Admin);
        ADD_FAILURE() << "a linked data set file opened";
    } catch (const tavrin::cloud::SqlError &e) {
        // The file text must be the linked path, then a full-width colon, then the cause.
        EXPECT_TRUE(e.file().startsWith(linked + "：")) << e.file().toStdString();
        EXPECT_TRUE(e.file().contains("符号链接")) << e.file().toStdString();
    }
}

// A start that cannot use its folder or files says which path and why.
TEST(CloudHost, StartFailureNamesThePathAndTheCause)
{
    QTemporaryDir dir;
    const QString other = dir.filePath("other");
    // A start on "other" lays down its control.db and datasets for the cases to link to; this host
    // is destroyed at the end of the line.
    ASSERT_TRUE(CloudHost(freePorts(other)).start());   // a sound folder whose parts the cases link to
    // An empty plain file used as a parent, so "file/z" cannot become a folder.
    QFile file(dir.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case {
        const char *name;
        const char *linkedPart;   // a part of the folder that is a link into the sound one
        QString folder;
        QString named;
        const char *cause;
    };
    const Case cases[] = {
        {"account store linked", "control.db", dir.filePath("a"), dir.filePath("a/control.db"), "符号链接"},
        {"data set folder linked", "datasets", dir.filePath("b"), dir.filePath("b/datasets"), "符号链接"},
        {"a file on the way", nullptr, dir.filePath("file/z"), dir.filePath("file/z"), "不是文件夹"},
    };
    // Each case uses its own folder, so the link made for one case cannot affect another.
    for (const Case &c : cases) {
        if (c.linkedPart) {
            ASSERT_TRUE(QDir().mkpath(c.folder));
            ASSERT_TRUE(QFile::link(other + "/" + c.linkedPart, c.folder + "/" + c.linkedPart));
        }
        CloudHost host(freePorts(c.folder));
        QString error;
        EXPECT_FALSE(host.start(&error)) << c.name;
        // The error must name the exact failing path followed by a full-width colon, as well as
        // the cause.
        EXPECT_TRUE(error.contains(c.named + "：")) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(c.cause)) << c.name << ": " << error.toStdString();
    }
}

TEST(CloudProgram, PrintsItsPortsServesAndStopsOnSigterm)
{
    const QString program = QCoreApplication::applicationDirPath() + "/tavrin-cloud";
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "tavrin-cloud is not built beside the tests";
    QTemporaryDir dir;
    // A data folder reached through a link.
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    ASSERT_TRUE(QFile::link(dir.filePath("real"), dir.filePath("link")));
    QProcess p;
    // All four ports are 0, and the program is expected to print the ports it actually uses on its
    // first line.
    p.start(program, {"--data", dir.filePath("link/x"), "--data-port", "0", "--control-port", "0", "--wechat-port", "0",
                      "--address-port", "0", "--demo"});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray line;
    // The loop waits up to 100 times 200 ms, about 20 seconds, for a full first line on standard
    // output.
    for (int i = 0; i < 100 && !line.contains('\n'); ++i)
        if (p.waitForReadyRead(200))
            line += p.readAllStandardOutput();
    // Nothing may follow the newline; capture 1 is the data port and capture 2 the control port.
    const auto m = QRegularExpression("^data=(\\d+) control=(\\d+) wechat=(\\d+) address=(\\d+)\\n$")
                       .match(QString::fromLatin1(line));
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    const Reply r = call(m.captured(2).toInt(), kCtrlClass, "SERVER_GET_LOGIN",
                         {"JQLKHL", hexOf("807293"), "1.1", "pc", "1", "", ""});
    EXPECT_TRUE(r.outs().at(21).toBool());
    EXPECT_EQ(r.outs().at(5).toString(), m.captured(1));
    // The program must exit normally with status 0 after being asked to terminate.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);

    QProcess bad;
    // A port value that is not a number must give status 2 and a usage text on standard error.
    bad.start(program, {"--data-port", "x"});
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_TRUE(bad.readAllStandardError().contains("usage"));

    // A folder it cannot use: status 1, the path and the cause on standard error.
    QProcess unusable;
    // The run above left control.db as a file inside link/x, so a folder cannot be made below it.
    unusable.start(program, {"--data", dir.filePath("link/x/control.db/y")});
    ASSERT_TRUE(unusable.waitForFinished(10000));
    EXPECT_EQ(unusable.exitCode(), 1);
    const QString said = QString::fromUtf8(unusable.readAllStandardError());
    EXPECT_TRUE(said.contains(dir.filePath("link/x/control.db/y")) && said.contains("不是文件夹")) << said.toStdString();
}

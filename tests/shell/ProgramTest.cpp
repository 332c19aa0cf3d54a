// The program as a process: a second copy hands over and ends; a crashed copy's guard does not
// block the next start. And the embedded cloud of `tavrin --local`.
#include "ShellFixture.h"

#include "CloudHost.h"
#include "common/Settings.h"
#include "platform/SingleInstance.h"
#include "server/uniData.h"
#include "server/uniType.h"
#include "shell/AppContext.h"
#include "shell/LocalCloud.h"
#include "shell/ShellWidgets.h"
#include "shell/U_NEWLOGIN.h"
#include "shell/U_YUN_LOGIN.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

using namespace tavrin;
using namespace tavrin::test;
using tavrin::platform::SingleInstance;

namespace {

QString programPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tavrin");
}

// The program's environment: its own guard folder and data folder, on display :77 (never opened:
// the platform is offscreen).
QProcessEnvironment programEnvironment(const QString &runtimeDir, const QString &home,
                                       const QString &display = QStringLiteral(":77"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("TAVRIN_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

// The guard key of a copy on display :77 with this data folder.
QString programKey(const QString &home, const QString &display = QStringLiteral(":77"))
{
    return SingleInstance::keyFor(QStringLiteral("x11:") + display, home);
}

qint64 lockOwner(const QString &lockFile)
{
    QFile f(lockFile);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readLine().trimmed().toLongLong();
}

} // namespace

TEST(Program, SecondCopyHandsOverToTheRunningOneAndEndsWithStatus0)
{
    ASSERT_TRUE(QFileInfo::exists(programPath())) << "build the tavrin target first";
    QTemporaryDir runtime;
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral("data"));
    SingleInstance running(programKey(data), runtime.path());
    QList<qint64> asked;
    QObject::connect(&running, &SingleInstance::activationRequested, [&](qint64 pid) { asked << pid; });
    ASSERT_EQ(running.start(), SingleInstance::Role::First);

    QProcess second;
    second.setProcessEnvironment(programEnvironment(runtime.path(), data));
    second.start(programPath(), {});
    ASSERT_TRUE(second.waitForStarted(10000));
    const qint64 pid = second.processId();
    ASSERT_TRUE(TAVRIN_WAIT(second.state() == QProcess::NotRunning)) << second.readAllStandardError().constData();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first(), pid);
    // It says why it ended.
    const QString said = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("another copy runs on this display x11::77, data folder ") + data))
        << said.toStdString();
    // It ended before it touched its data folder: no window, no settings.
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("data"))));
}

TEST(Program, GuardOfAKilledCopyDoesNotBlockTheNextStart)
{
    ASSERT_TRUE(QFileInfo::exists(programPath()));
    QTemporaryDir runtime;
    QTemporaryDir home;
    const QString lockFile = runtime.filePath(programKey(home.path()) + QStringLiteral(".lock"));
    const auto env = programEnvironment(runtime.path(), home.path());

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(programPath(), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return lockOwner(lockFile) == first.processId(); }, 15000));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(runtime.filePath(programKey(home.path()) + ".sock")); }));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(programPath(), {});
    ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();   // a crash: the lock file and the socket stay behind
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(lockFile));

    QProcess third;
    third.setProcessEnvironment(env);
    third.start(programPath(), {});
    ASSERT_TRUE(third.waitForStarted(10000));
    EXPECT_TRUE(waitFor([&] { return lockOwner(lockFile) == third.processId(); }, 15000));
    EXPECT_EQ(third.state(), QProcess::Running);
    third.kill();
    third.waitForFinished(10000);
}

// A copy on another display, or with another data folder, does not keep the program from starting;
// one that holds the guard of the same display and folder but does not answer does not either.
TEST(Program, OnlyAnAnsweringCopyOfTheSameDisplayAndDataFolderDefers)
{
    ASSERT_TRUE(QFileInfo::exists(programPath()));
    QTemporaryDir runtime;
    QTemporaryDir home;
    QTemporaryDir otherHome;
    // A data folder that does not exist yet: a copy that starts creates it.
    const QString data = home.filePath(QStringLiteral("data"));
    SingleInstance otherDisplay(programKey(data, QStringLiteral(":78")), runtime.path());
    SingleInstance otherFolder(programKey(otherHome.path()), runtime.path());
    ASSERT_EQ(otherDisplay.start(), SingleInstance::Role::First);
    ASSERT_EQ(otherFolder.start(), SingleInstance::Role::First);

    const QString lockFile = runtime.filePath(programKey(data) + QStringLiteral(".lock"));
    QProcess copy;
    copy.setProcessEnvironment(programEnvironment(runtime.path(), data));
    copy.start(programPath(), {});
    ASSERT_TRUE(copy.waitForStarted(10000));
    EXPECT_TRUE(waitFor([&] { return lockOwner(lockFile) == copy.processId(); }, 15000));
    EXPECT_EQ(copy.state(), QProcess::Running);
    copy.kill();
    copy.waitForFinished(10000);
    ASSERT_TRUE(QDir(data).removeRecursively());

    // The guard of this display and folder held by a copy that never answers (nobody listens); the
    // copy waits 300 ms for the answer rather than its 5 s.
    QLockFile hung(lockFile);
    ASSERT_TRUE(hung.tryLock(0));
    QProcess next;
    QProcessEnvironment env = programEnvironment(runtime.path(), data);
    env.insert(QStringLiteral("TAVRIN_TIMERS"), QStringLiteral("SingleInstance.answer=300"));
    next.setProcessEnvironment(env);
    next.start(programPath(), {});
    ASSERT_TRUE(next.waitForStarted(10000));
    QString said;
    EXPECT_TRUE(waitFor(
        [&] {
            said += QString::fromLocal8Bit(next.readAllStandardError());
            return said.contains(QStringLiteral("does not answer; starting anyway"));
        },
        20000))
        << said.toStdString();
    // It goes on to start: its data folder is made.
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(data); }, 15000));
    EXPECT_EQ(next.state(), QProcess::Running);
    next.kill();
    next.waitForFinished(10000);
}

TEST(Program, ArgumentsKeepLocalForARestart)
{
    EXPECT_TRUE(shell::parseArguments({QStringLiteral("--local")}).local);
    EXPECT_FALSE(shell::parseArguments({}).local);
    EXPECT_EQ(shell::parseArguments({QStringLiteral("--x")}).unknown, QStringList{QStringLiteral("--x")});
    const QStringList before = shell::programArguments();
    shell::setProgramArguments({QStringLiteral("--local")});
    EXPECT_EQ(shell::programArguments(), QStringList{QStringLiteral("--local")});
    shell::setProgramArguments(before);
}

// `tavrin --local`: the embedded cloud on free loopback ports with the demo shop, whose name and
// passwords are the login window's defaults; the ports never reach setting.ini.
TEST_F(ShellTest, LocalModeLogsInToTheDemoShopWithTheDefaults)
{
    QTemporaryDir localHome;
    qputenv("TAVRIN_HOME", localHome.path().toUtf8());
    shell::LocalCloud local;
    QString error;
    ASSERT_TRUE(local.start(DataFolder(), &error)) << error.toStdString();
    const auto p = local.host()->ports();
    ASSERT_TRUE(shell::cloudOverride().active);
    EXPECT_EQ(shell::cloudOverride().ctrlPort, QString::number(p.control));
    EXPECT_TRUE(QFileInfo(localHome.filePath(QStringLiteral("localcloud"))).isDir());

    ModalScript script;
    script.then([&](QDialog *d) {
        auto *cloud = qobject_cast<TfrmYUN_LOGIN *>(d);
        EXPECT_NE(cloud, nullptr);
        if (!cloud)
            return 0;
        cloud->btn_CTRL_LOGIN->click();   // the defaults JQLKHL / 807293
        EXPECT_FALSE(cloud->isVisible()) << ui.lastText().toStdString();
        return cloud->result();
    });
    TfrmNEWLOGIN login;
    login.show();
    test::processEvents();
    EXPECT_EQ(ctrlAddress().port, QString::number(p.control));
    emit login.ICLOUDACCOUNT1->clicked();
    EXPECT_EQ(login.edUSERNAME->text(), QStringLiteral("老板"));
    EXPECT_EQ(login.edPASSWORD->text(), QStringLiteral("807293"));
    login.cbREMEMBER->setChecked(true);
    login.BTNLOGIN->click();
    EXPECT_EQ(gLoginState, 1) << login.LLOGINHINT->text().toStdString();
    EXPECT_EQ(gCSCode, QStringLiteral("Z_DEMO_ACCOUNT"));
    EXPECT_EQ(gDBPort, QString::number(p.data));
    EXPECT_EQ(pinger->lastAddress, QStringLiteral("127.0.0.1"));

    // No address of the embedded cloud in setting.ini; no address refresh in this mode.
    QFile ini(localHome.filePath(QStringLiteral("setting.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    for (const char *key : {"CTRLHOME", "CTRLPORT", "GNIPFVRS"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(key))) << key;
    for (int port : {p.control, p.data, p.wechat, p.address})
        EXPECT_FALSE(text.contains(QString::number(port))) << port;
    emit login.lTIME->doubleClicked();
    EXPECT_EQ(refreshes, 0);

    // A second start on the same folder finds the demo shop in place.
    local.stop();
    EXPECT_FALSE(shell::cloudOverride().active);
    shell::LocalCloud again;
    ASSERT_TRUE(again.start(DataFolder(), &error)) << error.toStdString();
    again.stop();
}

// A data folder behind a link (a linked home folder) holds the embedded cloud all the same; a start
// that cannot use it names the path and the cause.
TEST_F(ShellTest, LocalCloudStartsInADataFolderBehindALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("link"))));
    qputenv("TAVRIN_HOME", dir.filePath(QStringLiteral("link/home")).toUtf8());
    QString error;
    {
        shell::LocalCloud local;
        ASSERT_TRUE(local.start(DataFolder(), &error)) << error.toStdString();
        EXPECT_TRUE(local.host()->accountExists(QStringLiteral("JQLKHL")));
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("real/home/localcloud/control.db"))).isFile());
    }
    // Its account store a link: refused, the file and the cause named.
    const QString store = DataFolder() + QStringLiteral("localcloud/control.db");
    ASSERT_TRUE(QFile::rename(store, dir.filePath(QStringLiteral("control.db"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("control.db")), store));
    shell::LocalCloud refused;
    EXPECT_FALSE(refused.start(DataFolder(), &error));
    EXPECT_TRUE(error.contains(dir.filePath(QStringLiteral("real/home/localcloud/control.db")))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("符号链接"))) << error.toStdString();
    EXPECT_FALSE(shell::cloudOverride().active);
}

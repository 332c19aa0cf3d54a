// The login and the cloud-account windows against a control or data server that takes each call
// and never answers: the window keeps painting (a 20 ms timer keeps firing), shows that it waits,
// and ends with one box naming the silent server and the time waited; once the server answers
// again, the next press goes through.
#include "ShellFixture.h"

#include "common/Settings.h"
#include "common/ui/WaitingWrite.h"
#include "platform/TimerSeam.h"
#include "server/uniData.h"
#include "server/uniType.h"
#include "shell/U_NEWLOGIN.h"
#include "shell/U_YUN_FORGETPWD.h"
#include "shell/U_YUN_LOGIN.h"
#include "shell/U_YUN_REGISTER.h"
#include "support/SilentServer.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <functional>
#include <memory>
#include <sqlite3.h>

using namespace tavrin;
using namespace tavrin::test;

namespace silentcloudtest {

class SilentCloudTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        if (HasFatalFailure())
            return;
        m_inline = WaitingWriteInlineMs();
        m_ctrlRead = frmData->DS_CTRL_SQLCONN.readTimeoutMs();
        m_dataRead = frmData->DS_DATA_SQLCONN.readTimeoutMs();
        timers::setOverride(QStringLiteral("writenote"), 0);
        SetWaitingWriteInlineMs(20);
        m_shop = unique(QStringLiteral("静店"));
        ASSERT_TRUE(createAccount(m_shop, passwordHex()));
        writeSetting("CTRLSERVER", "CSNAME", m_shop);
        writeSetting("CTRLSERVER", "CSPWD", passwordHex());
        writeSetting("CTRLSERVER", "FIRSTUSE", "NO");
        writeSetting("CTRLSERVER", "FIRSTTMP", "NO");
        writeSetting("DATASERVER", "DATAUSERNAME", superUser());
    }
    void TearDown() override
    {
        dataServerPort(ports().data);
        SetWaitingWriteInlineMs(m_inline);
        programTimeouts();
        ShellTest::TearDown();
    }
    // While a server is silent its calls wait until the window thread's pulse ends them (the long
    // time-out only catches a window thread that stood still); the window thread waits for none.
    void silentTimeouts()
    {
        frmData->DS_CTRL_SQLCONN.setTimeouts(frmData->DS_CTRL_SQLCONN.connectTimeoutMs(), kSilentReadMs);
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), kSilentReadMs);
    }
    // The program's own time-outs, for the servers that answer.
    void programTimeouts()
    {
        frmData->DS_CTRL_SQLCONN.setTimeouts(frmData->DS_CTRL_SQLCONN.connectTimeoutMs(), m_ctrlRead);
        frmData->DS_DATA_SQLCONN.setTimeouts(frmData->DS_DATA_SQLCONN.connectTimeoutMs(), m_dataRead);
    }
    // The port the control server names for the shop's data server.
    void dataServerPort(int port)
    {
        sqlite3 *db = nullptr;
        const QByteArray file = (CloudEnvironment::instance().dataDir() + QStringLiteral("/control.db")).toUtf8();
        ASSERT_EQ(sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db, 10000);
        const QByteArray sql = "update data_server set FPORT='" + QByteArray::number(port)
            + "' where FID=(select FSERVERID from account where FCSNAME='" + m_shop.toUtf8() + "')";
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    SilentServer m_silent;
    QString m_shop;
    int m_inline = 0, m_ctrlRead = 0, m_dataRead = 0;
};

TEST_F(SilentCloudTest, LoginAndCloudAccountCallsKeepTheWindowAnsweringAndNameTheSilentServer)
{
    ASSERT_GT(m_silent.port(), 0);
    ModalScript script;
    TfrmNEWLOGIN login;   // sets the control server's address from setting.ini
    login.show();
    processEvents();
    login.edPASSWORD->setText(password());
    const HostPort control = ctrlAddress();
    const auto silentControl = [&] {
        silentTimeouts();
        setCtrlAddress(control.host, QString::number(m_silent.port()));
    };
    const auto silentData = [&] {
        silentTimeouts();
        dataServerPort(m_silent.port());
    };
    const auto awake = [&] {
        setCtrlAddress(control.host, control.port);
        dataServerPort(ports().data);
        programTimeouts();
    };

    TfrmYUN_LOGIN cloud;
    cloud.show();
    TfrmYUN_FORGETPWD forgotten;
    forgotten.show();
    TfrmYUN_REGISTER signUp;
    signUp.show();
    const QString newShop = unique(QStringLiteral("新静店"));
    signUp.edCSNAME->setText(newShop);
    signUp.edSUPERUSER->setText(QStringLiteral("店长"));
    signUp.edPWD->setText(QStringLiteral("abc123"));
    signUp.edPHONE->setText(QStringLiteral("13800138000"));
    signUp.edMAIL->setText(unique(QStringLiteral("m")) + QStringLiteral("@example.com"));
    processEvents();

    struct Case {
        const char *name;
        std::function<void()> silence;
        QWidget *window;
        QPushButton *button;
        const char *server;                  // named in the box
        std::function<bool()> wentThrough;   // after the server woke and the button was pressed again
    } cases[] = {
        {"login, control server silent", silentControl, &login, login.BTNLOGIN, "控制服务器",
         [&] { return gLoginState == 1 && !login.isVisible(); }},
        {"login, data server silent", silentData, &login, login.BTNLOGIN, "数据服务器",
         [&] { return gLoginState == 1 && !login.isVisible(); }},
        {"cloud-account login", silentControl, &cloud, cloud.btn_CTRL_LOGIN, "控制服务器",
         [&] { return !cloud.isVisible(); }},
        {"forgotten password mail", silentControl, &forgotten, forgotten.sbsendmail, "控制服务器",
         [&] { return forgotten.Timer1->isActive(); }},
        {"sign-up", silentControl, &signUp, signUp.btnRegister, "控制服务器", [&] { return signUp.l_IfRegister; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.window->show();
        processEvents();
        ui.clear();
        c.silence();
        QElapsedTimer pressed;
        pressed.start();
        const int pressedTimedOut = callsTimedOut();
        c.button->click();
        EXPECT_EQ(callsTimedOut(), pressedTimedOut) << "the press waited for the server";
        ASSERT_TRUE(WaitingWriteRunning(c.window));
        ASSERT_TRUE(TAVRIN_WAIT(WaitingWriteNote(c.window) || !WaitingWriteRunning(c.window)));
        EXPECT_NE(WaitingWriteNote(c.window), nullptr) << "no note while it waited";
        processEvents(1);
        Pulse pulse(c.window);
        c.button->click();   // a second press meanwhile starts nothing
        ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(c.window)));
        const qint64 waited = pressed.elapsed();
        EXPECT_EQ(pulse.callsWaitedOut(), 0) << "a call waited out its time-out: the window thread stood still for it";
        EXPECT_GE(pulse.ticks(), 10);
        // One box, naming the silent server and the seconds the window waited.
        const QString said = ui.texts().join(QStringLiteral(" / "));
        ASSERT_EQ(ui.texts().size(), 1) << said.toStdString();
        const QRegularExpressionMatch m =
            QRegularExpression(QString::fromUtf8(c.server) + QStringLiteral("没有应答（已等待(\\d+)秒）")).match(said);
        ASSERT_TRUE(m.hasMatch()) << said.toStdString();
        EXPECT_GE(m.captured(1).toInt(), 1);
        EXPECT_LE(m.captured(1).toLongLong(), (waited + 999) / 1000);
        EXPECT_TRUE(script.unexpected.isEmpty()) << "a window opened: " << script.unexpected.join(',').toStdString();
        EXPECT_TRUE(c.window->isVisible());

        // The server answers again: the next press goes through.
        awake();
        ui.clear();
        c.button->click();
        EXPECT_TRUE(waitFor(c.wentThrough, 20000)) << ui.texts().join(" / ").toStdString();
        gLoginState = 3;
    }
}

} // namespace silentcloudtest

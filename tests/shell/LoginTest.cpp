// The login window and the main window's login, driven as a user would under the offscreen
// platform against the test cloud.
#include "ShellFixture.h"

#include "common/Settings.h"
#include "common/UnsettledWrites.h"
#include "platform/TimerSeam.h"
#include "server/Des.h"
#include "server/uniComDataSrv.h"
#include "common/ListQuery.h"
#include "server/uniComCtrlSrv.h"
#include "server/uniType.h"
#include "shell/AppContext.h"
#include "shell/CaptionCheck.h"
#include "shell/ShellWidgets.h"
#include "shell/U_NEWLOGIN.h"
#include "shell/U_YUN_LOGIN.h"
#include "shell/U_YUN_REGISTER.h"
#include "shell/uniMain3.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QFileInfo>
#include <sys/stat.h>

#include <sqlite3.h>
#include "support/FixtureCalls.h"

using namespace tavrin;
using namespace tavrin::test;

namespace {

template <class T>
T *as(QDialog *d)
{
    auto *t = qobject_cast<T *>(d);
    EXPECT_NE(t, nullptr) << "unexpected window " << d->metaObject()->className();
    return t;
}

// The captions of a shown window: glyphs in the font and fitting their controls.
void expectCleanCaptions(QWidget *w)
{
    const auto problems = shell::checkCaptions(w);
    EXPECT_TRUE(problems.isEmpty()) << w->objectName().toStdString() << ":\n"
                                    << shell::describeProblems(problems).toStdString();
}

} // namespace

// A new user: the first start opens the cloud-account window by itself; the user signs a new shop
// up, logs in to the cloud account and then to the data set with the new super user. The password
// has blanks at both ends: every step takes it as typed.
TEST_F(ShellTest, FirstStartSignsUpNewShopAndLogsInToState1)
{
    const QString shop = unique(QStringLiteral("新店"));
    const QString mail = unique(QStringLiteral("owner")) + QStringLiteral("@example.com");
    const QString password = QStringLiteral(" abc12 ");
    const QString boss = QStringLiteral("店长");

    ModalScript script;
    // 1. The login window, opened by the main window's first showing.
    script.then([&](QDialog *d) {
        auto *login = as<TfrmNEWLOGIN>(d);
        if (!login)
            return 0;
        EXPECT_EQ(gLoginState, 3);
        EXPECT_TRUE(login->TimerAutoShowRegister->isActive());
        EXPECT_EQ(gLoginCSName, QStringLiteral("JQLKHL"));
        EXPECT_TRUE(login->edUSERNAME->text().isEmpty());
        EXPECT_TRUE(login->edPASSWORD->text().isEmpty());
        EXPECT_TRUE(login->LLOGINHINT->isVisible());
        EXPECT_EQ(login->LLOGINHINT->text(), QStringLiteral("第一次使用本软件，请直接点击按钮 [登录]"));
        EXPECT_EQ(login->LUPDATE->text(), QStringLiteral("检查更新(v1.1)"));
        expectCleanCaptions(login);
        // A second later the cloud-account window opens by itself (handled below) and the boxes
        // are refilled.
        login->TimerAutoShowRegister->setInterval(1);
        EXPECT_TRUE(TAVRIN_WAIT(script.opened.size() >= 3 && !login->edUSERNAME->text().isEmpty()));
        EXPECT_EQ(login->edUSERNAME->text(), boss);
        EXPECT_EQ(login->edPASSWORD->text(), password);
        // Without its blanks the password is another one.
        login->edPASSWORD->setText(password.trimmed());
        login->BTNLOGIN->click();
        EXPECT_EQ(gLoginState, 2);
        login->edPASSWORD->setText(password);
        login->cbREMEMBER->setChecked(true);
        login->BTNLOGIN->click();
        EXPECT_EQ(gLoginState, 1) << login->LLOGINHINT->text().toStdString();
        EXPECT_FALSE(login->isVisible());
        return login->result();
    });
    // 2. The cloud-account window: the new user chooses to sign up, then logs in to the new shop.
    script.then([&](QDialog *d) {
        auto *cloud = as<TfrmYUN_LOGIN>(d);
        if (!cloud)
            return 0;
        EXPECT_EQ(cloud->edCSNAME->text(), QStringLiteral("JQLKHL"));
        EXPECT_EQ(cloud->edPWD->text(), QStringLiteral("807293"));
        expectCleanCaptions(cloud);
        emit cloud->LREGISTER->clicked();
        EXPECT_EQ(cloud->edCSNAME->text(), shop);
        EXPECT_EQ(cloud->edPWD->text(), password);
        cloud->edPWD->setText(password.trimmed());
        cloud->btn_CTRL_LOGIN->click();
        EXPECT_TRUE(cloud->isVisible());
        cloud->edPWD->setText(password);
        cloud->btn_CTRL_LOGIN->click();
        EXPECT_FALSE(cloud->isVisible()) << ui.lastText().toStdString();
        return cloud->result();
    });
    // 3. The sign-up.
    script.then([&](QDialog *d) {
        auto *reg = as<TfrmYUN_REGISTER>(d);
        if (!reg)
            return 0;
        expectCleanCaptions(reg);
        reg->edCSNAME->setText(shop);
        reg->edSUPERUSER->setText(boss);
        reg->edPWD->setText(password);
        reg->edCSADDRESS->setText(QStringLiteral("幸福路1号"));
        reg->edPHONE->setText(QStringLiteral("13800138000"));
        reg->edLINKER->setText(QStringLiteral("王五"));
        reg->edMAIL->setText(mail);
        reg->btnRegister->click();
        EXPECT_TRUE(reg->l_IfRegister) << ui.lastText().toStdString();
        EXPECT_FALSE(reg->isVisible());
        return reg->result();
    });

    TfrmMain3 mainWindow;
    bool loggedIn = false;
    bool ended = false;
    mainWindow.setTerminator([&] { ended = true; });
    QObject::connect(&mainWindow, &TfrmMain3::loggedIn, [&] { loggedIn = true; });
    mainWindow.show();
    ASSERT_TRUE(TAVRIN_WAIT(loggedIn || ended));
    EXPECT_TRUE(loggedIn);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.opened, (QStringList{"TfrmNEWLOGIN", "TfrmYUN_LOGIN", "TfrmYUN_REGISTER"}));
    EXPECT_TRUE(script.unexpected.isEmpty()) << script.unexpected.join(',').toStdString();
    EXPECT_EQ(gLoginState, 1);
    EXPECT_EQ(gCSName, shop);
    EXPECT_EQ(gUserName, boss);
    EXPECT_NE(mainWindow.loginWindow(), nullptr);

    // setting.ini holds the keys the windows name, enciphered where they must be, nothing else.
    const QString passwordHex = DesEncryptToHex(password);
    EXPECT_EQ(setting("CTRLSERVER", "CSNAME"), shop);
    EXPECT_EQ(setting("CTRLSERVER", "CSPWD"), passwordHex);
    EXPECT_EQ(setting("CTRLSERVER", "ERRORCOUNT"), QStringLiteral("0"));
    EXPECT_EQ(setting("CTRLSERVER", "FIRSTUSE"), QStringLiteral("NO"));
    EXPECT_EQ(setting("CTRLSERVER", "FIRSTTMP"), QStringLiteral("NO"));
    EXPECT_EQ(setting("DATASERVER", "DATAUSERNAME"), boss);
    EXPECT_EQ(setting("DATASERVER", "DATAPASSWORD"), passwordHex);
    EXPECT_EQ(setting("DATASERVER", "REMEMBER"), QStringLiteral("1"));
    const QSet<QString> allowed{"[CTRLSERVER]", "CTRLHOME", "CTRLPORT", "GNIPFVRS", "CSNAME", "CSPWD", "ERRORCOUNT",
                                "FIRSTUSE", "FIRSTTMP", "[DATASERVER]", "DATAUSERNAME", "DATAPASSWORD", "REMEMBER"};
    const QStringList lines = settingsLines();
    for (const QString &line : lines) {
        EXPECT_TRUE(allowed.contains(line.section(QLatin1Char('='), 0, 0))) << line.toStdString();
        EXPECT_FALSE(line.contains(password)) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::number(ports().control))) << line.toStdString();
    }
    expectCleanCaptions(&mainWindow);
}

// The remembered passwords and the caches are this user's only: a data folder left readable by an
// older version is tightened on start, setting.ini and the downloaded files are 0600 whatever the
// umask.
TEST_F(ShellTest, RememberedPasswordsAndCachesAreThisUsersOnly)
{
    const QString home = exePath();
    writeSetting("DATASERVER", "DATAUSERNAME", "老板");
    QDir().mkpath(home + "showtemplate");
    for (const QString &p : {home, home + "showtemplate"})
        ::chmod(QFile::encodeName(p).constData(), 0755);
    ::chmod(QFile::encodeName(home + "setting.ini").constData(), 0644);
    const mode_t oldMask = ::umask(0022);

    auto mode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(DataFolder(), home.endsWith('/') ? home : home + '/');
    ASSERT_TRUE(CreateDataFolders(DataFolder()));
    WriteSetting(QString::fromLatin1(ini::DATASERVER), QString::fromLatin1(ini::DATAPASSWORD), DesEncryptToHex("807293"));
    ASSERT_TRUE(loginSuperUser());
    gSysParas.set(SysPara::ExePath, DataFolder());
    {
        const ::tavrin::test::FixtureCalls own;
        ASSERT_TRUE(DATASRV_DownloadShowTemplate(ShowTemplateSQL(1), "1", true));
    }
    ::umask(oldMask);

    struct Case {
        QString path;
        int mode;
    };
    for (const Case &c : QList<Case>{{home, 0700},
                                     {home + "showtemplate", 0700},
                                     {home + "printtemplate", 0700},
                                     {home + "images", 0700},
                                     {home + "setting.ini", 0600},
                                     {home + "showtemplate/1.grf", 0600}})
        EXPECT_EQ(mode(c.path), c.mode) << c.path.toStdString();
    EXPECT_EQ(setting("DATASERVER", "DATAPASSWORD"), DesEncryptToHex("807293"));
}

TEST_F(ShellTest, WrongPasswordShowsServerMessageAndKeepsWindowOpen)
{
    const QString shop = unique(QStringLiteral("老店"));
    ASSERT_TRUE(createAccount(shop, passwordHex()));
    writeSetting("CTRLSERVER", "CSNAME", shop);
    writeSetting("CTRLSERVER", "CSPWD", passwordHex());
    writeSetting("CTRLSERVER", "FIRSTUSE", "no");   // read upper-cased
    writeSetting("CTRLSERVER", "FIRSTTMP", "NO");
    writeSetting("CTRLSERVER", "ERRORCOUNT", "x");  // no integer: counts as 0
    writeSetting("DATASERVER", "DATAUSERNAME", superUser());
    timers::setOverride(QStringLiteral("TfrmNEWLOGIN.TimerAutoShowRegister"), 1);

    ModalScript script;
    TfrmNEWLOGIN login;
    login.show();
    test::processEvents();
    EXPECT_FALSE(login.LLOGINHINT->isVisible());
    EXPECT_EQ(login.edUSERNAME->text(), superUser());
    EXPECT_TRUE(login.edPASSWORD->hasFocus() || login.focusWidget() == login.edPASSWORD);
    EXPECT_TRUE(script.opened.isEmpty());   // FIRSTUSE "NO": no window of its own

    login.edPASSWORD->setText(QStringLiteral("wrong1"));
    login.BTNLOGIN->click();
    EXPECT_EQ(gLoginState, 2);
    EXPECT_TRUE(login.isVisible());
    EXPECT_TRUE(login.LLOGINHINT->isVisible());
    EXPECT_FALSE(gUserLoginHint.isEmpty());
    EXPECT_EQ(login.LLOGINHINT->text(), gUserLoginHint);
    expectCleanCaptions(&login);
    // The cloud login went through before: its marks are written already.
    EXPECT_EQ(setting("CTRLSERVER", "ERRORCOUNT"), QStringLiteral("0"));
    EXPECT_EQ(setting("CTRLSERVER", "FIRSTUSE"), QStringLiteral("NO"));

    // A wrong cloud password: the control server's message, the count, and the cloud-account window.
    gLoginCSPwd = DesEncryptToHex(QStringLiteral("nottheone"));
    for (int attempt = 1; attempt <= 5; ++attempt) {
        script.then([&](QDialog *d) {
            auto *cloud = as<TfrmYUN_LOGIN>(d);
            // The user gives up here; the stored (wrong) password stays for the next attempt.
            gLoginCSPwd = DesEncryptToHex(QStringLiteral("nottheone"));
            return cloud ? int(QDialog::Rejected) : 0;
        });
        login.BTNLOGIN->click();
        EXPECT_EQ(gLoginState, 2);
        EXPECT_TRUE(login.isVisible());
        EXPECT_FALSE(gCSLoginHint.isEmpty());
        EXPECT_EQ(login.LLOGINHINT->text(), gCSLoginHint);
        if (attempt == 1)
            expectCleanCaptions(&login);
        EXPECT_EQ(setting("CTRLSERVER", "ERRORCOUNT"), QString::number(attempt));
        EXPECT_EQ(refreshes, attempt > 3 ? attempt - 3 : 0) << attempt;
        gLoginCSPwd = DesEncryptToHex(QStringLiteral("nottheone"));
    }
    EXPECT_EQ(script.opened.size(), 5);

    // The right passwords: logged in, the count back to 0; without "remember" no password is kept.
    // Blanks around the password make another one.
    gLoginCSPwd = passwordHex();
    login.edPASSWORD->setText(QStringLiteral("  ") + password() + QStringLiteral(" "));
    login.BTNLOGIN->click();
    EXPECT_EQ(gLoginState, 2);
    login.edPASSWORD->setText(password());
    login.BTNLOGIN->click();
    EXPECT_EQ(gLoginState, 1) << login.LLOGINHINT->text().toStdString();
    EXPECT_FALSE(login.isVisible());
    EXPECT_EQ(setting("CTRLSERVER", "ERRORCOUNT"), QStringLiteral("0"));
    EXPECT_EQ(setting("DATASERVER", "DATAPASSWORD"), QString());
    EXPECT_EQ(setting("DATASERVER", "REMEMBER"), QStringLiteral("0"));
    EXPECT_EQ(setting("DATASERVER", "DATAUSERNAME"), superUser());
    EXPECT_TRUE(script.unexpected.isEmpty());
}

// A write kept in the data folder before it went, the program killed before its answer: the next
// login asks after it and says what became of it, once (here it never left: not done, nothing
// changed; a kept write of another data set stays for its own login).
TEST_F(ShellTest, TheLoginSaysWhatBecameOfAWriteKeptByAKilledProgram)
{
    const QString shop = unique(QStringLiteral("断线店"));
    ASSERT_TRUE(createAccount(shop, passwordHex()));
    writeSetting("CTRLSERVER", "CSNAME", shop);
    writeSetting("CTRLSERVER", "CSPWD", passwordHex());
    writeSetting("CTRLSERVER", "FIRSTUSE", "NO");
    writeSetting("CTRLSERVER", "FIRSTTMP", "NO");
    writeSetting("DATASERVER", "DATAUSERNAME", superUser());
    QFile file(DataFolder() + QStringLiteral("unsettled-writes.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    file.write(QStringLiteral(R"([{"dataSet":"%1","key":"k-never-sent-1","what":"收款单 SK001 的保存","time":%2},
                                  {"dataSet":"another","key":"k-other-1","what":"发货单 X9 的保存","time":%2}])")
                   .arg(dataSetName())
                   .arg(now)
                   .toUtf8());
    file.close();

    TfrmNEWLOGIN login;
    login.show();
    test::processEvents();
    login.edPASSWORD->setText(password());
    ui.clear();
    login.BTNLOGIN->click();
    ASSERT_EQ(gLoginState, 1) << login.LLOGINHINT->text().toStdString();
    EXPECT_EQ(ui.texts(), QStringList{SettledWritesText({QStringLiteral("收款单 SK001 的保存：未完成，数据未作任何改动，请重新操作。")})});
    ASSERT_EQ(KeptWrites().size(), 1);
    EXPECT_EQ(KeptWrites().front().dataSet, QStringLiteral("another"));
}

// An account whose data set is of another SQL dialect than SQLite is refused at the cloud login,
// with the reason, before any data-set call: the statements are written for SQLite alone.
TEST_F(ShellTest, AccountOfAnotherSqlDialectIsRefusedAtTheLogin)
{
    const QString shop = unique(QStringLiteral("旧库店"));
    ASSERT_TRUE(createAccount(shop, passwordHex()));
    {
        sqlite3 *db = nullptr;
        const QByteArray file = (CloudEnvironment::instance().dataDir() + QStringLiteral("/control.db")).toUtf8();
        ASSERT_EQ(sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db, 10000);
        const QByteArray sql = "update account set FSQLTYPE=2 where FCSNAME='" + shop.toUtf8() + "'";
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_changes(db), 1);
        sqlite3_close(db);
    }
    writeSetting("CTRLSERVER", "CSNAME", shop);
    writeSetting("CTRLSERVER", "CSPWD", passwordHex());
    writeSetting("CTRLSERVER", "FIRSTUSE", "NO");
    writeSetting("CTRLSERVER", "FIRSTTMP", "NO");
    writeSetting("DATASERVER", "DATAUSERNAME", superUser());
    timers::setOverride(QStringLiteral("TfrmNEWLOGIN.TimerAutoShowRegister"), 1);

    ModalScript script;
    TfrmNEWLOGIN login;
    login.show();
    test::processEvents();
    script.then([](QDialog *d) { return as<TfrmYUN_LOGIN>(d) ? int(QDialog::Rejected) : 0; });
    login.edPASSWORD->setText(password());
    login.BTNLOGIN->click();
    EXPECT_EQ(gLoginState, 2);
    EXPECT_TRUE(login.isVisible());
    EXPECT_FALSE(gCSLoginSuccess);
    EXPECT_EQ(gCSLoginHint, UnsupportedDialectText(2));
    EXPECT_TRUE(gCSLoginHint.contains(QStringLiteral("不支持的数据库类型（2）")));
    EXPECT_EQ(login.LLOGINHINT->text(), gCSLoginHint);
    EXPECT_FALSE(gUserLoginSuccess) << "no data-set login";
    EXPECT_TRUE(gUserID.isEmpty());
    EXPECT_TRUE(script.opened.isEmpty()) << "the cloud-account window would cover the reason";

    // The cloud-account window says the same.
    TfrmYUN_LOGIN cloudLogin;
    cloudLogin.edCSNAME->setText(shop);
    cloudLogin.edPWD->setText(password());
    ui.clear();
    cloudLogin.btn_CTRL_LOGIN->click();
    EXPECT_EQ(ui.lastText(), UnsupportedDialectText(2));
    EXPECT_TRUE(script.unexpected.isEmpty());
}

TEST_F(ShellTest, RememberedPasswordFillsBothBoxesAndFocusesLogin)
{
    writeSetting("CTRLSERVER", "FIRSTUSE", "NO");
    writeSetting("CTRLSERVER", "FIRSTTMP", "NO");
    writeSetting("DATASERVER", "DATAUSERNAME", QStringLiteral("老板"));
    writeSetting("DATASERVER", "DATAPASSWORD", DesEncryptToHex(QStringLiteral("807293")));
    writeSetting("DATASERVER", "REMEMBER", "1");
    TfrmNEWLOGIN login;
    login.show();
    test::processEvents();
    EXPECT_EQ(login.edUSERNAME->text(), QStringLiteral("老板"));
    EXPECT_EQ(login.edPASSWORD->text(), QStringLiteral("807293"));
    EXPECT_TRUE(login.cbREMEMBER->isChecked());
    EXPECT_EQ(login.focusWidget(), login.BTNLOGIN);

    // A stored cipher value that is not hex: the cipher's message, the box stays empty.
    writeSetting("DATASERVER", "DATAPASSWORD", QStringLiteral("ZZ"));
    TfrmNEWLOGIN again;
    again.show();
    test::processEvents();
    EXPECT_EQ(ui.lastText(), QStringLiteral("Error: not a Hex String"));
    EXPECT_TRUE(again.edPASSWORD->text().isEmpty());
}

TEST_F(ShellTest, LostEchoesAreCountedAndEveryFourthStartsRefresh)
{
    writeSetting("CTRLSERVER", "FIRSTUSE", "NO");
    writeSetting("CTRLSERVER", "FIRSTTMP", "NO");
    writeSetting("CTRLSERVER", "GNIPFVRS", DesEncryptToHex(QStringLiteral("10.1.2.3")));
    ModalScript script;
    for (int i = 0; i < 5; ++i)
        script.then([](QDialog *) { return int(QDialog::Rejected); });
    pinger->reply = false;
    TfrmNEWLOGIN login;
    login.show();
    test::processEvents();
    // The shop of setting.ini does not exist: each click also fails at the cloud login. Click 4
    // starts one refresh for the fourth lost echo and one for the fourth failed cloud login; click
    // 5 one more for the fifth failed cloud login (its echo count starts again).
    const int expectedRefreshes[] = {0, 0, 0, 2, 3};
    for (int click = 1; click <= 5; ++click) {
        login.BTNLOGIN->click();
        EXPECT_EQ(pinger->lastAddress, QStringLiteral("10.1.2.3"));
        EXPECT_EQ(login.pingFailures(), click % 4) << click;
        EXPECT_EQ(refreshes, expectedRefreshes[click - 1]) << click;
    }
    EXPECT_EQ(pinger->calls, 5);
}

TEST_F(ShellTest, EscEndsTheProgramWithState3AndAfterAFailureWithState2)
{
    for (const bool failFirst : {false, true}) {
        gLoginState = 0;
        writeSetting("CTRLSERVER", "FIRSTUSE", "NO");
        ModalScript script;
        script.then([&](QDialog *d) {
            auto *login = as<TfrmNEWLOGIN>(d);
            if (!login)
                return 0;
            if (failFirst) {
                script.then([](QDialog *) { return int(QDialog::Rejected); });   // the cloud-account window
                login->BTNLOGIN->click();                                          // shop JQLKHL is unknown
            }
            pressKey(login->edUSERNAME, Qt::Key_Escape);
            EXPECT_FALSE(login->isVisible());
            return login->result();
        });
        TfrmMain3 mainWindow;
        bool ended = false;
        bool loggedIn = false;
        mainWindow.setTerminator([&] { ended = true; });
        QObject::connect(&mainWindow, &TfrmMain3::loggedIn, [&] { loggedIn = true; });
        mainWindow.show();
        ASSERT_TRUE(TAVRIN_WAIT(ended || loggedIn));
        EXPECT_TRUE(ended);
        EXPECT_EQ(gLoginState, failFirst ? 2 : 3);
        EXPECT_EQ(mainWindow.loginWindow(), nullptr);
    }
}

TEST_F(ShellTest, ClosePictureSetsState3AndHoverSwapsTwins)
{
    TfrmNEWLOGIN login;
    login.show();
    test::processEvents();
    EXPECT_EQ(login.ICLOSE1->pos(), QPoint(762, 0));
    EXPECT_EQ(login.ICLOUDACCOUNT1->pos(), QPoint(766, 469));
    EXPECT_TRUE(login.ICLOSE1->isVisible());
    EXPECT_FALSE(login.ICLOSE2->isVisible());
    emit login.ICLOSE1->mouseMoved();
    EXPECT_FALSE(login.ICLOSE1->isVisible());
    EXPECT_TRUE(login.ICLOSE2->isVisible());
    emit login.ICLOSE2->mouseLeft();
    EXPECT_TRUE(login.ICLOSE1->isVisible());
    emit login.ICLOUDACCOUNT1->mouseMoved();
    EXPECT_TRUE(login.ICLOUDACCOUNT2->isVisible());
    emit login.ICLOUDACCOUNT2->mouseLeft();
    EXPECT_TRUE(login.ICLOUDACCOUNT1->isVisible());

    // The clock: hours and minutes, month and day, the short weekday name.
    login.ShowClock();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(login.lTIME->text()).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d月\\d\\d日$")).match(login.lDATE->text()).hasMatch());
    EXPECT_TRUE(login.lWEEK->text().startsWith(QStringLiteral("周")));
    EXPECT_TRUE(login.TimerShowTime->isActive());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}$")).match(gTodayVersionDate).hasMatch());
    EXPECT_EQ(gSysParas.UPDATEDATE(), QStringLiteral("02/20/2014"));

    // Double-clicking the clock starts an address refresh.
    emit login.lTIME->doubleClicked();
    EXPECT_EQ(refreshes, 1);

    gLoginState = 2;
    emit login.ICLOSE2->clicked();
    EXPECT_EQ(gLoginState, 3);
    EXPECT_FALSE(login.isVisible());
}

TEST_F(ShellTest, MainWindowComesToTheFrontWhenAskedAndQuitsWithoutLogin)
{
    ModalScript script;
    script.then([](QDialog *d) {
        // The request of a later copy arrives while the login window is up.
        frmMain3->bringToFront();
        EXPECT_FALSE(frmMain3->isMinimized());
        return int(QDialog::Rejected);
    });
    TfrmMain3 mainWindow;
    EXPECT_EQ(frmMain3, &mainWindow);
    bool ended = false;
    mainWindow.setTerminator([&] { ended = true; });
    mainWindow.showMinimized();
    ASSERT_TRUE(TAVRIN_WAIT(ended));
    EXPECT_EQ(gLoginState, 3);
    EXPECT_EQ(mainWindow.minimumSize(), QSize(1000, 670));
}

// "检查更新": asks first; on OK reads the update-information file of the program's location.
TEST_F(ShellTest, UpdateLinkAsksThenChecksTheUpdateInformation)
{
    QTcpServer web;
    ASSERT_TRUE(web.listen(QHostAddress::LocalHost, 0));
    int requests = 0;
    QObject::connect(&web, &QTcpServer::newConnection, [&] {
        QTcpSocket *s = web.nextPendingConnection();
        ++requests;
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            const QByteArray body = "[UPDATE]\nVERSION=1.2\nDATE=03/15/2016\n";
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            s->disconnectFromHost();
        });
    });
    writeSetting("CONFIG", "UPDATEINF", QStringLiteral("http://127.0.0.1:%1/tavrin.inf").arg(web.serverPort()));
    TfrmNEWLOGIN login;
    login.show();
    test::processEvents();

    ui.answer(ui::Cancel);
    emit login.LUPDATE->clicked();
    EXPECT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.last().text, QStringLiteral("将要检测最新版本，升级不影响已有数据，继续吗？"));
    EXPECT_EQ(ui.last().caption, QStringLiteral("Tavrin"));
    test::processEvents();
    EXPECT_EQ(requests, 0);

    emit login.LUPDATE->clicked();   // OK (the default)
    ASSERT_TRUE(TAVRIN_WAIT(ui.count() == 3));
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("发现新版本 1.2"))) << ui.lastText().toStdString();

    // Without a location: it says that none is set and how to set one, asking nothing.
    writeSetting("CONFIG", "UPDATEINF", QString());
    ui.clear();
    emit login.LUPDATE->clicked();
    ASSERT_EQ(ui.count(), 1);
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("没有设置升级信息地址，无法检查更新。"))) << ui.lastText().toStdString();
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("UPDATEINF=")));
    EXPECT_EQ(ui.last().icon, ui::Icon::Information);
}

// The cloud-account windows: cloud login, sign-up checks, mailed password and password change.
#include "ShellFixture.h"

#include "CloudHost.h"
#include "common/Settings.h"
#include "platform/TimerSeam.h"
#include "server/Des.h"
#include "server/uniComCtrlSrv.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "shell/CaptionCheck.h"
#include "shell/ShellWidgets.h"
#include "support/FixtureCalls.h"
#include "shell/U_NEWLOGIN.h"
#include "shell/U_YUN_FORGETPWD.h"
#include "shell/U_YUN_LOGIN.h"
#include "shell/U_YUN_MODIFYPWD.h"
#include "shell/U_YUN_REGISTER.h"
#include "shell/uniMain3.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>

using namespace tavrin;
using namespace tavrin::test;

namespace {

QString codeOf(const QString &mailText)
{
    // The label is followed by its full-width colon; the capture takes the run of non-blank
    // characters after it. A mail without the label gives an empty string, which the tests read as
    // "no code mailed".
    const auto m = QRegularExpression(QStringLiteral("验证码：(\\S+)")).match(mailText);
    return m.hasMatch() ? m.captured(1) : QString();
}

// A loopback port nobody listens on.
QString closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free loopback port. Once the probe is closed nothing listens
    // there, so a connection to the returned port is refused rather than left waiting.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QString::number(port);
}

} // namespace

TEST_F(ShellTest, EveryCaptionHasItsGlyphsAndFits)
{
    const QString family = QApplication::font().family();
    // The caption checker measures glyphs and widths in the application font, so a different
    // family would change both its results and the text fits.
    EXPECT_EQ(family, QStringLiteral("WenQuanYi Micro Hei")) << "fonts-wqy-microhei is not installed";
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.emplace_back(new TfrmNEWLOGIN);
    windows.emplace_back(new TfrmYUN_LOGIN);
    windows.emplace_back(new TfrmYUN_REGISTER);
    windows.emplace_back(new TfrmYUN_FORGETPWD);
    windows.emplace_back(new TfrmYUN_MODIFYPWD);
    for (auto &w : windows) {
        w->show();
        // Letting events run once lays out the newly shown window before its captions are
        // measured.
        test::processEvents(1);
        const auto problems = shell::checkCaptions(w.get());
        EXPECT_TRUE(problems.isEmpty()) << w->objectName().toStdString() << ":\n"
                                        << shell::describeProblems(problems).toStdString();
        // Only when the variable names a folder is each window saved there as a PNG, named after
        // its objectName.
        if (!qEnvironmentVariableIsEmpty("TAVRIN_GRAB_DIR"))
            shell::grabToPng(w.get(), qEnvironmentVariable("TAVRIN_GRAB_DIR") + "/" + w->objectName() + ".png");
        w->close();
    }
    // Every text of the login window's status line fits it.
    TfrmNEWLOGIN login;
    login.show();
    // The same status label is filled with each hint in turn, and the whole window is checked
    // again for each one.
    for (const char *hint : {"第一次使用本软件，请直接点击按钮 [登录]", "您的网络似乎比较慢，正在尝试连接...",
                             "云帐号登陆成功", "数据帐套登陆成功"}) {
        login.LLOGINHINT->setText(QString::fromUtf8(hint));
        login.LLOGINHINT->show();
        const auto problems = shell::checkCaptions(&login);
        EXPECT_TRUE(problems.isEmpty()) << shell::describeProblems(problems).toStdString();
    }
    // The countdown captions fit their buttons too.
    TfrmYUN_MODIFYPWD change;
    change.show();
    // The count "(30)" is what the button shows first while it is locked. A two-digit count is the
    // widest form the caption takes.
    change.sbsendmail->setText(QStringLiteral("发送验证码邮件(30)"));
    TfrmYUN_FORGETPWD forgot;
    forgot.show();
    forgot.sbsendmail->setText(QStringLiteral("发送邮件(30)"));
    for (QWidget *w : {static_cast<QWidget *>(&change), static_cast<QWidget *>(&forgot)}) {
        const auto problems = shell::checkCaptions(w);
        EXPECT_TRUE(problems.isEmpty()) << shell::describeProblems(problems).toStdString();
    }
    // The checker itself sees a caption that does not fit and a glyph the font lacks.
    QPushButton narrow(QStringLiteral("一个很长很长的按钮标题"));
    // At 40 by 24 pixels the long caption cannot fit, so an empty problem list here would mean the
    // checker sees nothing.
    narrow.resize(40, 24);
    narrow.show();
    EXPECT_FALSE(shell::checkCaptions(&narrow).isEmpty());
    // The code point is in a private-use plane, for which the font is expected to have no glyph.
    EXPECT_FALSE(shell::missingGlyphs(&narrow, QString::fromUcs4(U"\U0010FFFD")).isEmpty());
}

TEST_F(ShellTest, FormKeysEnterMovesFocusEscClosesAltDoesNothing)
{
    TfrmYUN_LOGIN dialog;
    dialog.show();
    test::processEvents();
    dialog.edCSNAME->setFocus();
    // Enter in the name box moves the focus to the password box. Enter with Alt held does not, and
    // Esc with Ctrl held leaves the dialog open. Only a plain Esc closes it.
    pressKey(dialog.edCSNAME, Qt::Key_Return);
    EXPECT_EQ(dialog.focusWidget(), dialog.edPWD);
    pressKey(dialog.edPWD, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(dialog.focusWidget(), dialog.edPWD);
    pressKey(dialog.edPWD, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_TRUE(dialog.isVisible());
    pressKey(dialog.edPWD, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ShellTest, CloudLoginStoresAccountOnlyOnSuccessAndCountsFailures)
{
    const QString shop = unique(QStringLiteral("云店"));
    ASSERT_TRUE(createAccount(shop, passwordHex()));
    // Starting from 3, the failed login below raises the count to 4. A count above 3 starts one
    // address refresh, which is why refreshes is expected to be 1.
    writeSetting("CTRLSERVER", "ERRORCOUNT", "3");
    TfrmYUN_LOGIN dialog;
    dialog.show();
    test::processEvents();
    // With no shop stored in setting.ini, the window is prefilled with the fixture's default
    // account name and password.
    EXPECT_EQ(dialog.edCSNAME->text(), QStringLiteral("JQLKHL"));
    EXPECT_EQ(dialog.edPWD->text(), QStringLiteral("807293"));

    // The leading blank does not stop the later successful login, and CSNAME is then stored as the
    // bare shop name, so the name is taken trimmed.
    dialog.edCSNAME->setText(QStringLiteral(" ") + shop);
    dialog.edPWD->setText(QStringLiteral("bad-password"));
    dialog.btn_CTRL_LOGIN->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(setting("CTRLSERVER", "ERRORCOUNT"), QStringLiteral("4"));
    EXPECT_EQ(refreshes, 1);
    // The failure is shown to the user with the control server's own hint text.
    EXPECT_EQ(ui.lastText(), gCSLoginHint);
    EXPECT_FALSE(gCSLoginHint.trimmed().isEmpty());
    // A failed cloud login writes no shop name.
    EXPECT_EQ(setting("CTRLSERVER", "CSNAME"), QStringLiteral("<missing>"));

    dialog.edPWD->setText(password());
    dialog.btn_CTRL_LOGIN->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_EQ(setting("CTRLSERVER", "CSNAME"), shop);
    EXPECT_EQ(setting("CTRLSERVER", "CSPWD"), passwordHex());
    EXPECT_EQ(gLoginCSName, shop);
    EXPECT_EQ(gLoginCSPwd, passwordHex());
    EXPECT_EQ(setting("CTRLSERVER", "ERRORCOUNT"), QStringLiteral("4"));   // a success does not reset it here
}

TEST_F(ShellTest, SignUpChecksItsInputInOrder)
{
    struct Case {
        const char *name, *phone, *mail, *pwd, *superUser;
        const char *message;   // the first refusal expected
        const char *focus;     // the box that gets the focus ("" none)
    };
    // A valid shop name is proven by the next check (the password) refusing; and so on down.
    const Case cases[] = {
        {"", "13800138000", "a@b.cn", "123456", "老板", "商铺名称必须输入！", "edCSNAME"},
        {"四个字的店", "", "a@b.cn", "123456", "老板", "手机号码必须输入！", "edPHONE"},
        {"四个字的店", "13800138000", "", "123456", "老板", "邮件地址必须输入！", "edMAIL"},
        {"四个字的店", "13800138000", "a@b.cn", "   ", "老板", "登录密码必须输入！", "edPWD"},
        {"四个字的店", "13800138000", "ab.cn", "123456", "老板", "邮件地址格式错误！", "edMAIL"},
        {"四个字的店", "13800138000", "a.b@cn", "123456", "老板", "邮件地址格式错误！", "edMAIL"},
        {"四个字的店", "1380013800", "a@b.cn", "123456", "老板", "手机号码输入错误！", "edPHONE"},
        {"四个字的店", "12800138000", "a@b.cn", "123456", "老板", "手机号码输入错误！", "edPHONE"},
        {"三个字", "13800138000", "a@b.cn", "123456", "老板", "商铺名称必须在4~20个字符！", "edCSNAME"},
        {"四个字的", "13800138000", "a@b.cn", "12345", "老板", "登录密码必须在6~20个字符！", "edPWD"},
        {"一二三四五六七八九十一二三四五六七八九十", "13800138000", "a@b.cn", "12345", "老板",
         "登录密码必须在6~20个字符！", "edPWD"},
        {"一二三四五六七八九十一二三四五六七八九十一", "13800138000", "a@b.cn", "123456", "老板",
         "商铺名称必须在4~20个字符！", "edCSNAME"},
        // Six characters with a leading blank pass the length check (taken untrimmed).
        {"四个字的", "13800138000", "a@b.cn", " 12345", "老", "超级用户必须在2~10个字符！", ""},
        {"四个字的", "13800138000", "a@b.cn", "123456", "  ", "超级用户必须输入！", ""},
    };
    TfrmYUN_REGISTER reg;
    reg.show();
    test::processEvents();
    EXPECT_EQ(reg.edSUPERUSER->text(), QStringLiteral("老板"));
    EXPECT_FALSE(reg.cbSRVLIST->isVisible());
    // Every case gets exactly one refusal, because the checks stop at the first failing one.
    // Traced example: the name "三个字" has 3 characters and is refused as out of the 4 to 20 range.
    // "四个字的" has 4 characters and passes, so the 5-character password is refused next. A
    // 20-character name also reaches the password check, while a 21-character name is refused.
    for (const Case &c : cases) {
        // Clearing the message log before each click lets count() prove that only one message was
        // shown for that click.
        ui.clear();
        reg.edCSNAME->setText(QString::fromUtf8(c.name));
        reg.edPHONE->setText(QString::fromUtf8(c.phone));
        reg.edMAIL->setText(QString::fromUtf8(c.mail));
        reg.edPWD->setText(QString::fromUtf8(c.pwd));
        reg.edSUPERUSER->setText(QString::fromUtf8(c.superUser));
        reg.btnRegister->click();
        EXPECT_EQ(ui.count(), 1) << c.message;
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.message)) << c.name << " / " << c.pwd;
        // An empty focus string skips the focus check; the last two cases leave the focus
        // unchecked.
        if (*c.focus) {
            EXPECT_EQ(reg.focusWidget() ? reg.focusWidget()->objectName() : QString(), QString::fromLatin1(c.focus))
                << c.message;
        }
        EXPECT_FALSE(reg.l_IfRegister);
        EXPECT_TRUE(reg.isVisible());
    }
    // The server list stays hidden, yet it has been filled by the time the checks run.
    EXPECT_GE(reg.cbSRVLIST->count(), 1);
    EXPECT_EQ(setting("CTRLSERVER", "CSNAME"), QStringLiteral("<missing>"));

    // The shop name is taken already: the server's message, nothing stored.
    const QString taken = unique(QStringLiteral("旧店"));
    ASSERT_TRUE(createAccount(taken, passwordHex()));
    ui.clear();
    reg.edCSNAME->setText(taken);
    reg.edPWD->setText(QStringLiteral("123456"));
    reg.edSUPERUSER->setText(QStringLiteral("老板"));
    reg.btnRegister->click();
    EXPECT_FALSE(reg.l_IfRegister);
    EXPECT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.lastText(), gRegHint);
    // The server's refusal is shown as its own text, with no icon.
    EXPECT_EQ(ui.last().icon, ui::Icon::None);
    EXPECT_EQ(setting("CTRLSERVER", "CSNAME"), QStringLiteral("<missing>"));

    // Each box takes at most what the server keeps; a refusal of the server names the field.
    const std::pair<QLineEdit *, int> limits[] = {
        {reg.edCSCODE, 50}, {reg.edCSNAME, 50},    {reg.edSUPERUSER, 10}, {reg.edPWD, 20},
        {reg.edCSADDRESS, 200}, {reg.edPHONE, 13}, {reg.edLINKER, 50},    {reg.edMAIL, 100},
    };
    // Each maximum length is checked against the window's boxes one by one, so a box that allows
    // more than the server keeps fails the test under its own name.
    for (const auto &[box, max] : limits)
        EXPECT_EQ(box->maxLength(), max) << box->objectName().toStdString();
    ui.clear();
    reg.edCSNAME->setText(unique(QStringLiteral("新店")));
    // The tab is a control character. The refusal quotes the contact field's rule, with its limit
    // of 50 characters, and nothing is registered.
    reg.edLINKER->setText(QStringLiteral("王\t五"));
    reg.btnRegister->click();
    EXPECT_FALSE(reg.l_IfRegister);
    EXPECT_EQ(ui.lastText(), QStringLiteral("联系人员无效！最多50个字符，不能含控制字符。"));
}

// The shop was signed up but its data set could not be made (the room its sign-up kept went with
// a restart of the server); pressed again with the disk nearly full, the data server refuses the
// data set and the box gives its reason below the window's text. With room again the same press
// makes the shop.
TEST_F(ShellTest, SignUpRefusedByTheDataServerShowsItsReason)
{
    const QString shop = unique(QStringLiteral("满盘店"));
    const QString mail = QStringLiteral("full@example.com");
    {
        // Calls made inside this scope are the test's own, taken before the window is involved.
        const test::FixtureCalls own;   // the shop signed up first, by the test
        QList<TCombos> servers;
        QString error;
        // The shop is registered directly on the first data server the control server lists (its
        // STR2). The password is passed as DES hex of "123456".
        ASSERT_TRUE(CTRLSRV_GetDataServerList(servers, error) && !servers.isEmpty()) << error.toStdString();
        ASSERT_TRUE(CTRLSRV_RegisterShop("", shop, "老板", servers.first().STR2, "", "13800138000", "", mail,
                                         DesEncryptToHex("123456"), gSysParas.IN_VERSION(), "pc", "1")
                    && gRegSuccess)
            << gRegHint.toStdString();
    }
    // Dropping the kept sign-up rooms leaves the shop registered on the control server but without
    // its data set.
    test::forgetSignUpRooms();

    TfrmYUN_REGISTER reg;
    reg.show();
    test::processEvents();
    reg.edCSNAME->setText(shop);
    reg.edPHONE->setText(QStringLiteral("13800138000"));
    reg.edMAIL->setText(mail);
    reg.edPWD->setText(QStringLiteral("123456"));
    {
        // The disk-full limit holds only inside these braces. The second press further down
        // therefore runs with room again.
        StoreLimitsScope nearlyFull({.diskFull = true});
        ui.clear();
        reg.btnRegister->click();
    }
    EXPECT_FALSE(reg.l_IfRegister);
    EXPECT_TRUE(reg.isVisible());
    EXPECT_EQ(ui.count(), 1) << ui.texts().join('|').toStdString();
    // Only the start is compared: the window's text and the server's reason come first, and
    // further text may follow.
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("创建商铺数据失败，请稍等5分钟再试！\n服务器磁盘空间将满，暂不能注册新商铺")))
        << ui.lastText().toStdString();
    EXPECT_EQ(setting("CTRLSERVER", "CSNAME"), QStringLiteral("<missing>"));

    ui.clear();
    reg.btnRegister->click();
    EXPECT_TRUE(reg.l_IfRegister) << ui.lastText().toStdString();
    EXPECT_EQ(setting("CTRLSERVER", "CSNAME"), shop);
}

TEST_F(ShellTest, SignUpWithoutControlServerDisablesTheForm)
{
    // Pointing the control server at a port with no listener makes fetching the server list fail.
    setCtrlAddress(QStringLiteral("127.0.0.1"), closedPort());
    TfrmYUN_REGISTER reg;
    reg.show();
    reg.edCSNAME->setText(QStringLiteral("四个字的店"));
    reg.btnRegister->click();
    // Both messages appear in this order, the control-server failure first and then the refusal to
    // sign up.
    EXPECT_EQ(ui.texts(), (QStringList{QStringLiteral("无法获取数据服务台列表（CTRL）！"),
                                       QStringLiteral("无法获取数据服务器列表，暂时无法注册！")}));
    // Without a server list the information group is disabled, so nothing more can be typed.
    EXPECT_FALSE(reg.GBINFO->isEnabled());
}

TEST_F(ShellTest, ForgottenPasswordMailsAndLocksTheButtonFor30Seconds)
{
    const QString shop = unique(QStringLiteral("忘店"));
    const QString mail = unique(QStringLiteral("forgot")) + QStringLiteral("@example.com");
    QString error;
    ASSERT_TRUE(cloud().createAccount(shop, passwordHex(), dataSetName(), mail, &error)) << error.toStdString();
    writeSetting("CTRLSERVER", "CSNAME", shop);
    // A 60-second interval keeps the real timer from firing during the checks. The ticks are run
    // by calling Timer1Timer directly.
    timers::setOverride(QStringLiteral("TfrmYUN_FORGETPWD.Timer1"), 60000);   // ticks are driven below

    TfrmYUN_FORGETPWD dialog;
    dialog.show();
    test::processEvents();
    EXPECT_EQ(dialog.edCSNAME->text(), shop);
    dialog.sbsendmail->click();
    EXPECT_FALSE(ui.lastText().isEmpty());
    const QString sent = newestMailTo(mail);
    EXPECT_FALSE(sent.isEmpty()) << "no mail in the outbox";
    // The note and the mail speak of the mailed code and of the button as the cloud login shows it.
    const QString button = QStringLiteral("“") + TfrmYUN_LOGIN().sbunitmanagement->text() + QStringLiteral("”按钮");
    for (const QString &text : {dialog.LNOTE->text(), sent}) {
        EXPECT_TRUE(text.contains(QStringLiteral("验证码"))) << text.toStdString();
        EXPECT_TRUE(text.contains(button)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("将密码发送"))) << text.toStdString();
    }
    EXPECT_FALSE(codeOf(sent).isEmpty());
    EXPECT_FALSE(dialog.sbsendmail->isEnabled());
    EXPECT_TRUE(dialog.Timer1->isActive());
    QStringList captions;
    // Trace: tick 1 shows "(30)" and tick 30 (index 29) shows "(1)". Tick 31 restores the bare
    // caption, enables the button again and stops the timer. Before tick 31 the button stays
    // disabled.
    for (int tick = 1; tick <= 31; ++tick) {
        dialog.Timer1Timer();
        captions << dialog.sbsendmail->text();
        EXPECT_EQ(dialog.sbsendmail->isEnabled(), tick == 31) << tick;
    }
    EXPECT_EQ(captions.first(), QStringLiteral("发送邮件(30)"));
    EXPECT_EQ(captions.at(29), QStringLiteral("发送邮件(1)"));
    EXPECT_EQ(captions.last(), QStringLiteral("发送邮件"));
    EXPECT_FALSE(dialog.Timer1->isActive());

    // The real timer runs the same countdown (interval shortened through the timer seam).
    timers::setOverride(QStringLiteral("TfrmYUN_FORGETPWD.Timer1"), 1);
    TfrmYUN_FORGETPWD quick;
    quick.show();
    quick.sbsendmail->click();
    EXPECT_FALSE(quick.sbsendmail->isEnabled());
    EXPECT_TRUE(TAVRIN_WAIT(quick.sbsendmail->isEnabled()));
    EXPECT_EQ(quick.sbsendmail->text(), QStringLiteral("发送邮件"));

    // An empty name is refused; a send that cannot reach the server leaves the button usable.
    ui.clear();
    // A name of blanks only counts as empty and is refused before any send.
    quick.edCSNAME->setText(QStringLiteral("  "));
    quick.sbsendmail->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("商铺名称必须输入！"));
    // From here on every send is refused by the system. The button is left enabled, and no
    // countdown starts.
    setCtrlAddress(QStringLiteral("127.0.0.1"), closedPort());
    quick.edCSNAME->setText(shop);
    quick.sbsendmail->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("发送失败！暂时无法发送邮件！"));
    EXPECT_TRUE(quick.sbsendmail->isEnabled());
    EXPECT_FALSE(quick.Timer1->isActive());
}

TEST_F(ShellTest, PasswordChangeByMailedCode)
{
    const QString shop = unique(QStringLiteral("改店"));
    const QString mail = unique(QStringLiteral("change")) + QStringLiteral("@example.com");
    QString error;
    ASSERT_TRUE(cloud().createAccount(shop, passwordHex(), dataSetName(), mail, &error)) << error.toStdString();
    writeSetting("CTRLSERVER", "CSNAME", shop);
    writeSetting("CTRLSERVER", "CSPWD", passwordHex());

    TfrmYUN_MODIFYPWD dialog;
    dialog.show();
    test::processEvents();
    EXPECT_EQ(dialog.edCSNAME->text(), shop);

    struct Check {
        const char *code, *pwd, *again, *message, *focus;
    };
    // The checks run in this order. A blank-only new password counts as empty. A mismatch puts the
    // focus on the first password box, while an empty repeat box takes the focus itself.
    const Check checks[] = {
        {"", "abc123", "abc123", "验证码必须输入！", "edYZM"},
        {"1234", " ", "abc123", "超级密码必须输入！", "edNEWPWD"},
        {"1234", "abc123", "", "请重复输入两次密码！", "edNEWPWD_2"},
        {"1234", "abc123", "abc124", "两次密码输入的密码不相同！", "edNEWPWD"},
    };
    for (const Check &c : checks) {
        dialog.edYZM->setText(QString::fromUtf8(c.code));
        dialog.edNEWPWD->setText(QString::fromUtf8(c.pwd));
        dialog.edNEWPWD_2->setText(QString::fromUtf8(c.again));
        dialog.sbmodpwd->click();
        EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.message));
        EXPECT_EQ(dialog.focusWidget()->objectName(), QString::fromLatin1(c.focus)) << c.message;
    }

    // Sending the code mail locks the button, just as the forgotten-password window does.
    dialog.sbsendmail->click();
    EXPECT_FALSE(dialog.sbsendmail->isEnabled());
    const QString code = codeOf(newestMailTo(mail));
    ASSERT_FALSE(code.isEmpty());

    // Blanks count: the two boxes differ by one.
    const QString newPassword = QStringLiteral(" new pass8 ");
    dialog.edYZM->setText(code);
    dialog.edNEWPWD->setText(newPassword);
    dialog.edNEWPWD_2->setText(newPassword.trimmed());
    dialog.sbmodpwd->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("两次密码输入的密码不相同！"));

    // A wrong code: the server's hint, the stored password unchanged.
    dialog.edYZM->setText(code + QStringLiteral("9"));
    dialog.edNEWPWD_2->setText(newPassword);
    dialog.sbmodpwd->click();
    EXPECT_EQ(setting("CTRLSERVER", "CSPWD"), passwordHex());
    EXPECT_FALSE(ui.lastText().isEmpty());

    dialog.edYZM->setText(code);
    dialog.sbmodpwd->click();
    // The new password is stored as DES hex of the untrimmed text, both in setting.ini and in
    // gLoginCSPwd.
    const QString newHex = DesEncryptToHex(newPassword);
    EXPECT_EQ(setting("CTRLSERVER", "CSPWD"), newHex) << ui.lastText().toStdString();
    EXPECT_EQ(gLoginCSPwd, newHex);

    // The cloud login takes the new password as typed, and only so.
    TfrmYUN_LOGIN login;
    login.show();
    test::processEvents();
    // The cloud login decrypts the stored password into its box. The trimmed form is then refused,
    // and only the exact text logs in.
    EXPECT_EQ(login.edPWD->text(), newPassword);
    login.edPWD->setText(newPassword.trimmed());
    login.btn_CTRL_LOGIN->click();
    EXPECT_TRUE(login.isVisible());
    login.edPWD->setText(newPassword);
    login.btn_CTRL_LOGIN->click();
    EXPECT_FALSE(login.isVisible()) << ui.lastText().toStdString();
}

TEST_F(ShellTest, CloudLoginWindowOpensTheOtherThreeAndRereadsAfterThem)
{
    // The script answers each modal window in the order the steps were added. Each step checks the
    // window's type and rejects it.
    ModalScript script;
    script.then([&](QDialog *d) {
        EXPECT_NE(qobject_cast<TfrmYUN_FORGETPWD *>(d), nullptr);
        return int(QDialog::Rejected);
    });
    script.then([&](QDialog *d) {
        EXPECT_NE(qobject_cast<TfrmYUN_MODIFYPWD *>(d), nullptr);
        // The password stored while the change window is open is what the login window must show
        // once that window closes.
        writeSetting("CTRLSERVER", "CSPWD", DesEncryptToHex(QStringLiteral("changed1")));
        return int(QDialog::Rejected);
    });
    script.then([&](QDialog *d) {
        EXPECT_NE(qobject_cast<TfrmYUN_REGISTER *>(d), nullptr);
        writeSetting("CTRLSERVER", "CSNAME", QStringLiteral("别的店铺"));
        return int(QDialog::Rejected);
    });
    TfrmYUN_LOGIN dialog;
    dialog.show();
    test::processEvents();
    // Emitting clicked drives the forgotten-password link the way a click would.
    emit dialog.LFORGETPWD->clicked();
    dialog.sbunitmanagement->click();
    // The password box is filled again from setting.ini after the change window closes.
    EXPECT_EQ(dialog.edPWD->text(), QStringLiteral("changed1"));
    emit dialog.LREGISTER->clicked();
    EXPECT_EQ(dialog.edCSNAME->text(), QStringLiteral("别的店铺"));
    // done() means all three steps were used. An empty unexpected list means no other window was
    // opened.
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected.isEmpty());
}

/*
 * Sets a new shop password with a code the control server mails. The name box is filled on first
 * show from the stored settings. The send button asks for the code mail through
 * shell::sendShopMail and starts a Timer1 countdown. The change button checks the boxes, encrypts
 * the new password and sends the name, code and password in one call off the window thread. An
 * accepted change is written to the settings and to gLoginCSPwd, which the cloud login window
 * reads back after this one closes.
 */
#include "shell/U_YUN_MODIFYPWD.h"

#include "common/Messages.h"
#include "common/Settings.h"
#include "common/ui/FormKit.h"
#include "platform/TimerSeam.h"
#include "platform/UiSeam.h"
#include "server/Des.h"
#include "server/U_CTRL_SRV_INTERFACE.h"
#include "server/uniType.h"
#include "shell/CloudDialogs.h"
#include "shell/ShellWidgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace tavrin {

namespace {
const QString kButton = QStringLiteral("发送验证码邮件");
const QString kSendFailed = QStringLiteral("发送失败！暂时无法发送邮件！");
} // namespace

TfrmYUN_MODIFYPWD::TfrmYUN_MODIFYPWD(QWidget *parent) : QDialog(parent)
{
    shell::setupCloudDialog(this, QStringLiteral("frmYUN_MODIFYPWD"), QStringLiteral("修改密码"), 560, 330);

    const int w = 200;
    // Column where the side notes start: 20 + 86 + 200 + 10 = 316, which leaves 560 - 316 - 10 =
    // 234 for each note.
    const int noteX = 20 + 86 + w + 10;
    edCSNAME = shell::addEditRow(this, QStringLiteral("edCSNAME"), QStringLiteral("商铺名称:"), 20, 24, w);
    sbsendmail = new QPushButton(kButton, this);
    sbsendmail->setObjectName(QStringLiteral("sbsendmail"));
    sbsendmail->setGeometry(noteX, 22, 160, 30);
    edYZM = shell::addEditRow(this, QStringLiteral("edYZM"), QStringLiteral("验  证  码:"), 20, 62, w);
    shell::addNote(this, QStringLiteral("LYZMNOTE"), QStringLiteral("请登录电子邮箱，获取验证码"), noteX, 62, 560 - noteX - 10);
    edNEWPWD = shell::addEditRow(this, QStringLiteral("edNEWPWD"), QStringLiteral("超级密码:"), 20, 100, w);
    edNEWPWD->setEchoMode(QLineEdit::Password);
    shell::addNote(this, QStringLiteral("LNEWPWDNOTE"), QStringLiteral("请输入新密码"), noteX, 100, 560 - noteX - 10);
    edNEWPWD_2 = shell::addEditRow(this, QStringLiteral("edNEWPWD_2"), QStringLiteral("再次输入:"), 20, 138, w);
    edNEWPWD_2->setEchoMode(QLineEdit::Password);
    shell::addNote(this, QStringLiteral("LNEWPWD2NOTE"), QStringLiteral("请再次输入新密码"), noteX, 138, 560 - noteX - 10);

    shell::addMailTexts(this, QStringLiteral("请输入你注册的商铺名称，系统会将验证码发送到你注册时提供的邮箱中"),
                        QStringLiteral("如果没有收到验证码邮件，请检查邮箱的垃圾邮件箱，或联系软件服务商取得帮助。"),
                        178, 224, 520, &LNOTE, &LHELP);

    sbmodpwd = new QPushButton(QStringLiteral("修改密码"), this);
    sbmodpwd->setObjectName(QStringLiteral("sbmodpwd"));
    sbmodpwd->setGeometry(320, 282, 110, 32);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(440, 282, 100, 32);
    // Auto-default is off so Enter in a box does not click send, change or close.
    for (QPushButton *b : {sbsendmail, sbmodpwd, btnClose})
        b->setAutoDefault(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    connect(sbsendmail, &QPushButton::clicked, this, &TfrmYUN_MODIFYPWD::sbsendmailClick);
    connect(sbmodpwd, &QPushButton::clicked, this, &TfrmYUN_MODIFYPWD::sbmodpwdClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmYUN_MODIFYPWD::btnCloseClick);
    connect(Timer1, &QTimer::timeout, this, &TfrmYUN_MODIFYPWD::Timer1Timer);
    formkit::installFormKeys(this);
    FormCreate();
}

void TfrmYUN_MODIFYPWD::FormCreate()
{
    l_COUNT = 0;
    Timer1->stop();
    // The tick interval is taken from timers::interval under this timer's name, with 1000 passed
    // as the default.
    Timer1->setInterval(timers::interval(QStringLiteral("TfrmYUN_MODIFYPWD.Timer1"), 1000));
}

void TfrmYUN_MODIFYPWD::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmYUN_MODIFYPWD::FormShow()
{
    gLoginCSName = shell::storedShopName();
    edCSNAME->setText(gLoginCSName);
}

void TfrmYUN_MODIFYPWD::sbsendmailClick()
{
    shell::sendShopMail(
        this, edCSNAME, sbsendmail,
        [](TQZ_CTRL_SRV_MethodsClient &proxy, const QString &name, QString &hint) { return proxy.SERVER_SEND_MAIL_YZMCODE(name, hint); },
        [this] {
            // Each send restarts the count from zero, so the countdown starts over.
            l_COUNT = 0;
            Timer1->start();
        });
}

void TfrmYUN_MODIFYPWD::Timer1Timer()
{
    shell::mailCountdownTick(sbsendmail, kButton, l_COUNT, Timer1);
}

void TfrmYUN_MODIFYPWD::sbmodpwdClick()
{
    // Shows the text and moves the focus to the box that needs fixing; every check below returns
    // through it, so only the first problem is reported.
    const auto refuse = [](const QString &text, QLineEdit *focus) {
        ui::information(msg::kProgramName, text);
        focus->setFocus();
    };
    const QString name = edCSNAME->text().trimmed();
    const QString code = edYZM->text().trimmed();
    // The new password as typed, blanks included (a box of blanks only counts as empty).
    const QString newPwd = edNEWPWD->text();
    const QString again = edNEWPWD_2->text();
    if (name.isEmpty())
        return refuse(QStringLiteral("商铺名称必须输入！"), edCSNAME);
    if (code.isEmpty())
        return refuse(QStringLiteral("验证码必须输入！"), edYZM);
    // Checks run in this order: name, code, new password, its repeat, then equality. Boxes holding
    // only blanks count as empty, but the passwords are compared as typed, so "abc " against "abc"
    // is refused as a mismatch.
    if (newPwd.trimmed().isEmpty())
        return refuse(QStringLiteral("超级密码必须输入！"), edNEWPWD);
    if (again.trimmed().isEmpty())
        return refuse(QStringLiteral("请重复输入两次密码！"), edNEWPWD_2);
    if (newPwd != again)
        return refuse(QStringLiteral("两次密码输入的密码不相同！"), edNEWPWD);

    QString password;
    try {
        // Encrypted on the window thread before any call; a failure is shown and nothing is sent.
        password = DesEncryptToHex(newPwd);
    } catch (const DesError &e) {
        ui::error(msg::kProgramName, e.text());
        return;
    }
    // through holds what callControlServer returns; changed and silent are filled through its
    // pointers, and hint by the server method.
    struct Change {
        bool through = false, changed = false, silent = false;
        QString hint;
    };
    // Disabled until the answer callback, which enables it again first, on every path.
    sbmodpwd->setEnabled(false);
    shell::RunCloudCall<Change>(
        this, QStringLiteral("正在修改…"),
        [name, code, password] {
            Change c;
            c.through = shell::callControlServer(
                [&](TQZ_CTRL_SRV_MethodsClient &proxy) { return proxy.SERVER_MODIFY_YUMPWD(name, code, password, c.hint); },
                &c.changed, &c.silent);
            return c;
        },
        [this, password](Change &c, qint64 waitedMs) {
            sbmodpwd->setEnabled(true);
            if (!c.through) {
                // An unanswered call reports the time waited; any other failed call shows the
                // send-failed text.
                ui::information(msg::kProgramName,
                                c.silent ? shell::SilentServerText(QStringLiteral("控制服务器"), waitedMs) : kSendFailed);
                return;
            }
            // Only an accepted change touches the stored password, and the same encrypted hex goes
            // to the setting and to the shared value.
            if (c.changed) {
                WriteSetting(QString::fromLatin1(ini::CTRLSERVER), QString::fromLatin1(ini::CSPWD), password);
                gLoginCSPwd = password;
            }
            // The server's hint is shown whatever changed holds, and the focus goes back to the
            // name.
            if (!c.hint.isEmpty()) {
                ui::information(msg::kProgramName, c.hint);
                edCSNAME->setFocus();
            }
        });
}

void TfrmYUN_MODIFYPWD::btnCloseClick()
{
    close();
}

} // namespace tavrin

/*
 * Asks the control server to mail a code for a shop whose password was forgotten. The constructor
 * builds the window and Timer1, then FormCreate resets the countdown. The first show fills the
 * name box from the stored settings and also sets the shared gLoginCSName. A send goes through
 * shell::sendShopMail, whose last callback restarts the countdown; each Timer1 tick then goes to
 * mailCountdownTick with the same button caption.
 */
#include "shell/U_YUN_FORGETPWD.h"

#include "common/ui/FormKit.h"
#include "platform/TimerSeam.h"
#include "server/U_CTRL_SRV_INTERFACE.h"
#include "server/uniType.h"
#include "shell/CloudDialogs.h"
#include "shell/ShellWidgets.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace tavrin {

namespace {
// The send button's caption, also passed to each countdown tick so both show the same text.
const QString kButton = QStringLiteral("发送邮件");
} // namespace

TfrmYUN_FORGETPWD::TfrmYUN_FORGETPWD(QWidget *parent) : QDialog(parent)
{
    shell::setupCloudDialog(this, QStringLiteral("frmYUN_FORGETPWD"), QStringLiteral("忘记密码"), 480, 250);

    edCSNAME = shell::addEditRow(this, QStringLiteral("edCSNAME"), QStringLiteral("商铺名称:"), 20, 28, 220);
    sbsendmail = new QPushButton(kButton, this);
    sbsendmail->setObjectName(QStringLiteral("sbsendmail"));
    sbsendmail->setGeometry(336, 26, 124, 30);

    // The password itself cannot be mailed back (the cloud keeps only a hash): a code is mailed,
    // which sets a new password in the change window behind the "..." button of the cloud login.
    shell::addMailTexts(this,
                        QStringLiteral("请输入你注册的商铺名称，系统会将验证码发送到你注册时提供的邮箱中。收到后，在"
                                       "「登录Tavi账号」窗口点击超级密码右边的“...”按钮设置新密码。"),
                        QStringLiteral("如果没有收到邮件，请检查邮箱的垃圾邮件箱，或联系软件服务商取得帮助。"),
                        72, 142, 440, &LNOTE, &LHELP);

    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(360, 202, 100, 32);
    // With auto-default off, Enter in the name box does not click send or close through the
    // dialog's default-button handling.
    for (QPushButton *b : {sbsendmail, btnClose})
        b->setAutoDefault(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    connect(sbsendmail, &QPushButton::clicked, this, &TfrmYUN_FORGETPWD::sbsendmailClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmYUN_FORGETPWD::btnCloseClick);
    connect(Timer1, &QTimer::timeout, this, &TfrmYUN_FORGETPWD::Timer1Timer);
    formkit::installFormKeys(this);
    FormCreate();
}

void TfrmYUN_FORGETPWD::FormCreate()
{
    l_COUNT = 0;
    Timer1->stop();
    // The tick interval is taken from timers::interval under this timer's name, with 1000 passed
    // as the default.
    Timer1->setInterval(timers::interval(QStringLiteral("TfrmYUN_FORGETPWD.Timer1"), 1000));
}

void TfrmYUN_FORGETPWD::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show loads the stored name, so a later show keeps what was typed.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmYUN_FORGETPWD::FormShow()
{
    gLoginCSName = shell::storedShopName();
    edCSNAME->setText(gLoginCSName);
}

void TfrmYUN_FORGETPWD::sbsendmailClick()
{
    shell::sendShopMail(
        this, edCSNAME, sbsendmail,
        [](TQZ_CTRL_SRV_MethodsClient &proxy, const QString &name, QString &hint) { return proxy.SERVER_SEND_MAIL_GETPWD(name, hint); },
        [this] {
            // The count restarts from zero on each send, so a second send starts the countdown
            // over.
            l_COUNT = 0;
            Timer1->start();
        });
}

void TfrmYUN_FORGETPWD::Timer1Timer()
{
    shell::mailCountdownTick(sbsendmail, kButton, l_COUNT, Timer1);
}

void TfrmYUN_FORGETPWD::btnCloseClick()
{
    close();
}

} // namespace tavrin

#include "shell/U_YUN_FORGETPWD.h"

#include "platform/TimerSeam.h"
#include "platform/UiSeam.h"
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
const QString kCaption = QStringLiteral("Tavrin");
const QString kButton = QStringLiteral("发送邮件");
} // namespace

TfrmYUN_FORGETPWD::TfrmYUN_FORGETPWD(QWidget *parent) : QDialog(parent)
{
    shell::setupCloudDialog(this, QStringLiteral("frmYUN_FORGETPWD"), QStringLiteral("忘记密码"), 480, 230);

    edCSNAME = shell::addEditRow(this, QStringLiteral("edCSNAME"), QStringLiteral("商铺名称:"), 20, 28, 220);
    sbsendmail = new QPushButton(kButton, this);
    sbsendmail->setObjectName(QStringLiteral("sbsendmail"));
    sbsendmail->setGeometry(336, 26, 124, 30);

    LNOTE = new QLabel(QStringLiteral("请输入你注册的商铺名称，系统会将密码发送到你注册时提供的邮箱中"), this);
    LNOTE->setObjectName(QStringLiteral("LNOTE"));
    LNOTE->setWordWrap(true);
    LNOTE->setGeometry(20, 72, 440, 44);
    LHELP = new QLabel(QStringLiteral("如果没有收到邮件，请检查邮箱的垃圾邮件箱，或联系软件服务商取得帮助。"), this);
    LHELP->setObjectName(QStringLiteral("LHELP"));
    LHELP->setStyleSheet(QStringLiteral("color: #757575;"));
    LHELP->setWordWrap(true);
    LHELP->setGeometry(20, 120, 440, 44);

    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(360, 182, 100, 32);
    for (QPushButton *b : {sbsendmail, btnClose})
        b->setAutoDefault(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    connect(sbsendmail, &QPushButton::clicked, this, &TfrmYUN_FORGETPWD::sbsendmailClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmYUN_FORGETPWD::btnCloseClick);
    connect(Timer1, &QTimer::timeout, this, &TfrmYUN_FORGETPWD::Timer1Timer);
    shell::installFormKeys(this);
    FormCreate();
}

void TfrmYUN_FORGETPWD::FormCreate()
{
    l_COUNT = 0;
    Timer1->stop();
    Timer1->setInterval(timers::interval(QStringLiteral("TfrmYUN_FORGETPWD.Timer1"), 1000));
}

void TfrmYUN_FORGETPWD::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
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
    const QString name = edCSNAME->text().trimmed();
    if (name.isEmpty()) {
        ui::information(kCaption, QStringLiteral("商铺名称必须输入！"));
        edCSNAME->setFocus();
        return;
    }
    sbsendmail->setEnabled(false);
    QString hint;
    bool sent = false;
    const bool through = shell::callControlServer(
        [&](TQZ_CTRL_SRV_MethodsClient &proxy) { return proxy.SERVER_SEND_MAIL_GETPWD(name, hint); }, &sent);
    if (!through) {
        sbsendmail->setEnabled(true);
        ui::information(kCaption, QStringLiteral("发送失败！暂时无法发送邮件！"));
        return;
    }
    if (!hint.isEmpty()) {
        ui::information(kCaption, hint);
        edCSNAME->setFocus();
    }
    l_COUNT = 0;
    Timer1->start();
}

void TfrmYUN_FORGETPWD::Timer1Timer()
{
    ++l_COUNT;
    if (l_COUNT <= 30) {
        sbsendmail->setText(kButton + QLatin1Char('(') + QString::number(31 - l_COUNT) + QLatin1Char(')'));
        sbsendmail->setEnabled(false);
    } else {
        sbsendmail->setText(kButton);
        sbsendmail->setEnabled(true);
        Timer1->stop();
    }
}

void TfrmYUN_FORGETPWD::btnCloseClick()
{
    close();
}

} // namespace tavrin

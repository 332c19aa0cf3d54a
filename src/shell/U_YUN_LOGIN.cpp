/*
 * Logs a shop in to the control server with its name and password, and opens the sign-up,
 * forgotten-password and password-change windows. The first show fills both boxes from the stored
 * settings and sets gLoginCSName and gLoginCSPwd. The login goes through shell::RunCloudCall: the
 * worker only calls the server with values copied beforehand, and the answer callback stores the
 * login and accepts the window. After the sign-up and password-change windows close, the boxes are
 * reloaded, because those windows can write new values to the settings.
 */
#include "shell/U_YUN_LOGIN.h"

#include "common/Messages.h"
#include "common/Settings.h"
#include "common/ui/FormKit.h"
#include "platform/UiSeam.h"
#include "server/Des.h"
#include "server/uniComCtrlSrv.h"
#include "server/uniType.h"
#include "shell/CloudDialogs.h"
#include "shell/ShellWidgets.h"
#include "shell/U_YUN_FORGETPWD.h"
#include "shell/U_YUN_MODIFYPWD.h"
#include "shell/U_YUN_REGISTER.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tavrin {

TfrmYUN_LOGIN::TfrmYUN_LOGIN(QWidget *parent) : QDialog(parent)
{
    shell::setupCloudDialog(this, QStringLiteral("frmYUN_LOGIN"), QStringLiteral("登录Tavi账号"), 480, 290);

    edCSNAME = shell::addEditRow(this, QStringLiteral("edCSNAME"), QStringLiteral("商铺名称:"), 20, 28, 240);
    edPWD = shell::addEditRow(this, QStringLiteral("edPWD"), QStringLiteral("超级密码:"), 20, 66, 240);
    // Masked and capped at 20 characters, the same cap the sign-up window puts on its password
    // box.
    edPWD->setEchoMode(QLineEdit::Password);
    edPWD->setMaxLength(20);

    sbunitmanagement = new QPushButton(QStringLiteral("..."), this);
    sbunitmanagement->setObjectName(QStringLiteral("sbunitmanagement"));
    sbunitmanagement->setToolTip(QStringLiteral("修改超级密码"));
    sbunitmanagement->setGeometry(352, 66, 36, 26);

    btn_CTRL_LOGIN = new QPushButton(QStringLiteral("登录Tavi帐号"), this);
    btn_CTRL_LOGIN->setObjectName(QStringLiteral("btn_CTRL_LOGIN"));
    btn_CTRL_LOGIN->setGeometry(106, 108, 150, 34);

    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(266, 108, 80, 34);

    LREGISTER = new shell::ClickLabel(this);
    LREGISTER->setObjectName(QStringLiteral("LREGISTER"));
    LREGISTER->setText(QStringLiteral("我是第一次使用的新用户，我要免费注册Tavi帐号"));
    LREGISTER->setToolTip(QStringLiteral("如果已经有Tavi帐号，请在上面输入直接登录。"));
    LREGISTER->setStyleSheet(QStringLiteral("color: #1565C0; text-decoration: underline;"));
    LREGISTER->setCursor(Qt::PointingHandCursor);
    LREGISTER->setGeometry(20, 160, 440, 24);

    LFORGETPWD = new shell::ClickLabel(this);
    LFORGETPWD->setObjectName(QStringLiteral("LFORGETPWD"));
    LFORGETPWD->setText(QStringLiteral("我忘记密码了"));
    LFORGETPWD->setToolTip(QStringLiteral("如果忘记了密码，点击这里可通过注册时提供的邮箱找回"));
    LFORGETPWD->setStyleSheet(QStringLiteral("color: #1565C0; text-decoration: underline;"));
    LFORGETPWD->setCursor(Qt::PointingHandCursor);
    LFORGETPWD->setGeometry(20, 190, 440, 24);

    LNOTE = new QLabel(QStringLiteral("【注意：每一个帐号代表一个数据帐套，重复注册会丢失原来数据】"), this);
    LNOTE->setObjectName(QStringLiteral("LNOTE"));
    LNOTE->setStyleSheet(QStringLiteral("color: #C62828;"));
    LNOTE->setWordWrap(true);
    LNOTE->setGeometry(20, 226, 440, 48);

    // Auto-default is off so Enter in a box does not click one of these buttons.
    for (QPushButton *b : {sbunitmanagement, btn_CTRL_LOGIN, btnClose})
        b->setAutoDefault(false);
    connect(btn_CTRL_LOGIN, &QPushButton::clicked, this, &TfrmYUN_LOGIN::btn_CTRL_LOGINClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmYUN_LOGIN::btnCloseClick);
    connect(sbunitmanagement, &QPushButton::clicked, this, &TfrmYUN_LOGIN::sbunitmanagementClick);
    connect(LREGISTER, &shell::ClickLabel::clicked, this, &TfrmYUN_LOGIN::LREGISTERClick);
    connect(LFORGETPWD, &shell::ClickLabel::clicked, this, &TfrmYUN_LOGIN::LFORGETPWDClick);
    formkit::installFormKeys(this);
}

void TfrmYUN_LOGIN::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmYUN_LOGIN::FormShow()
{
    gLoginCSName = shell::storedShopName();
    gLoginCSPwd = shell::storedShopPasswordHex();
    edCSNAME->setText(gLoginCSName);
    edPWD->setText(shell::decipherOrReport(gLoginCSPwd));
}

void TfrmYUN_LOGIN::btn_CTRL_LOGINClick()
{
    // Nothing happens while WaitingWriteRunning reports true for this window.
    if (WaitingWriteRunning(this))
        return;
    QString password;
    try {
        password = DesEncryptToHex(edPWD->text());   // as typed, blanks included
    } catch (const DesError &e) {
        // An encryption failure is shown and ends the attempt before the button is disabled, so no
        // call is made.
        ui::error(msg::kProgramName, e.text());
        return;
    }
    const QString name = edCSNAME->text().trimmed();
    // The system values are read here on the window thread and copied into the worker by value, so
    // the worker reads no shared state.
    const QString version = gSysParas.IN_VERSION(), computer = gSysParas.DS_COMPUTERNAME(),
                  serial = gSysParas.DS_DRIVERSERIAL();
    // Disabled for the whole call so a second click cannot start a second login; the answer
    // callback enables it again first, on every path.
    btn_CTRL_LOGIN->setEnabled(false);
    // The cloud login runs off the window thread; its answer is taken here.
    shell::RunCloudCall<ShopLoginAnswer>(
        this, QStringLiteral("正在登录…"),
        [name, password, version, computer, serial] {
            return CTRLSRV_ShopLoginCall(name, password, version, computer, serial, QString(), QString());
        },
        [this, name, password](ShopLoginAnswer &answer, qint64 waitedMs) {
            btn_CTRL_LOGIN->setEnabled(true);
            // No answer came: the message gives the time waited, and nothing is stored.
            if (answer.silent) {
                ui::information(msg::kProgramName, shell::SilentServerText(QStringLiteral("控制服务器"), waitedMs));
                return;
            }
            // Both the applied answer and gCSLoginSuccess must hold. The trimmed name and the
            // encrypted hex password then become the shared login values and are written to the
            // CTRLSERVER section before the window accepts.
            if (CTRLSRV_ApplyShopLogin(answer) && gCSLoginSuccess) {
                gLoginCSName = name;
                gLoginCSPwd = password;
                const QString sec = QString::fromLatin1(ini::CTRLSERVER);
                WriteSetting(sec, QString::fromLatin1(ini::CSNAME), name);
                WriteSetting(sec, QString::fromLatin1(ini::CSPWD), password);
                accept();
                return;
            }
            // A refused or failed login is counted, and the server's hint is shown only when it
            // holds more than blanks.
            shell::countFailedCloudLogin();
            if (!gCSLoginHint.trimmed().isEmpty())
                ui::information(msg::kProgramName, gCSLoginHint);
        });
}

void TfrmYUN_LOGIN::LFORGETPWDClick()
{
    // Nothing is reloaded afterwards, because the forgotten-password window only asks for mail and
    // stores no password.
    TfrmYUN_FORGETPWD dialog(this);
    shell::showModal(dialog);
}

void TfrmYUN_LOGIN::LREGISTERClick()
{
    {
        // The inner scope destroys the sign-up window before FormShow, which then reloads the name
        // and password that a successful sign-up wrote to the settings.
        TfrmYUN_REGISTER dialog(this);
        shell::showModal(dialog);
    }
    FormShow();
}

void TfrmYUN_LOGIN::sbunitmanagementClick()
{
    {
        TfrmYUN_MODIFYPWD dialog(this);
        shell::showModal(dialog);
    }
    // A successful change writes the new encrypted password to the settings, so it is read back
    // and shown decrypted; the name box is left as typed.
    gLoginCSPwd = shell::storedShopPasswordHex();
    edPWD->setText(shell::decipherOrReport(gLoginCSPwd));
}

void TfrmYUN_LOGIN::btnCloseClick()
{
    close();
}

} // namespace tavrin

#include "shell/SessionRenewalPrompt.h"

#include "shell/uniMain3.h"

#include "common/Messages.h"
#include "common/Settings.h"
#include "common/ui/FormKit.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "platform/ui/ModalSeam.h"
#include "server/Des.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrin {

QString NoLongerAllowedText(const QString &serverHint)
{
    return serverHint.trimmed()
        + QStringLiteral("\r\r您已不能再登录。所有窗口保持原样，可从中查看和抄录尚未保存的内容；请联系系统管理员。");
}

TfrmReLogin::TfrmReLogin(const SessionRenewalRequest &request, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReLogin"));
    setWindowTitle(QStringLiteral("重新登录"));
    // A renamed user logs in under his new name, the one the server named.
    const QString user = request.renamedTo.isEmpty() ? gUserName : request.renamedTo;
    const QString how = request.renamedTo.isEmpty()
        ? QStringLiteral("请输入密码重新登录")
        : QStringLiteral("请以新的用户名称【%1】输入密码重新登录").arg(user);
    lreason = formkit::label(this, "lreason",
                             request.reason.trimmed() + QStringLiteral("\n\n") + how
                                 + QStringLiteral("：登录后继续刚才的操作（正在保存的单据随即保存）；"
                                                  "取消则所有窗口保持原样。"));
    lreason->setWordWrap(true);
    edusername = formkit::lineEdit(this, "edusername");
    edusername->setText(user);
    edusername->setReadOnly(true);
    edusername->setEnabled(false);
    edpassword = formkit::lineEdit(this, "edpassword", true);
    lhint = formkit::label(this, "lhint", QString());
    lhint->setStyleSheet(QStringLiteral("color: #c00000;"));
    lhint->setWordWrap(true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户名称:"), edusername);
    form->addRow(QStringLiteral("密码:"), edpassword);
    auto *box = new QVBoxLayout(this);
    box->addWidget(lreason);
    box->addLayout(form);
    box->addWidget(lhint);
    box->addLayout(formkit::okCancelRow(this, &btnLOGIN, &btnCANCEL, QStringLiteral("登录"), "btnLOGIN",
                                        QStringLiteral("取消"), "btnCANCEL"));
    btnLOGIN->setDefault(true);
    resize(420, 230);
    connect(btnLOGIN, &QPushButton::clicked, this, &TfrmReLogin::btnLOGINClick);
    connect(btnCANCEL, &QPushButton::clicked, this, &QDialog::reject);
    edpassword->setFocus();
}

void TfrmReLogin::btnLOGINClick()
{
    guarded("TfrmReLogin::btnLOGINClick", [&] {
        // The password exactly as typed, as every login takes it.
        const QString user = edusername->text().trimmed();
        const QString password = DesEncryptToHex(edpassword->text());
        // A refused login answers an empty user and no session: the program goes on as the user it
        // was, with the ended session, so that a later call meets it and offers this login again.
        const QString id = gUserID, code = gUserCode, name = gUserName, pwd = gUserPwd, admin = gIfAdmin;
        const QString token = gDataSessionToken.get();
        const DataLoginInputs last = lastDataLogin();
        btnLOGIN->setEnabled(false);
        const bool ok = DATASRV_UserLogin(gDBHost, gDBPort, gSqlDialect, gDBName, user, password,
                                          gSysParas.DS_COMPUTERNAME(), gSysParas.DS_INTERNALIP(), gSpecialFlag)
            && gUserLoginSuccess;
        btnLOGIN->setEnabled(true);
        if (!ok) {
            gUserID = id;
            gUserCode = code;
            gUserName = name;
            gUserPwd = pwd;
            gIfAdmin = admin;
        }
        if (ok) {
            // A remembered login of this user logs in with the password now valid.
            if (UpdateRememberedPassword(user, password))
                gLoginUserPwd = password;
            accept();
            return;
        }
        const QString hint = gUserLoginHint.trimmed();
        if (hint.contains(QStringLiteral("禁用"))) {
            // Told by the failure of the refused call, which shows this in place of its own text.
            noLongerAllowed = NoLongerAllowedText(hint);
            // The ended session comes back once the action that asked is over (its further calls
            // fail as they are, with this text): once an administrator enables the user again, his
            // next call meets it and is offered this login anew.
            QTimer::singleShot(0, qApp, [token, last] {
                if (gDataSessionToken.get().isEmpty()) {
                    gDataSessionToken = token;
                    setLastDataLogin(last);
                }
            });
            reject();
            return;
        }
        gDataSessionToken = token;
        setLastDataLogin(last);
        lhint->setText(hint.isEmpty() ? msg::kReadFailed : hint);
        edpassword->selectAll();
        edpassword->setFocus();
    });
}

void InstallSessionRenewalPrompt()
{
    SetSessionRenewalPrompt([](const SessionRenewalRequest &request) {
        TfrmReLogin d(request, QApplication::activeWindow());
        const int result = ui::execModal(&d);
        if (!d.noLongerAllowed.isEmpty())
            ui::setFailureNotice(d.noLongerAllowed);
        if (result != QDialog::Accepted)
            return SessionRenewal::Declined;
        // A renamed user logged in under his new name: the main window shows it.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *main = qobject_cast<TfrmMain3 *>(w))
                main->showSessionUser();
        }
        return SessionRenewal::Renewed;
    });
}

} // namespace tavrin

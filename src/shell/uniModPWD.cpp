/*
 * A dialog in which the logged-in user changes their own password. The constructor shows gUserName
 * locked and wires the OK button to btnYESClick. That slot checks the typed old password against
 * gUserPwd in encrypted hex form and requires the two new entries to match. It then sends one
 * batch holding the update, a check statement and an operation-log row. Only when the batch
 * succeeds are gUserPwd (and gLoginUserPwd, if the remembered login was updated) replaced and the
 * dialog accepted.
 */
#include "shell/uniModPWD.h"

#include "common/Messages.h"
#include "common/Settings.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/uniOperationLog.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "server/Des.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "shell/ShellWidgets.h"
#include "shell/UserSql.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {


TfrmModPWD::TfrmModPWD(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmModPWD"));
    setWindowTitle(QStringLiteral("更改密码"));
    edusername = formkit::lineEdit(this, "edusername");
    // The name comes from gUserName and cannot be edited, so the dialog only acts on the current
    // user.
    edusername->setText(gUserName);
    edusername->setEnabled(false);
    edusername->setReadOnly(true);
    foldpw = formkit::lineEdit(this, "foldpw", true);
    edpw1 = formkit::lineEdit(this, "edpw1", true);
    edpw2 = formkit::lineEdit(this, "edpw2", true);
    auto *top = new QFormLayout;
    top->addRow(QStringLiteral("用户名称:"), edusername);
    auto *group = new QGroupBox(QStringLiteral("更改密码"), this);
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("原密码:"), foldpw);
    form->addRow(QStringLiteral("密码:"), edpw1);
    form->addRow(QStringLiteral("确认密码:"), edpw2);
    QHBoxLayout *buttons = formkit::okCancelRow(this, &btnYES, &btnNO);
    auto *box = new QVBoxLayout(this);
    box->addLayout(top);
    box->addWidget(group);
    box->addLayout(buttons);
    resize(340, 240);
    connect(btnYES, &QPushButton::clicked, this, &TfrmModPWD::btnYESClick);
    connect(btnNO, &QPushButton::clicked, this, &QDialog::reject);
    formkit::installFormKeys(this);
}

void TfrmModPWD::btnYESClick()
{
    // When guarded reports failure, the button is re-enabled, since it may already have been
    // disabled, and a write failure is shown.
    if (!guarded("TfrmModPWD::btnYESClick", [&] {
        // Passwords as typed, blanks included, as the login takes them.
        if (DesEncryptToHex(foldpw->text()).compare(gUserPwd.trimmed(), Qt::CaseInsensitive) != 0) {
            ui::error(msg::caption(), QStringLiteral("原密码有误，请正确输入原来的密码。"));
            foldpw->setFocus();
            return;
        }
        if (edpw1->text() != edpw2->text()) {
            ui::error(msg::caption(), QStringLiteral("两次输入的密码不相同，请重新输入。"));
            edpw1->setFocus();
            return;
        }
        // The new password is kept in the same encrypted hex form as gUserPwd, which the
        // old-password check compares against.
        const QString password = DesEncryptToHex(edpw1->text());
        const QString update = usersql::OwnPasswordSQL(gUserName, password);
        // An empty statement ends the click silently: nothing is sent and the button stays
        // enabled.
        if (update.isEmpty())
            return;
        // The three statements are joined with CR LF into one batch at the send below.
        QStringList batch{update, usersql::OwnPasswordCheckSQL(gUserName, password)};
        batch << BuildOperationLogSQL(QStringLiteral("修改密码"), QStringLiteral("进入功能"), gUserName);
        // Disabled so that a second press cannot send another batch while this one is under way.
        btnYES->setEnabled(false);
        // QPointer because the dialog may be destroyed before the callbacks run; each use checks
        // it first.
        QPointer<TfrmModPWD> self(this);
        // Used both inside the success callback and as the last argument of SendWaitingBatch.
        const auto enable = [self] {
            if (self)
                self->btnYES->setEnabled(true);
        };
        SendWaitingBatch(this, QStringLiteral("正在保存…"), batch.join(QStringLiteral("\r\n")),
                         [self, password, enable] {
                             enable();
                             // Set only after the write succeeds, so a second change in this
                             // session compares against the new password.
                             gUserPwd = password;
                             // The remembered login of this user logs in with the new password from now on.
                             if (UpdateRememberedPassword(gUserName, password))
                                 gLoginUserPwd = password;
                             // Accept only if the dialog still exists.
                             if (self)
                                 self->accept();
                         },
                         false, enable);
    })) {
        btnYES->setEnabled(true);
        msg::showWriteFailure();
    }
}

} // namespace tavrin

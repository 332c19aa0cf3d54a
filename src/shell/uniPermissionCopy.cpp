/*
 * A dialog that copies the permissions of the user in l_UserID and l_UserName, which the caller
 * fills before showing it, to another user picked from a list. The first show fills the list from
 * the server. The Yes button looks up the picked user's id off the window thread, asks for
 * confirmation, and sends the copy batch. The dialog closes with accept() only in the batch's
 * callback, after the success message.
 */
#include "shell/uniPermissionCopy.h"

#include "common/Messages.h"
#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "common/uniPublic.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"
#include "shell/ShellWidgets.h"
#include "shell/UserSql.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {


TfrmPermissionCopy::TfrmPermissionCopy(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPermissionCopy"));
    setWindowTitle(QStringLiteral("权限复制"));
    lHINT = new QLabel(this);
    lHINT->setObjectName(QStringLiteral("lHINT"));
    LB = new QListWidget(this);
    LB->setObjectName(QStringLiteral("LB"));
    LB->setToolTip(QStringLiteral("选择一个用户"));
    QHBoxLayout *buttons = formkit::okCancelRow(this, &btnYES, &btnNO);
    auto *box = new QVBoxLayout(this);
    box->addWidget(lHINT);
    box->addWidget(LB, 1);
    box->addLayout(buttons);
    resize(340, 380);
    connect(btnYES, &QPushButton::clicked, this, &TfrmPermissionCopy::btnYESClick);
    connect(btnNO, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmPermissionCopy::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown limits the load to the first show, so showing the dialog again does not clear and
    // refill the list.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmPermissionCopy::FormShow()
{
    lHINT->setText(QStringLiteral("将用户【") + l_UserName + QStringLiteral("】的权限复制到:"));
    LB->clear();
    // l_UserID is used to build the candidates statement, so an id that is not a whole number,
    // including an empty one when the caller never set it, stops here before any read.
    if (!IsInt(l_UserID)) {
        msg::showReadFailure();
        return;
    }
    ReadWaiting(this, QStringLiteral("正在读取…"), usersql::CopyCandidatesSQL(l_UserID), [this](DataSet *ds) {
        // A null data set is treated as a failed read, and the list stays empty.
        if (!ds) {
            msg::showReadFailure();
            return;
        }
        if (!guarded("TfrmPermissionCopy::FormShow", [&] {
            for (ds->first(); !ds->eof(); ds->next())
                LB->addItem(ds->text(QStringLiteral("FUserName")));
            // No row is left current, so the user must pick one before Yes proceeds.
            LB->setCurrentRow(-1);
        }))
            msg::showReadFailure();
    });
}

void TfrmPermissionCopy::btnYESClick()
{
    if (!guarded("TfrmPermissionCopy::btnYESClick", [&] {
        // Only a chosen (selected) user counts: the keyboard focus alone marks a current item too.
        const QList<QListWidgetItem *> chosen = LB->selectedItems();
        const QListWidgetItem *item = chosen.isEmpty() ? nullptr : chosen.first();
        const QString target = item ? item->text() : QString();
        // A name made only of spaces counts as no choice.
        if (!item || target.trimmed().isEmpty()) {
            ui::information(msg::caption(), QStringLiteral("请选择一个用户！"));
            return;
        }
        // The chosen user's id, then the copy, off the window thread.
        RunWaitingCall<QString>(
            this, QStringLiteral("正在读取…"),
            [where = usersql::UserNameWhere(target)] {
                // The where clause is built on the window thread and captured by value, so the
                // worker lambda uses no member of the dialog.
                return GetFieldValue(QStringLiteral("cq_User"), QStringLiteral("FUserID"), where);
            },
            [this, target](QString &targetId, bool) {
                // Both ids are used in the copy batch, so each must be a whole number; otherwise
                // the user is asked to choose again and nothing is sent.
                if (!IsInt(targetId) || !IsInt(l_UserID)) {
                    ui::information(msg::caption(), FailureOr(QStringLiteral("选择用户出错，请重新选择！")));
                    return;
                }
                const QString question = QStringLiteral("将用户【") + l_UserName + QStringLiteral("】的权限复制到用户【") + target
                                         + QStringLiteral("】。\r注意：复制过程将清空用户【") + target
                                         + QStringLiteral("】原有的权限！\r确实要复制吗？");
                if (!ui::question(msg::caption(), question))
                    return;
                // The callback shows the success message and closes the dialog; the caller's
                // execModal then returns.
                SendWaitingBatch(this, QStringLiteral("正在保存…"), usersql::PermissionCopyBatch(l_UserID, targetId), [this] {
                    ui::information(msg::caption(), QStringLiteral("权限复制成功。"));
                    accept();
                });
            });
    }))
        msg::showWriteFailure();
}

} // namespace tavrin

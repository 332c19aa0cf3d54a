#include "sales/uniOrderBill.h"

#include "common/Messages.h"
#include "common/uniPermission.h"
#include "common/uniWXNotice.h"
#include "common/ui/FormKit.h"
#include "platform/UiSeam.h"
#include "sales/OrderBillSql.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace tavrin {

TfrmOrderBill::TfrmOrderBill(QWidget *parent) : TfrmGoodsBillBase(102, parent)
{
    setObjectName(QStringLiteral("TfrmOrderBill"));
    LHUIYUANTYPE = formkit::label(ptitle, "LHUIYUANTYPE", QString());
    LHUIYUANTYPE->setStyleSheet(QStringLiteral("color: #0060c0;"));
    LHUIYUANTYPE->hide();
    headerGrid()->addWidget(LHUIYUANTYPE, 0, 7);

    // An order has no order numbers, print flag or receivable, and no copy commands in its menu.
    for (QWidget *w : std::initializer_list<QWidget *>{edorderno, lSHFLAG, lCSQK})
        w->hide();
    if (auto *l = ptitle->findChild<QLabel *>(QStringLiteral("lorderno")))
        l->hide();
    if (auto *l = ptitle->findChild<QLabel *>(QStringLiteral("lBillNo")))
        l->setText(QStringLiteral("订货单号:"));
    if (auto *l = ptitle->findChild<QLabel *>(QStringLiteral("lDate")))
        l->setText(QStringLiteral("订货日期:"));
    mniN5->setVisible(false);
    mniN4->setVisible(false);
    mniN5->setEnabled(false);
    mniN4->setEnabled(false);
}

void TfrmOrderBill::prepareNewDocument(bool fromNewButton)
{
    TfrmGoodsBillBase::prepareNewDocument(fromNewButton);
    lSHFLAG->clear();
    LHUIYUANTYPE->clear();
    LHUIYUANTYPE->hide();
}

void TfrmOrderBill::loadExtras(const DataSet &rows)
{
    LHUIYUANTYPE->clear();
    LHUIYUANTYPE->hide();
    if (gSysParas.IFJIFENGUANLI != QLatin1String("1"))
        return;
    LHUIYUANTYPE->show();
    const QString grade = rows.text(QStringLiteral("FDJNAME")).trimmed();
    if (!grade.isEmpty())
        LHUIYUANTYPE->setText(QStringLiteral("[") + grade + QStringLiteral("]"));
}

void TfrmOrderBill::applyEditState(bool edit)
{
    TfrmGoodsBillBase::applyEditState(edit);
    edcs->setEnabled(edit);   // disabled as well as read-only in view
}

QString TfrmOrderBill::numberRequiredText() const { return QStringLiteral("必须输入【订货单号】！"); }

void TfrmOrderBill::afterSave() { WX_NotifyBill(102, storedBillNo(), l_InterID, merchantId(), 1); }

bool TfrmOrderBill::sendAuditBatch(bool reversal)
{
    const auto batch = BuildOrderAuditBatch(reversal, l_InterID, gUserName, storedBillNo(), kindName());
    if (!batch) {
        msg::showWriteFailure(QString());
        return false;
    }
    QString hint;
    if (!DATASRV_ExecBatch(batch->join(QStringLiteral("\r\n")), hint)) {
        msg::showWriteFailure(hint);
        return false;
    }
    return true;
}

void TfrmOrderBill::spauditClick()
{
    if (!RequirePermission(right(30)))
        return;
    if (!isStored()) {
        ui::information(msg::caption(), QStringLiteral("单据还未有保存，不能审核！"));
        return;
    }
    const std::optional<QString> status = readStoredStatus();
    if (!status) {
        msg::showReadFailure();
        return;
    }
    if (*status == QStringLiteral("已审核")) {
        ui::information(msg::caption(), QStringLiteral("本单已在【已审核】状态，不能重复审核！"));
        return;
    }
    if (!sendAuditBatch(false))
        return;
    // Audited as stored: an order in edit state is shown again as it was audited, not with the
    // unsaved edits on screen.
    const bool wasEditing = b_IfEdit;
    if (wasEditing && !LoadBill())
        setLoadFailed(true);
    edAuditor->setText(gUserName);
    lBillStatus->setText(QStringLiteral("已审核"));
    SetBillReadOnly(1);
    ui::information(msg::caption(), QStringLiteral("本单已被成功审核。"));
    WX_NotifyBill(102, storedBillNo(), l_InterID, merchantId(), 2);
}

void TfrmOrderBill::nfanshenClick()
{
    if (!RequirePermission(right(14)))
        return;
    if (!isStored()) {
        ui::information(msg::caption(), QStringLiteral("单据还未有保存，不能反审！"));
        return;
    }
    const std::optional<QString> status = readStoredStatus();
    if (!status) {
        msg::showReadFailure();
        return;
    }
    if (*status == QStringLiteral("未审核")) {
        ui::information(msg::caption(), QStringLiteral("本单还在【未审核】状态，不能反审！"));
        return;
    }
    if (CheckPermission(right(40), PermRestriction)) {
        const std::optional<QString> q = OrderAuditorSQL(l_InterID);
        QString auditor;
        if (!q || !DATASRV_GetValue(*q, auditor)) {
            msg::showReadFailure();
            return;
        }
        if (auditor.trimmed() != gUserName) {
            ui::information(msg::caption(),
                            QStringLiteral("此单由【") + auditor.trimmed() + QStringLiteral("】审核，您没有权限反审！"));
            return;
        }
    }
    // A delivery note taking lines from the order (audited or not) keeps it audited; a failed read
    // refuses rather than counting as "no reference".
    const std::optional<QString> sql = OrderReferenceSQL(l_InterID);
    QString ref;
    if (!sql || !DATASRV_GetValue(*sql, ref)) {
        msg::showReadFailure();
        return;
    }
    if (!ref.trimmed().isEmpty() && ref.trimmed() != QLatin1String("0")) {
        ui::information(msg::caption(), QStringLiteral("该订单已经被发货单引用过，不能反审！"));
        return;
    }
    if (!ui::question(msg::caption(), QStringLiteral("确实要将本单反审到【未审核】状态吗？")))
        return;
    if (!sendAuditBatch(true))
        return;
    edAuditor->clear();
    lBillStatus->setText(QStringLiteral("未审核"));
    SetBillReadOnly(1);
    ui::information(msg::caption(), QStringLiteral("本单反审核成功。"));
}

} // namespace tavrin

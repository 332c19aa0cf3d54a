#include "sales/uniOrderBill.h"

#include "common/bill/BillDocument.h"
#include "common/ui/WaitingWrite.h"

#include "common/Messages.h"
#include "common/bill/BillAudit.h"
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
    if (!gSysParas.IFJIFENGUANLI().on())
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

BillAuditBatch TfrmOrderBill::auditBatch(bool reversal)
{
    BillAuditBatch b;
    const auto statements = ordersql::BuildOrderAuditBatch(reversal, l_InterID, gUserName, storedBillNo(), kindName());
    if (!statements)
        b.refusal = QStringLiteral("单据内码无效");
    else
        b.statements = *statements;
    return b;
}

void TfrmOrderBill::spauditClick()
{
    m_editingAtAudit = b_IfEdit;
    TfrmGoodsBillBase::spauditClick();
    if (!WaitingWriteRunning(this))   // else afterAudit() takes it when the answer comes
        m_editingAtAudit = false;
}

QStringList TfrmOrderBill::afterAuditReads() const
{
    // The stored order comes back with the audit when the screen held unsaved edits.
    QStringList reads = TfrmGoodsBillBase::afterAuditReads();
    if (m_editingAtAudit)
        reads << BillLoadSQL(kindInfo(), l_InterID).value_or(QString());
    return reads;
}

void TfrmOrderBill::afterAudit(bool reversal)
{
    // Audited as stored: the unsaved edits on screen give way to what was audited.
    if (!reversal && m_editingAtAudit && !LoadBill())
        setLoadFailed(true);
    m_editingAtAudit = false;
}

std::function<std::optional<QString>()> TfrmOrderBill::reversalCheck() const
{
    // A delivery note taking lines from the order (audited or not) keeps it audited; a failed read
    // refuses rather than counting as "no reference".
    return [sql = ordersql::OrderReferenceSQL(l_InterID)]() -> std::optional<QString> {
        QString ref;
        if (!sql || !DATASRV_GetValue(*sql, ref))
            return std::nullopt;
        if (!ref.trimmed().isEmpty() && ref.trimmed() != QLatin1String("0"))
            return QStringLiteral("该订单已经被发货单引用过，不能反审！");
        return QString();
    };
}

} // namespace tavrin

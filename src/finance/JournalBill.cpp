/*
 * The income and expense document window, built on TfrmMoneyBillBase. The constructor hides the
 * merchant and salesman widgets, relabels the header by kind, and adds an editable item combo with
 * a "..." button that opens item administration. The overridden hooks fill the combo from
 * MoneyItemListSQL(kind()), enable it with the edit state, load and gather its text, and give it
 * the focus for the Style field.
 */
#include "finance/JournalBill.h"

#include "common/BillKinds.h"
#include "common/Messages.h"
#include "common/uniPermission.h"
#include "common/ui/FormKit.h"
#include "platform/ui/ModalSeam.h"
#include "finance/uniSZITEMGL.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tavrin {

TfrmJournalBill::TfrmJournalBill(int kind, QWidget *parent) : TfrmMoneyBillBase(kind, parent)
{
    // Any kind other than billkind::Income gets the expense labels.
    const bool income = kind == billkind::Income;
    sbACCOUNTmanagement->setObjectName(QStringLiteral("sbACCOUNTGL"));
    // No merchant and no salesman on these documents.
    for (QWidget *w : {static_cast<QWidget *>(L2), static_cast<QWidget *>(edcs), static_cast<QWidget *>(edyewuyuan)})
        w->hide();
    // The label is looked up by name and hidden only when found.
    if (auto *l = findChild<QLabel *>(QStringLiteral("lYewuyuan")))
        l->hide();
    setHeaderLabel("lBillNo", income ? QStringLiteral("收入单号:") : QStringLiteral("支出单号:"));
    setHeaderLabel("lDate", QStringLiteral("制单日期:"));
    setHeaderLabel("lAmount", income ? QStringLiteral("收款金额:") : QStringLiteral("支出金额:"));

    QWidget *body = edamount->parentWidget();
    edstyle = formkit::comboBox(body, "edstyle", {}, true);
    sbSZITEMGL = formkit::pushButton(body, "sbSZITEMGL", QStringLiteral("..."));
    sbSZITEMGL->setToolTip(QStringLiteral("资金项目管理"));
    sbSZITEMGL->setFixedWidth(28);
    sbSZITEMGL->setAutoDefault(false);
    auto *item = new QWidget(body);
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(edstyle, 1);
    row->addWidget(sbSZITEMGL);
    addBodyRow(1, 0, income ? QStringLiteral("收入项目:") : QStringLiteral("支出项目:"), item, "lStyle");
    connect(sbSZITEMGL, &QPushButton::clicked, this, [this] { formkit::guarded("items", [this] { sbSZITEMGLClick(); }); });
}

void TfrmJournalBill::fillKindLists()
{
    // A false return from fillNames means the list read failed.
    if (!fillNames(edstyle, MoneyItemListSQL(kind())))
        msg::showReadFailure();
}

void TfrmJournalBill::applyKindEditState(bool edit)
{
    edstyle->setEnabled(edit);
    sbSZITEMGL->setEnabled(edit);
}

void TfrmJournalBill::loadKindFields(const DataSet &row)
{
    // Set as edit text, so a stored item that is missing from the list still shows.
    edstyle->setEditText(row.text(QStringLiteral("fstyle")).trimmed());
}

void TfrmJournalBill::gatherKind(MoneyBillEntry &e) const
{
    e.style = edstyle->currentText().trimmed();
}

QWidget *TfrmJournalBill::focusFor(MoneyField field) const
{
    // Every other field's focus comes from the base.
    return field == MoneyField::Style ? edstyle : TfrmMoneyBillBase::focusFor(field);
}

void TfrmJournalBill::sbSZITEMGLClick()
{
    // The administration window is created by the callback with this window as its parent.
    openAdministration([this] { return new TfrmSZITEMGL(this); });
}

} // namespace tavrin

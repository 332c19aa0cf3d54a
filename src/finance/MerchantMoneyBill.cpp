/*
 * Builds the sales receipt and purchase payment window on top of the money document base: the
 * constructor relabels the header for the kind, adds the pay style, linked number and two hidden
 * labels, and hands the merchant widgets to a TMerchantBox. The base then calls the overrides in
 * its own order: lists filled on show, fields loaded and gathered, edit state applied, save and
 * audit followed up. The merchant's id and name live in the box, and each step reads them through
 * merchantId() and merchantName(). A save with a typed but unchosen merchant waits for the box's
 * choice before the base save runs.
 */
#include "finance/MerchantMoneyBill.h"

#include "common/Messages.h"
#include "common/uniLookup.h"
#include "common/uniWXNotice.h"
#include "common/ui/FormKit.h"
#include "common/ui/bill/TMerchantBox.h"
#include "common/ui/uniCombos.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace tavrin {

namespace {
// The balance label's text must begin with this prefix for a double-click to copy it, and
// everything after the prefix becomes the amount.
const QString kReceivable = QStringLiteral("应收账款：￥");
}

TfrmMerchantMoneyBill::TfrmMerchantMoneyBill(int kind, QWidget *parent) : TfrmMoneyBillBase(kind, parent)
{
    const bool r = receipt();
    setHeaderLabel("L2", r ? QStringLiteral("客户名称:") : QStringLiteral("供方名称:"));
    setHeaderLabel("lBillNo", r ? QStringLiteral("收款单号:") : QStringLiteral("付款单号:"));
    setHeaderLabel("lDate", r ? QStringLiteral("收款日期:") : QStringLiteral("付款日期:"));
    setHeaderLabel("lAmount", r ? QStringLiteral("收款金额:") : QStringLiteral("付款金额:"));

    // The new boxes share the amount's parent, so addBodyRow can lay them into the same grid.
    QWidget *body = edamount->parentWidget();
    edpaystyle = formkit::comboBox(body, "edpaystyle", {}, true);
    edlinkedno = formkit::lineEdit(body, r ? "edoutstockno" : "edinstockno");
    lCSQK = formkit::label(body, "lCSQK", QString());
    lCSQK->setStyleSheet(QStringLiteral("color: #c00000;"));
    lCSQK->hide();
    lWXHINT = formkit::label(body, "lWXHINT", QString());
    lWXHINT->hide();
    addBodyRow(1, 0, r ? QStringLiteral("收款方式:") : QStringLiteral("付款方式:"), edpaystyle, "lPayStyle");
    addBodyRow(1, 2, r ? QStringLiteral("发货单号:") : QStringLiteral("进货单号:"), edlinkedno, "lLinkedNo");
    // addBodyRow puts a label at the given column and its box one column right, so row 2, columns
    // 1 and 3, sit under the pay style and linked number boxes.
    bodyGrid()->addWidget(lCSQK, 2, 1);
    bodyGrid()->addWidget(lWXHINT, 2, 3);
    // Only the receipt filters the balance label, so a double-click on the payment's label does
    // nothing here.
    if (r)
        lCSQK->installEventFilter(this);

    MerchantBoxWidgets w;
    w.edcs = edcs;
    w.label = L2;
    w.enterTarget = r ? static_cast<QWidget *>(edamount) : static_cast<QWidget *>(edaccount);
    w.edyewuyuan = edyewuyuan;
    w.lCSQK = lCSQK;
    w.wxHint = lWXHINT;
    m_box = new TMerchantBox(MerchantBoxPolicy::forKind(kind), w, this);
    if (!r)
        setMinimumDocumentSize(794, 330);
}

void TfrmMerchantMoneyBill::fillKindLists()
{
    FillSalesmanCombo(edyewuyuan, kind(), 2);
    edyewuyuan->setCurrentIndex(-1);
    // A failed pay style read is reported, but the merchant box is still filled.
    if (!fillNames(edpaystyle, MoneyPayStyleListSQL(spec())))
        msg::showReadFailure();
    m_box->fill();
}

QStringList TfrmMerchantMoneyBill::kindListReads() const
{
    // One read for each of the three fills in fillKindLists, in the same order.
    return {SalesmanComboSQL(kind(), 2), MoneyPayStyleListSQL(spec()), m_box->fillRead()};
}

void TfrmMerchantMoneyBill::applyKindEditState(bool edit)
{
    edcs->setEnabled(edit);
    for (QWidget *w : {static_cast<QWidget *>(edpaystyle), static_cast<QWidget *>(edlinkedno)})
        w->setEnabled(edit);
    // Besides being disabled, the linked number is made read-only outside edit mode.
    edlinkedno->setReadOnly(!edit);
    m_box->setEditState(edit);
}

void TfrmMerchantMoneyBill::loadKindFields(const DataSet &row)
{
    m_box->setMerchant(row.text(QStringLiteral("FCSID")).trimmed(), row.text(QStringLiteral("FCSName")).trimmed());
    edpaystyle->setEditText(row.text(QStringLiteral("FPayStyle")).trimmed());
    edlinkedno->setText(row.text(spec().linkedColumn).trimmed());
    edyewuyuan->setEditText(row.text(QStringLiteral("fyewuyuan")).trimmed());
    // The balance read at show time is used only when one came back and a merchant is chosen (id
    // not "0"); otherwise the box reads it again.
    if (storedFigures() && storedFigures()->balance && merchantId() != QLatin1String("0"))
        m_box->showBalance(*storedFigures()->balance);   // read with the show step's reads
    else
        m_box->refreshBalance();
    m_box->refreshHint();
}

void TfrmMerchantMoneyBill::gatherKind(MoneyBillEntry &e) const
{
    // Replaces the "0" that the base entry sets when no merchant is chosen.
    e.csId = merchantId();
    e.linkedNo = edlinkedno->text().trimmed();
    e.payStyle = edpaystyle->currentText().trimmed();
    e.yewuyuan = edyewuyuan->currentText().trimmed();
}

void TfrmMerchantMoneyBill::prepareNewDocument(bool fromNewButton)
{
    TfrmMoneyBillBase::prepareNewDocument(fromNewButton);
    m_box->clear();
    // The handler and salesman lists are read again only when the new button starts the document.
    if (fromNewButton) {
        FillHandlerCombo(edjingshou, kind(), 2);
        edjingshou->setCurrentIndex(-1);
        FillSalesmanCombo(edyewuyuan, kind(), 2);
        edyewuyuan->setCurrentIndex(-1);
    }
}

QStringList TfrmMerchantMoneyBill::newDocumentReads() const
{
    return TfrmMoneyBillBase::newDocumentReads() << HandlerComboSQL(kind(), 2) << SalesmanComboSQL(kind(), 2);
}

bool TfrmMerchantMoneyBill::SaveBill()
{
    // An empty name, or a merchant already chosen, goes straight to the base save; for example,
    // name typed with id "0" takes the waiting choice first.
    if (merchantName().isEmpty() || merchantId() != QLatin1String("0"))
        return TfrmMoneyBillBase::SaveBill();
    // A name typed but not yet chosen is chosen first, as leaving the box would: its look-up on
    // the waiting road, then the save goes on with what it chose.
    const SaveSequel sequel(this);
    m_box->chooseWaiting([this, sequel] { sequel([this] { return TfrmMoneyBillBase::SaveBill(); }); });
    return sequel.returned();
}

void TfrmMerchantMoneyBill::afterSave()
{
    TfrmMoneyBillBase::afterSave();
    // The notice after a save carries 1 as its last argument, and the one after an audit carries
    // 2.
    WX_NotifyBill(kind(), storedBillNo(), l_InterID, merchantId(), 1);
}

QString TfrmMerchantMoneyBill::storedBalanceColumn() const { return m_box->balanceColumn(); }

QStringList TfrmMerchantMoneyBill::afterAuditReads() const { return m_box->balanceReads(); }

void TfrmMerchantMoneyBill::afterAudit(bool reversal)
{
    m_box->refreshBalance();   // read with the batch
    // A reversal refreshes the balance but sends no notice.
    if (!reversal)
        WX_NotifyBill(kind(), storedBillNo(), l_InterID, merchantId(), 2);
}

bool TfrmMerchantMoneyBill::eventFilter(QObject *o, QEvent *e)
{
    if (o == lCSQK && e->type() == QEvent::MouseButtonDblClick) {
        // The receivable shown goes into the amount.
        if (lCSQK->isVisible() && lCSQK->text().startsWith(kReceivable))
            edamount->setText(lCSQK->text().mid(kReceivable.size()).trimmed());
        // Every double-click on the label is consumed, even one that copies nothing.
        return true;
    }
    return TfrmMoneyBillBase::eventFilter(o, e);
}

} // namespace tavrin

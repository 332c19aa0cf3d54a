/*
 * Builds a widget that holds a bill grid together with the header boxes a bill window uses, so
 * tests can drive the grid, its totals and the customer or supplier box directly. The constructor
 * creates the header edits, a TBillGrid with the line policy of the given kind, a TBillTotals over
 * that grid and a TMerchantBox wired to the same widgets. start() must run before use: it loads
 * the grid's settings and product list, fills the merchant box and turns editing on. Add-product
 * events sent to the host are counted and become grid rows.
 */
#include "support/BillGridHost.h"
#include "support/FixtureCalls.h"
#include "common/bill/BillLinePolicy.h"
#include "common/bill/BillLinesModel.h"
#include "common/ui/AddProductEvent.h"
#include "common/ui/ExitStep.h"
#include "common/ui/bill/CustomerBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tavrin::test {

BillGridHost::BillGridHost(int kind, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BillGridHost"));
    resize(1200, 600);
    auto *layout = new QVBoxLayout(this);
    auto *header = new QFormLayout;
    // Returns the same pointer with its own type, so each assignment below keeps the widget's type
    // after naming.
    const auto named = [this](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    edcs = named(new QLineEdit(this), "edcs");
    // Kind 112 gets the supplier label and sends Enter from the name box to the memo; every other
    // kind gets the customer label and goes on to the address.
    L2 = named(new QLabel(kind == 112 ? QStringLiteral("供方名称:") : QStringLiteral("客户名称:"), this), "L2");
    edcsaddress = named(new QLineEdit(this), "edcsaddress");
    edcsphone = named(new QLineEdit(this), "edcsphone");
    edcsfax = named(new QLineEdit(this), "edcsfax");
    edcslinker = named(new QLineEdit(this), "edcslinker");
    edSMSNUMBER = named(new QLineEdit(this), "edSMSNUMBER");
    edyewuyuan = named(new QComboBox(this), "edyewuyuan");
    edyewuyuan->setEditable(true);
    lCSQK = named(new QLabel(this), "lCSQK");
    LHUIYUANTYPE = named(new QLabel(this), "LHUIYUANTYPE");
    wxHint = named(new QLabel(this), "wxHint");
    // The two labels are hidden but still handed to the merchant box.
    lCSQK->hide();
    LHUIYUANTYPE->hide();
    header->addRow(L2, edcs);
    header->addRow(QStringLiteral("地址:"), edcsaddress);
    header->addRow(QStringLiteral("电话:"), edcsphone);
    header->addRow(QStringLiteral("传真:"), edcsfax);
    header->addRow(QStringLiteral("联系人:"), edcslinker);
    header->addRow(QStringLiteral("短信号码:"), edSMSNUMBER);
    header->addRow(QStringLiteral("业务员:"), edyewuyuan);
    header->addRow(lCSQK, LHUIYUANTYPE);
    layout->addLayout(header);
    edtiaoma = new QLineEdit(this);
    edtiaoma->setObjectName(QStringLiteral("edtiaoma"));
    edmemo = new QLineEdit(this);
    edmemo->setObjectName(QStringLiteral("edmemo"));
    grid = new TBillGrid(FindBillLinePolicy(kind), this);
    // The grid reports to this widget as its document and reads the customer from edcs.
    grid->setDocument(this);
    grid->setCustomerBox(edcs);
    totals = new TBillTotals(grid, this);
    for (QWidget *w : {static_cast<QWidget *>(edtiaoma),
                       static_cast<QWidget *>(edmemo), static_cast<QWidget *>(grid),
                       static_cast<QWidget *>(totals), static_cast<QWidget *>(wxHint)})
        layout->addWidget(w);
    MerchantBoxWidgets boxes;
    boxes.edcs = edcs;
    boxes.label = L2;
    boxes.enterTarget = kind == 112 ? edmemo : edcsaddress;
    boxes.edcsaddress = edcsaddress;
    boxes.edcsphone = edcsphone;
    boxes.edcsfax = edcsfax;
    boxes.edcslinker = edcslinker;
    boxes.edSMSNUMBER = edSMSNUMBER;
    boxes.edyewuyuan = edyewuyuan;
    boxes.lCSQK = lCSQK;
    boxes.LHUIYUANTYPE = LHUIYUANTYPE;
    boxes.wxHint = wxHint;
    boxes.totals = totals;
    merchant = new TMerchantBox(MerchantBoxPolicy::forKind(kind), boxes, this);
    // Leaving the barcode box hands its text to the grid.
    OnExitWithinWindow(edtiaoma, [this] { grid->barcodeBoxLeft(edtiaoma); });
    // A fresh host starts with customer id "0".
    SetCustomerId(edcs, QStringLiteral("0"));
}

bool BillGridHost::start(int RowCount)
{
    // A document window reads these with its opening; the host reads them itself.
    const FixtureCalls own;
    // The result of loading settings is returned, but the remaining steps run even when it failed.
    const bool ok = grid->loadSettings(RowCount);
    grid->initProductList();
    merchant->fill();
    setEditState(true);
    return ok;
}

void BillGridHost::setEditState(bool on)
{
    grid->setEditState(on);
    totals->setEditState(on);
    merchant->setEditState(on);
}

void BillGridHost::setCustomer(const QString &id, const QString &name)
{
    edcs->setText(name);
    SetCustomerId(edcs, id);
}

int BillGridHost::column(const char *field) const
{
    // Fields are looked up by name in the grid's lines model.
    return grid->lines()->column(QString::fromLatin1(field));
}

QString BillGridHost::cell(int row, const char *field) const
{
    return grid->lines()->cell(row, QString::fromLatin1(field));
}

bool BillGridHost::event(QEvent *e)
{
    if (e->type() == TAddProductEvent::eventType()) {
        // m_events counts the add-product events handled here.
        ++m_events;
        grid->addProductRow(static_cast<TAddProductEvent *>(e)->FModelID);
        // Returning true marks the event as handled; every other event goes to QWidget.
        return true;
    }
    return QWidget::event(e);
}

} // namespace tavrin::test

#include "support/BillGridHost.h"
#include "common/bill/BillLinePolicy.h"
#include "common/bill/BillLinesModel.h"
#include "common/ui/AddProductEvent.h"
#include "common/ui/ExitStep.h"
#include "common/ui/bill/CustomerBox.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace tavrin::test {

BillGridHost::BillGridHost(int kind, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BillGridHost"));
    resize(1200, 600);
    auto *layout = new QVBoxLayout(this);
    edcs = new QLineEdit(this);
    edcs->setObjectName(QStringLiteral("edcs"));
    edtiaoma = new QLineEdit(this);
    edtiaoma->setObjectName(QStringLiteral("edtiaoma"));
    edmemo = new QLineEdit(this);
    edmemo->setObjectName(QStringLiteral("edmemo"));
    grid = new TBillGrid(FindBillLinePolicy(kind), this);
    grid->setDocument(this);
    grid->setCustomerBox(edcs);
    totals = new TBillTotals(grid, this);
    for (QWidget *w : {static_cast<QWidget *>(edcs), static_cast<QWidget *>(edtiaoma),
                       static_cast<QWidget *>(edmemo), static_cast<QWidget *>(grid),
                       static_cast<QWidget *>(totals)})
        layout->addWidget(w);
    OnExitWithinWindow(edtiaoma, [this] { grid->barcodeBoxLeft(edtiaoma); });
    SetCustomerId(edcs, QStringLiteral("0"));
}

bool BillGridHost::start(int RowCount)
{
    const bool ok = grid->loadSettings(RowCount);
    setEditState(true);
    return ok;
}

void BillGridHost::setEditState(bool on)
{
    grid->setEditState(on);
    totals->setEditState(on);
}

void BillGridHost::setCustomer(const QString &id, const QString &name)
{
    edcs->setText(name);
    SetCustomerId(edcs, id);
}

int BillGridHost::column(const char *field) const
{
    return grid->lines()->column(QString::fromLatin1(field));
}

QString BillGridHost::cell(int row, const char *field) const
{
    return grid->lines()->cell(row, QString::fromLatin1(field));
}

bool BillGridHost::event(QEvent *e)
{
    if (e->type() == TAddProductEvent::eventType()) {
        ++m_events;
        grid->addProductRow(static_cast<TAddProductEvent *>(e)->FModelID);
        return true;
    }
    return QWidget::event(e);
}

} // namespace tavrin::test

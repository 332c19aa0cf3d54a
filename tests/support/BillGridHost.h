#pragma once
// A stand-in document window for driving the goods-document entry grid before any document window
// exists: the customer box (edcs, its id as CustomerBox.h keeps it), the barcode box (edtiaoma), a
// memo box (edmemo) to move the focus to, the grid (TBillGrid) and the foot (TBillTotals). It
// receives the "add product" event and hands it to the grid, as a document window does, and runs
// the barcode box's exit step when the focus moves on inside the window. The customer box works as a
// merchant box (TMerchantBox, the kind's policy) with the contact boxes, the balance, grade and
// WeChat hint labels and the salesman box of a document header.
//
//   BillGridHost host(103);                   // the delivery note's policy and settings
//   host.show();
//   host.start();                             // settings with DefRowCount rows, edit state
//   host.grid->commitCell(0, host.column("FBIANMA"), "P001");
#include "common/ui/bill/TBillGrid.h"
#include "common/ui/bill/TBillTotals.h"
#include "common/ui/bill/TMerchantBox.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tavrin::test {

class BillGridHost : public QWidget {
public:
    explicit BillGridHost(int kind, QWidget *parent = nullptr);

    // Loads the grid's settings (RowCount counts the header row, as DefRowCount does), fills the
    // type-ahead lists (the product list with USECP_PYM "1") and switches the edit state on.
    // False when the settings could not be read.
    bool start(int RowCount = 11);
    void setEditState(bool on);
    void setCustomer(const QString &id, const QString &name);

    int column(const char *field) const;
    QString cell(int row, const char *field) const;
    // Events received and handed to the grid.
    int addProductEvents() const { return m_events; }

    QLineEdit *edcs = nullptr;
    QLineEdit *edtiaoma = nullptr;
    QLineEdit *edmemo = nullptr;
    QLineEdit *edcsaddress = nullptr;
    QLineEdit *edcsphone = nullptr;
    QLineEdit *edcsfax = nullptr;
    QLineEdit *edcslinker = nullptr;
    QLineEdit *edSMSNUMBER = nullptr;
    QComboBox *edyewuyuan = nullptr;
    QLabel *L2 = nullptr;
    QLabel *lCSQK = nullptr;
    QLabel *LHUIYUANTYPE = nullptr;
    QLabel *wxHint = nullptr;
    TMerchantBox *merchant = nullptr;
    TBillGrid *grid = nullptr;
    TBillTotals *totals = nullptr;

protected:
    bool event(QEvent *e) override;

private:
    int m_events = 0;
};

} // namespace tavrin::test

#pragma once
// A stand-in document window for driving the goods-document entry grid before any document window
// exists: the customer box (edcs, its id as CustomerBox.h keeps it), the barcode box (edtiaoma), a
// memo box (edmemo) to move the focus to, the grid (TBillGrid) and the foot (TBillTotals). It
// receives the "add product" event and hands it to the grid, as a document window does, and runs
// the barcode box's exit step when the focus moves on inside the window.
//
//   BillGridHost host(103);                   // the delivery note's policy and settings
//   host.show();
//   host.start();                             // settings with DefRowCount rows, edit state
//   host.grid->commitCell(0, host.column("FBIANMA"), "P001");
#include "common/ui/bill/TBillGrid.h"
#include "common/ui/bill/TBillTotals.h"

#include <QWidget>

class QLineEdit;

namespace tavrin::test {

class BillGridHost : public QWidget {
public:
    explicit BillGridHost(int kind, QWidget *parent = nullptr);

    // Loads the grid's settings (RowCount counts the header row, as DefRowCount does) and switches
    // the edit state on. False when the settings could not be read.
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
    TBillGrid *grid = nullptr;
    TBillTotals *totals = nullptr;

protected:
    bool event(QEvent *e) override;

private:
    int m_events = 0;
};

} // namespace tavrin::test

#pragma once
// The foot of a goods document: "合计数量:" (edhjqty), "合计金额:" (edhjje), and for kinds with a
// header discount "折扣率:" (edtitlezhekoulv, followed by "%") and "折后金额:" (edysje).
//
//   auto *totals = new TBillTotals(grid, this);   // follows every change of grid's lines
//   totals->reset();                              // zero in the quantity and amount patterns, "100.00"
//   totals->setEditState(true);
//
// The rate and the discounted total can be typed; leaving one of them for another control of the
// window (not for a message box or another window) recomputes the other and spreads the row
// discounts. The discounted total sets the rate only when the user changed it, so a typed rate
// stays as typed when the focus passes through the discounted total. In view state those steps do nothing; the delivery note also makes the two boxes
// read-only, the customer order leaves them writable (BillLinePolicy::discountWritableInView).
#include "common/bill/BillLineEntry.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace tavrin {

class TBillGrid;

class TBillTotals : public QWidget {
    Q_OBJECT
public:
    explicit TBillTotals(TBillGrid *grid, QWidget *parent = nullptr);

    QLineEdit *edhjqty = nullptr;
    QLineEdit *edhjje = nullptr;
    QLineEdit *edtitlezhekoulv = nullptr;
    QLineEdit *edysje = nullptr;

    // The boxes' texts, and setting them (a loaded document puts its rate and discounted total back).
    BillTotalsText texts() const;
    void setTexts(const BillTotalsText &t);
    // A new document: "0.00", "0.00", "100.00", "0.00".
    void reset();
    // A rate the window worked out or read (a save's rate, a stored note's) as the box shows one:
    // at least two decimals and no trailing zeros past them ("100.00", "90.00", "85.125"); a text that
    // is no number stays as it is.
    static QString rateText(const QString &rate);

    void setEditState(bool on);
    bool editState() const { return m_editState; }

    // The totals refresh that follows every change of the lines.
    void refresh();
    // The exit steps of the rate box and the discounted-total box.
    void edtitlezhekoulvExit();
    void edysjeExit();

    // While a save runs, its own step checks the two boxes and shows a refusal once, with the focus
    // in the box: the exit steps the save's focus moves run still apply a valid rate or total, but
    // leave a text that is no number to the save.
    class SaveScope {
    public:
        explicit SaveScope(TBillTotals *t) : m_totals(t), m_was(t ? t->m_saving : false)
        {
            if (m_totals)
                m_totals->m_saving = true;
        }
        ~SaveScope()
        {
            if (m_totals)
                m_totals->m_saving = m_was;
        }
        SaveScope(const SaveScope &) = delete;
        SaveScope &operator=(const SaveScope &) = delete;

    private:
        TBillTotals *m_totals;
        bool m_was;
    };

private:
    bool exitAllowed(const QLineEdit *box) const;
    void trimBoxes();
    void applyDiscount(int mode);

    TBillGrid *m_grid;
    QLabel *m_rateLabel = nullptr;
    QLabel *m_percentLabel = nullptr;
    QLabel *m_discountedLabel = nullptr;
    bool m_editState = false;
    bool m_saving = false;
};

} // namespace tavrin

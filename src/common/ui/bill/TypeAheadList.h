#pragma once
// A type-ahead list under a box or a grid cell: a header-less table view over a TypeAheadModel
// (rows 20 px, whole rows selected, hidden at first, never taking the focus from the box the user
// types in). The merchant list (advcsgrid) has 8 columns, the product list (advcpgrid) 7.
//
//   auto *list = TypeAheadList::merchants(window);        // columns 1, 6, 7 hidden
//   list->fillMerchants(TypeAheadRows::MerchantSide::Customer);
//   list->locate(box->text().trimmed());                  // selects, shows or hides
#include "common/bill/TypeAheadRows.h"

#include <QTableView>

namespace tavrin {

class TypeAheadList : public QTableView {
    Q_OBJECT
public:
    TypeAheadList(int columnCount, QWidget *parent);
    static TypeAheadList *merchants(QWidget *parent);
    // Widths of code, name and model text from CP_COLWIDTH_PYM, _NAME, _XHGG (defaults given; a
    // width that is not a whole number keeps it and the ones after it at their defaults).
    static TypeAheadList *products(QWidget *parent, int codeWidth = 70, int nameWidth = 80, int specWidth = 155);

    TypeAheadModel *listModel() const { return m_model; }
    const TypeAheadRows &rows() const { return m_model->rows(); }

    bool fillMerchants(TypeAheadRows::MerchantSide side);
    bool fillProducts();
    void setRows(TypeAheadRows rows);

    // Selects the first matching row and brings the rows after it into view; shows the list when a
    // row matched, hides it when none did (the selection then stays). True on a match.
    bool locate(const QString &text);
    // Down (+1) and Up (-1), wrapping from the last row to row 0 and back. The new row.
    int step(int delta);
    int currentRowIndex() const;   // -1 when none
    QString currentText(int column) const;
    // Sizes the list to its shown columns and up to ten rows.
    void fitSize();

signals:
    // A click on a row (the row is selected already).
    void rowClicked(int row);

private:
    TypeAheadModel *m_model;
};

} // namespace tavrin

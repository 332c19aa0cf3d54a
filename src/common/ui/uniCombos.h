#pragma once
// The shared combo fillers. Items filled from an id-and-text query carry a TCombos as item data
// (Qt::UserRole): INT1 the row's id, STR1 its text.
#include <QString>

class QComboBox;

namespace tavrin {

class DataSet;

// Fills Combo from a query whose first column is an integer id and second a text. An empty SQL
// does nothing (false). Rows: an optional first item (FirstItem trimmed not empty; "-" gives an
// empty text), then one item per row; index 0 selected; true. No rows: empty box, false. A failed
// query shows the read-failure text and gives false.
bool FillComboFromSQL(const QString &SQL, QComboBox *Combo, const QString &FirstItem = QString());
// The same from rows read already (another thread read them).
bool FillComboFromRows(DataSet &Rows, QComboBox *Combo, const QString &FirstItem = QString());

// The salesman or handler box of a document kind (see SalesmanComboSQL / HandlerComboSQL): the box
// is emptied and gets the texts of the query's first column; a kind without a query leaves it empty.
void FillSalesmanCombo(QComboBox *Combo, int BillType, int Mode);
void FillHandlerCombo(QComboBox *Combo, int BillType, int Mode);
// The distinct names of the visible products.
void FillProductNameCombo(QComboBox *Combo);
// The box is emptied and gets the texts of the query's first column; a failed read leaves it empty.
void FillComboFirstColumn(QComboBox *Combo, const QString &SQL);

} // namespace tavrin

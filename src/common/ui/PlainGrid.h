#pragma once
// A plain list on a QTableWidget, as the small administration and picker windows show it: column 0
// numbers the rows, one hidden column holds each row's id, no cell is edited in place, whole rows
// are selected, and a click on a column title sorts by that column (again: the other way) and
// numbers the rows anew. An empty list keeps its header and one blank placeholder row, whose id is
// empty.
//
//   m_list = PlainGrid::attach(advgrid, {QString(), "ID", "短信内容"}, 1);
//   m_list->fill(rows, {"FItemID", "FContent"});     // columns 1, 2 from the fields
//   const QString id = m_list->currentId();          // "" on the placeholder or without a row
//
// The helper belongs to the grid (deleted with it).
#include <QObject>
#include <QString>
#include <QStringList>

class QTableWidget;

namespace tavrin {

class DataSet;

class PlainGrid : public QObject {
    Q_OBJECT
public:
    // Sets the grid up (headers, hidden id column, centred header and number column, no editing,
    // row selection, sorting by the titles) and empties it to the placeholder row.
    static PlainGrid *attach(QTableWidget *grid, const QStringList &headers, int idColumn = 1);

    QTableWidget *grid() const { return m_grid; }
    int idColumn() const { return m_idColumn; }

    // The header and one blank row.
    void clear();
    // Clears, then one row per record: column 1 + i from fields[i], column 0 the row number; the
    // first row is selected. Without records the placeholder row stays.
    void fill(const DataSet &rows, const QStringList &fields);
    // Column 0 := 1, 2, ... in the rows' current order (the placeholder row stays blank).
    void renumber();
    // Sorts by a column (not column 0) and renumbers.
    void sortBy(int column, Qt::SortOrder order);
    // Number of rows that hold a record (0 while the placeholder row shows).
    int recordCount() const;
    // Trimmed texts of the current row (the first row when none is current); "" when absent.
    QString currentId() const;
    QString currentText(int column) const;
    QString text(int row, int column) const;
    // The row whose id is the given one; -1 when none.
    int rowOfId(const QString &id) const;

private:
    PlainGrid(QTableWidget *grid, int idColumn);
    void headerClicked(int column);

    QTableWidget *m_grid;
    int m_idColumn;
    int m_records = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace tavrin

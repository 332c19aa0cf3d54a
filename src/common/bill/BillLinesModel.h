#pragma once
// The product lines of a goods document: one row per line, each with the id of the product it
// holds (0 = none) and one text per column.
//
// Columns: column 0 is hidden and has no settings; columns 1..N are the pigridsetting columns of the
// document's settings table, each with its TCols. A column is found by its field name, case
// ignored (column(), GetColIndexByFieldName); a name that no column has gives column 0, so a write
// to an absent column lands in the hidden column and a read from it gives that column's text.
//
// Rows: model row r is the document's data row r + 1 ("row 1" of the documents is model row 0).
// Every cell is text; numbers are written through the precision patterns (BillLineRules).
//
// The model validates nothing: setData stores the text. The cell validation, the product fills and
// the discount are BillLineEntry's, which apply their LineChange here.
#include "common/bill/BillLineRules.h"
#include "server/uniType.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>

namespace tavrin {

class BillLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit BillLinesModel(QObject *parent = nullptr);

    // ---- Columns
    // Replaces the settings columns (1..N); the rows keep their texts by position.
    void setColumns(const QList<TCols> &cols);
    // The settings of columns 1..N (index c - 1).
    const QList<TCols> &settings() const { return m_cols; }
    // The TCols of a column; none for column 0 and outside the columns.
    std::optional<TCols> cols(int column) const;
    // The column of a field name, case ignored; 0 when none.
    int column(const QString &field) const;
    // The field name of a column (as stored); empty for column 0.
    QString field(int column) const;
    // Settings columns whose FReadOnly is 0 are read-only; column 0 is never edited.
    bool isReadOnlyColumn(int column) const;

    // ---- Rows
    // Empties every row (texts and product ids) and sets the number of data rows.
    void reset(int dataRows);
    // Appends one empty row; returns its index.
    int appendRow();
    // Removes a row.
    bool removeDataRow(int row);
    // Empties a row's texts and sets its product id to 0.
    void emptyRow(int row);
    // Moves the block of rows top..bottom one row up (the row above goes below it) or down (the row
    // below goes above it); false when the block is at the edge.
    bool moveBlockUp(int top, int bottom);
    bool moveBlockDown(int top, int bottom);
    // FROWID := 1, 2, 3 ... in row order (nothing when there is no FROWID column).
    void renumber();

    qint64 productId(int row) const;
    void setProductId(int row, qint64 id);
    QString text(int row, int column) const;
    void setText(int row, int column, const QString &text);
    QString cell(int row, const QString &field) const { return text(row, column(field)); }
    void setCell(int row, const QString &field, const QString &text) { setText(row, column(field), text); }

    // The row's settings columns by field name, as the rules read them.
    LineCells lineCells(int row) const;
    // Applies a rule's change to a row: the cells of the columns the grid has (a change to a field
    // the grid lacks is dropped), the product id, and the edited column's new text when the change
    // rewrites it. Nothing when the change was refused.
    void apply(int row, const LineChange &change, int editedColumn = -1);
    // The texts of a column's data rows.
    QStringList columnTexts(int column) const;
    // The highest row whose name and model text (规格) (trimmed, joined) are not empty; -1 when none.
    int lastNamedRow() const;

    // ---- QAbstractTableModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Row {
        qint64 productId = 0;
        QStringList cells;
    };
    Row emptyRowData() const;

    QList<TCols> m_cols;
    QHash<QString, int> m_byField;   // upper-cased field name -> column (first of a name wins)
    QList<Row> m_rows;
};

// ---- The grid-settings functions over the model -------------------------------------------------

// Builds the model's columns from the settings of TableName. RowCount >= 0 first empties the model
// and gives it RowCount - 1 data rows (RowCount counts the header row, as DefRowCount does); a
// negative RowCount keeps the rows. A failed read leaves the model without settings columns (no
// cell can be edited) and gives false; the grid tells the user.
bool LoadGridSetting(BillLinesModel *Model, const QString &TableName, int RowCount);
// The column whose field name equals FieldName, case ignored; 0 when none.
int GetColIndexByFieldName(const BillLinesModel *Model, const QString &FieldName);
// ffieldname of each column whose FIsSave is 0, in column order (TBillGrid's form: visual order).
QStringList GetSaveFieldList(const BillLinesModel *Model);
// The column the cursor goes to after a product was entered (MATERIALTOCOLUMN; FQTY when the
// named column is missing).
int GetMaterialToColumn(const BillLinesModel *Model);
// The total of a column as display text (Kind 1 quantity, 2 price, 3 amount pattern); "0.00" when
// a cell is not a number.
QString SumGridColumn(const BillLinesModel *Model, int Col, int Kind);

} // namespace tavrin

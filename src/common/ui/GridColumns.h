#pragma once
// Grid columns from pigridsetting on a QTableWidget, and the Excel export of a grid.
//
// Layout of such a grid: column 0 is a column of its own that these functions leave alone (the
// document grids keep it at width 0); columns 1..N are the settings columns, each carrying its
// TCols record on its header item (data role Qt::UserRole, see GridCols()). The record stays with
// the column when the user drags it elsewhere (sections may be movable): functions that talk
// about a column's position use the visual order, functions that return a column return the
// logical index that item(row, col) takes.
//
// Rows: RowCount arguments count the header row as one of the rows, so RowCount n gives
// n - 1 data rows (QTableWidget row 0 is the first data row). A grid whose dynamic property
// "floatingFooter" is true keeps its footer in its last row, which SumGridColumn leaves out.
#include "common/uniGridSetting.h"
#include "server/uniType.h"

#include <QStringList>
#include <optional>

class QTableView;
class QTableWidget;
class QWidget;

namespace tavrin {

// The TCols of a column (logical index); no value when the column has none.
std::optional<TCols> GridCols(const QTableWidget *Grid, int Col);

// Builds the columns of a grid from the settings of TableName. RowCount >= 0 also empties the
// grid and gives it RowCount - 1 data rows; a negative RowCount keeps the data rows and rebuilds
// only the header. A failed read shows the read-failure text (the grid then has no settings
// columns).
void LoadGridSetting(QTableWidget *Grid, const QString &TableName, int RowCount);

// Stores every settings column's current position and width (one batch) and reports the outcome
// in a box; sends and shows nothing when there is nothing to store.
void SaveGridSetting(QTableWidget *Grid);

// The save behind SaveGridSetting, for any grid: the states go out in one batch on the waiting road
// (owner, the grid, waits meanwhile) and the outcome is reported in a box; nothing is sent or shown
// when there is nothing to store.
void SaveGridColumnStates(QWidget *owner, const QList<GridColumnState> &states);
// The logical indexes of a grid's columns in the order the user sees them, column 0 left out.
QList<int> SettingsColumnsInOrder(const QTableView *Grid);

// The column whose TCols.ffieldname equals FieldName, case ignored; 0 when none.
int GetColIndexByFieldName(const QTableWidget *Grid, const QString &FieldName);

// ffieldname of each column whose FIsSave is 0, in the visual column order.
QStringList GetSaveFieldList(const QTableWidget *Grid);

// The column the cursor goes to after a product was entered (MATERIALTOCOLUMN; FQTY when the
// named column is missing).
int GetMaterialToColumn(const QTableWidget *Grid);

// The total of a column's data cells as display text (Kind 1 quantity, 2 price, 3 amount pattern);
// "0.00" when a cell is not a number.
QString SumGridColumn(const QTableWidget *Grid, int Col, int Kind);

// Exports the grid (header row and every shown column, column 0 included when shown) as one
// sheet of an .xlsx file. With an empty FILENAME a save dialog asks for the file (cancel: false,
// nothing written); ".xlsx" is appended when the name lacks it; an existing file is replaced only
// after the overwrite question is answered yes. In columns that show numbers (a number editor or
// right-aligned in their settings; without settings, right-aligned cells) a plain number goes out
// as a number shown the same way; every other cell as text (codes keep their leading zeros). True
// when a file was chosen; a write that fails is reported in an error box (and in *error).
bool SaveGridToExcel(QTableWidget *Grid, const TSAVEGRID &SaveGrid, QWidget *Owner = nullptr,
                     QString *error = nullptr);

} // namespace tavrin

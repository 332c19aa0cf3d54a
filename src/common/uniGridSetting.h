#pragma once
// Grid column settings without a widget: the rows of pigridsetting as TCols records, the batch that
// stores column order and widths, the column sum and the column a product entry moves to. The
// widget side (building a QTableWidget's columns, the Excel export) is common/ui/GridColumns.h.
#include "server/uniType.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin {

class DataSet;

// "select * from pigridsetting where ftablename='<table>' and fhide=0 order by findex asc "
// (the table name as an SQL literal).
QString BuildGridSettingSQL(const QString &TableName);

// One TCols per row, in the rows' order; every column of pigridsetting is read by name.
QList<TCols> ReadGridCols(const DataSet &rows);

// Runs the settings query of a table; no value when the call failed.
std::optional<QList<TCols>> LoadGridCols(const QString &TableName);

// A column as it stands in a grid: its settings, its position (1 = first settings column) and its
// current width in pixels.
struct GridColumnState {
    TCols cols;
    int position = 0;
    int width = 0;
};

// " update pigridsetting  set FIndex=<position>,FWidth=<width> where FItemID=<id>" for every column
// but "FROWID", in the order given.
QStringList BuildSaveGridSettingSQL(const QList<GridColumnState> &columns);

// The total of column texts as display text: Kind 1 qtyround, 2 priceround, 3 jineround; each
// text is trimmed, empty counts 0, commas are removed; a text that is not a number makes the
// result "0.00".
QString SumColumnTexts(const QStringList &cells, int Kind);

// The field name of the column a cursor moves to after a product was entered
// (MATERIALTOCOLUMN: "数量列" FQTY, "推导性数量1列" FTDQTY1, "计量单位列" FUNIT, else FQTY).
QString MaterialToColumnField();

} // namespace tavrin

Q_DECLARE_METATYPE(tavrin::TCols)

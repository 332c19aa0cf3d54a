#pragma once
// Statements of the grid-setting window (pigridsetting): the shown columns of a grid and the
// updates of one column. Item ids enter bare only as whole numbers checked by the caller; typed
// text only through SqlQuote.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::gridsql {

QString GridSettingsSQL(const QString &tableName);   // the shown columns, in column order
QString GridWidthSQL(const QString &itemId, const QString &width);
QString GridCaptionSQL(const QString &itemId, const QString &caption);
QString GridReadOnlySQL(const QString &itemId, bool readOnly);
QString GridAlignSQL(const QString &itemId, int align);
QString GridMustFillSQL(const QString &itemId, bool mustFill);

// One row of the grid-setting window as the user left it.
struct GridColumnEdit {
    QString itemId;            // written only when a whole number
    QString width;             // empty as 0; not a number as 0
    QString caption;           // an empty caption is not written
    bool readOnly = false;
    std::optional<int> align;  // -1, 0, 1; no value is not written
    bool mustFill = false;
};
// The save of the window: the widths, captions, read-only flags, alignments and must-fill flags of
// every row with a whole-number id, each kind in row order. Given the rows as the window read them,
// only the values that differ from the read row of the same id (every value of a row not read).
QStringList GridSaveStatements(const QList<GridColumnEdit> &rows, const QList<GridColumnEdit> &read = {});

} // namespace tavrin::gridsql

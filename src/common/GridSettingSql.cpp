/*
 * Builds the SQL text for the grid-setting table pigridsetting: one select of a grid's visible
 * columns in index order, and one update per column attribute. Item ids and widths go into the
 * text bare, while captions and table names go through SqlQuote. GridSaveStatements turns the
 * window's edited rows into a list of these updates. It compares each row with the read row of the
 * same id, so unchanged values produce no statement. The list is grouped by kind (widths,
 * captions, read-only flags, alignments, must-fill flags), and each group keeps row order.
 */
#include "common/GridSettingSql.h"

#include "common/SqlText.h"

namespace tavrin::gridsql {

QString GridSettingsSQL(const QString &tableName)
{
    // fsethide=0 keeps hidden columns out of the result, and findex gives the column order.
    return QStringLiteral("select * from pigridsetting where ftablename=") + SqlQuote(tableName)
        + QStringLiteral(" and fsethide=0 order by findex");
}

QString GridWidthSQL(const QString &itemId, const QString &width)
{
    // Both width and id are appended as given, so callers pass number text; GridSaveStatements
    // passes the SqlNumber result of the width.
    return QStringLiteral(" Update pigridsetting set fwidth=") + width + QStringLiteral(" where fitemid=") + itemId;
}

QString GridCaptionSQL(const QString &itemId, const QString &caption)
{
    return QStringLiteral(" Update pigridsetting set fshowname=") + SqlQuote(caption) + QStringLiteral(" where fitemid=")
        + itemId;
}

// The stored flags are the grid's own: FReadOnly '0' is read-only, '-1' editable; FNULL '-1' must be filled.
QString GridReadOnlySQL(const QString &itemId, bool readOnly)
{
    // Example: readOnly true for id 12 gives " Update pigridsetting set FReadOnly='0' where
    // fitemid=12".
    return QStringLiteral(" Update pigridsetting set FReadOnly='") + (readOnly ? QStringLiteral("0") : QStringLiteral("-1"))
        + QStringLiteral("' where fitemid=") + itemId;
}

QString GridAlignSQL(const QString &itemId, int align)
{
    return QStringLiteral(" Update pigridsetting set falign='") + QString::number(align) + QStringLiteral("' where fitemid=")
        + itemId;
}

QString GridMustFillSQL(const QString &itemId, bool mustFill)
{
    return QStringLiteral(" Update pigridsetting set FNULL='") + (mustFill ? QStringLiteral("-1") : QStringLiteral("0"))
        + QStringLiteral("' where fitemid=") + itemId;
}

QStringList GridSaveStatements(const QList<GridColumnEdit> &rows, const QList<GridColumnEdit> &read)
{
    QStringList list;
    // Ids go in bare: only rows whose id is a whole number are written.
    QList<GridColumnEdit> kept;
    // ParseInteger with EmptyText::IsError drops rows whose id is empty or not a whole number,
    // such as "12a", before any statement is built.
    for (const GridColumnEdit &r : rows)
        if (ParseInteger(r.itemId, EmptyText::IsError))
            kept << r;
    // Finds the first read row with the same id by a linear search. Null means the row was not
    // read, and then every value of that row is written.
    auto readRow = [&read](const GridColumnEdit &r) -> const GridColumnEdit * {
        for (const GridColumnEdit &was : read)
            if (was.itemId == r.itemId)
                return &was;
        return nullptr;
    };
    // Empty and non-number widths both become "0", so a read "" and an edited "0" compare equal
    // and write nothing.
    auto width = [](const GridColumnEdit &r) {
        return SqlNumber(r.width.isEmpty() ? QStringLiteral("0") : r.width).value_or(QStringLiteral("0"));
    };
    for (const GridColumnEdit &r : kept)
        if (const GridColumnEdit *was = readRow(r); !was || width(*was) != width(r))
            list << GridWidthSQL(r.itemId, width(r));
    for (const GridColumnEdit &r : kept)
        if (const GridColumnEdit *was = readRow(r); !r.caption.isEmpty() && (!was || was->caption != r.caption))
            list << GridCaptionSQL(r.itemId, r.caption);
    for (const GridColumnEdit &r : kept)
        if (const GridColumnEdit *was = readRow(r); !was || was->readOnly != r.readOnly)
            list << GridReadOnlySQL(r.itemId, r.readOnly);
    // An alignment with no value is skipped. A value is written when it differs from the read
    // row's optional, including when the read row had none.
    for (const GridColumnEdit &r : kept)
        if (const GridColumnEdit *was = readRow(r); r.align && (!was || was->align != r.align))
            list << GridAlignSQL(r.itemId, *r.align);
    for (const GridColumnEdit &r : kept)
        if (const GridColumnEdit *was = readRow(r); !was || was->mustFill != r.mustFill)
            list << GridMustFillSQL(r.itemId, r.mustFill);
    return list;
}

} // namespace tavrin::gridsql

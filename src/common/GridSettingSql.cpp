#include "common/GridSettingSql.h"

#include "common/SqlText.h"

namespace tavrin::gridsql {

QString GridSettingsSQL(const QString &tableName)
{
    return QStringLiteral("select * from pigridsetting where ftablename=") + SqlQuote(tableName)
        + QStringLiteral(" and fsethide=0 order by findex");
}

QString GridWidthSQL(const QString &itemId, const QString &width)
{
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

} // namespace tavrin::gridsql

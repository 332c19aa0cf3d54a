#pragma once
// Statements of the grid-setting window (pigridsetting): the shown columns of a grid and the
// updates of one column. Item ids enter bare only as whole numbers checked by the caller; typed
// text only through SqlQuote.
#include <QString>

namespace tavrin::gridsql {

QString GridSettingsSQL(const QString &tableName);   // the shown columns, in column order
QString GridWidthSQL(const QString &itemId, const QString &width);
QString GridCaptionSQL(const QString &itemId, const QString &caption);
QString GridReadOnlySQL(const QString &itemId, bool readOnly);
QString GridAlignSQL(const QString &itemId, int align);
QString GridMustFillSQL(const QString &itemId, bool mustFill);

} // namespace tavrin::gridsql

#pragma once
// Statements of the product dialog, the product picker and the units of measure. Ids enter bare
// after a strict parse by the caller; typed text only through SqlQuote.
#include <QString>

namespace tavrin::masterdatasql {

// The photo: its download query and the statement that clears it.
QString ProductPhotoSQL(qint64 modelId);
QString ProductPhotoClearSQL(qint64 modelId);
// The unit names the product dialog offers: "select * from cqUnit order by FItemID".
QString ProductUnitListSQL();
// The product picker's tree: the visible classes whose FHide is exactly 0.
QString ProductPickerTreeSQL();

// ---- Units of measure (cqunit) ----
QString UnitListSQL();                          // "select FName from cqunit"
QString UnitCountSQL(const QString &name);      // rows of that name
QString UnitInsertSQL(const QString &name);
QString UnitDeleteSQL(const QString &name);

} // namespace tavrin::masterdatasql

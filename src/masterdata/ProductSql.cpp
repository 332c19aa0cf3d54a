/*
 * Builds the SQL text of the product photo, the unit list, the picker tree and the units of
 * measure. Ids go in as numbers through QString::number, and unit names go in only through
 * SqlQuote.
 */
#include "masterdata/ProductSql.h"
#include "common/SqlText.h"

namespace tavrin::masterdatasql {

QString ProductPhotoSQL(qint64 modelId)
{
    return QStringLiteral("select FMODELID,FCPPHOTO from cqproduct where FModelID=") + QString::number(modelId);
}

QString ProductPhotoClearSQL(qint64 modelId)
{
    return QStringLiteral("update cqproduct set FCPPHOTO=NULL where FModelID=") + QString::number(modelId);
}

QString ProductUnitListSQL() { return QStringLiteral("select * from cqUnit order by FItemID"); }

// FHide must equal 0 exactly, so a class whose FHide is NULL is left out here, unlike the
// IfNull(FHide,0)=0 tests elsewhere.
QString ProductPickerTreeSQL() { return QStringLiteral(" select * from cqproductclass where FHide=0 order by FIndex "); }

QString UnitListSQL() { return QStringLiteral("select FName from cqunit"); }

QString UnitCountSQL(const QString &name)
{
    // This selects the FItemID of every unit with exactly that name; the caller judges from the
    // rows returned, so an empty answer means the name is free.
    return QStringLiteral("select FItemID from cqunit where FName=") + SqlQuote(name);
}

QString UnitInsertSQL(const QString &name) { return QStringLiteral("insert into cqunit(FName)values(") + SqlQuote(name) + QLatin1Char(')'); }

QString UnitDeleteSQL(const QString &name) { return QStringLiteral("delete from cqunit where FName=") + SqlQuote(name); }

} // namespace tavrin::masterdatasql

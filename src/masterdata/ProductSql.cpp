#include "masterdata/ProductSql.h"
#include "common/SqlText.h"

namespace tavrin::masterdata {

namespace {
QString others(qint64 modelId)
{
    return QStringLiteral("select FModelID from cqproduct where FModelID<>") + QString::number(modelId);
}
} // namespace

QString ProductLoadSQL(qint64 modelId)
{
    return QStringLiteral("select * from cqproduct where FModelID=") + QString::number(modelId);
}

QString ProductNameSpecCountSQL(qint64 modelId, const QString &name, const QString &spec)
{
    return others(modelId) + QStringLiteral(" and (IfNull(FCPName,\"\")||\"-\"||IfNull(FCPXHGG,\"\"))=") +
           SqlQuote(name + QLatin1Char('-') + spec);
}

QString ProductBarcodeCountSQL(qint64 modelId, const QString &barcode)
{
    return others(modelId) + QStringLiteral(" and IfNull(FCPTiaoma,\"\")=") + SqlQuote(barcode);
}

QString ProductCodeCountSQL(qint64 modelId, const QString &code)
{
    return others(modelId) + QStringLiteral(" and IfNull(FCPBianma,\"\")=") + SqlQuote(code);
}

QString ProductPhotoSQL(qint64 modelId)
{
    return QStringLiteral("select FMODELID,FCPPHOTO from cqproduct where FModelID=") + QString::number(modelId);
}

QString ProductPhotoClearSQL(qint64 modelId)
{
    return QStringLiteral("update cqproduct set FCPPHOTO=NULL where FModelID=") + QString::number(modelId);
}

QString ProductUnitListSQL() { return QStringLiteral("select * from cqUnit order by FItemID"); }

QString ProductPickerTreeSQL() { return QStringLiteral(" select * from cqproductclass where FHide=0 order by FIndex "); }

QString UnitListSQL() { return QStringLiteral("select FName from cqunit"); }

QString UnitCountSQL(const QString &name)
{
    return QStringLiteral("select FItemID from cqunit where FName=") + SqlQuote(name);
}

QString UnitInsertSQL(const QString &name) { return QStringLiteral("insert into cqunit(FName)values(") + SqlQuote(name) + QLatin1Char(')'); }

QString UnitDeleteSQL(const QString &name) { return QStringLiteral("delete from cqunit where FName=") + SqlQuote(name); }

} // namespace tavrin::masterdata

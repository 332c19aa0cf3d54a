/*
 * Builds the SQL text of the print chooser as plain strings; nothing runs here. The statements
 * cover the template table and the printed mark of a delivery note. Ids and kinds are formatted
 * with QString::number, while names and descriptions go through SqlQuote.
 */
#include "common/PrintTemplateSql.h"
#include "common/SqlText.h"

namespace tavrin::printsql {

QString TemplatesSQL(int kind)
{
    // Kind 0 gives " where 1=1 ", so the order clause always follows a where clause; kind 3 gives
    // "... where FGongneng=3 order by FGongneng,FIndex,FItemID ASC".
    return QStringLiteral("select FItemID,FGongneng,FName,FDescription from cq_doc_template ")
        + (kind == 0 ? QStringLiteral(" where 1=1 ") : QStringLiteral(" where FGongneng=") + QString::number(kind))
        + QStringLiteral(" order by FGongneng,FIndex,FItemID ASC");
}

QString TemplateWhere(qint64 itemId) { return QStringLiteral(" where FItemID=") + QString::number(itemId); }

QString TemplateDeleteSQL(qint64 itemId)
{
    return QStringLiteral("delete from cq_doc_template where FItemID=") + QString::number(itemId);
}

QString TemplateDescriptionSQL(qint64 itemId)
{
    return QStringLiteral("select FDescription from cq_doc_template") + TemplateWhere(itemId);
}

QString TemplateNameUsedSQL(const QString &name, qint64 itemId)
{
    QString sql = QStringLiteral("select FName from cq_doc_template where FName=") + SqlQuote(name);
    // itemId 0 stands for a new template, so every row with the name clashes; otherwise the
    // template being edited is left out, and keeping its own name is no clash.
    if (itemId != 0)
        sql += QStringLiteral(" and FItemID<>") + QString::number(itemId);
    return sql;
}

QString KindWhere(qint64 kind) { return QStringLiteral(" where FGONGNENG=") + QString::number(kind); }

QString TemplateInsertSQL(qint64 itemId, const QString &name, qint64 kind, const QString &description,
                          qint64 index)
{
    // The new row's FDefault is always the text '0'; the statement starts with a blank and has a
    // carriage return after "values(".
    return QStringLiteral(" Insert into cq_doc_template(FItemID,FName,FGongneng,FDescription,FIndex,FDefault)values(\r")
           + QString::number(itemId) + QLatin1Char(',') + SqlQuote(name) + QLatin1Char(',') + QString::number(kind)
           + QLatin1Char(',') + SqlQuote(description) + QLatin1Char(',') + QString::number(index) + QStringLiteral(",'0')");
}

QString TemplateUpdateSQL(qint64 itemId, const QString &name, const QString &description)
{
    return QStringLiteral("Update cq_doc_template set FName=") + SqlQuote(name) + QStringLiteral(" ,FDescription=")
           + SqlQuote(description) + QStringLiteral(" where FItemID=") + QString::number(itemId);
}

QString PrintedFlagSQL(qint64 interId)
{
    return QStringLiteral("select FSHFLAG from cqstockbill where FInterID=") + QString::number(interId);
}

QString MarkPrintedSQL(qint64 interId)
{
    // The condition limits the update to rows not yet marked: null, blank after trimming, or 未打印.
    // A row holding 已打印 or any other text is left as it stands.
    return QStringLiteral(" update cqstockbill set FSHFLAG='已打印' where FInterID=") + QString::number(interId)
           + QStringLiteral(" and (FSHFLAG is null or trim(FSHFLAG)='' or trim(FSHFLAG)='未打印')");
}

} // namespace tavrin::printsql

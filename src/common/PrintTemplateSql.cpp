#include "common/PrintTemplateSql.h"

namespace tavrin::printsql {

QString TemplatesSQL(int kind)
{
    return QStringLiteral("select FItemID,FGongneng,FName,FDescription from cq_doc_template ")
        + (kind == 0 ? QStringLiteral(" where 1=1 ") : QStringLiteral(" where FGongneng=") + QString::number(kind))
        + QStringLiteral(" order by FGongneng,FIndex,FItemID ASC");
}

QString TemplateWhere(qint64 itemId) { return QStringLiteral(" where FItemID=") + QString::number(itemId); }

QString TemplateDeleteSQL(qint64 itemId)
{
    return QStringLiteral("delete from cq_doc_template where FItemID=") + QString::number(itemId);
}

QString PrintedFlagSQL(qint64 interId)
{
    return QStringLiteral("select FSHFLAG from cqstockbill where FInterID=") + QString::number(interId);
}

QString MarkPrintedSQL(qint64 interId)
{
    return QStringLiteral(" update cqstockbill set FSHFLAG='已打印' where FInterID=") + QString::number(interId);
}

} // namespace tavrin::printsql

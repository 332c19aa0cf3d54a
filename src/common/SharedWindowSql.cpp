/*
 * Builds the SQL texts of the shared windows as plain strings and runs no query itself. The pieces
 * a caller passes in are handled differently: the user filter is appended exactly as given, while
 * the class name is quoted with SqlQuote.
 */
#include "common/SharedWindowSql.h"

#include "common/SqlText.h"

namespace tavrin::sharedsql {

namespace {
bool isClassTable(const QString &table)
{
    // The check ignores case and surrounding spaces, so " PicusLinkClass " passes. The table is
    // still inserted into the statement as the caller wrote it.
    const QString t = table.trimmed().toLower();
    return t == QLatin1String("cqproductclass") || t == QLatin1String("picuslinkclass")
           || t == QLatin1String("piperlinkclass");
}
} // namespace

QString WxUsersSQL(const QString &filter)
{
    return QStringLiteral("select FItemID,FName,FOpenID from wx_user_list where IfNull(FValid,1)=1 ") + filter
           + QStringLiteral(" order by FItemID");
}

QString ClassNameCountSQL(const QString &table, const QString &name, std::optional<qint64> classId)
{
    // An empty text here means there is no statement to run. It is the result for any other table
    // and for a missing class id.
    if (!isClassTable(table) || !classId)
        return QString();
    return QStringLiteral(" select FName from ") + table + QStringLiteral(" where FName=") + SqlQuote(name)
           + QStringLiteral(" and FClassID<>") + QString::number(*classId);
}

QString ModuleTreeSQL()
{
    return QStringLiteral(" select * from cq_Module where IfNull(FHide,0)=0 order by FParentID,FIndex");
}

} // namespace tavrin::sharedsql

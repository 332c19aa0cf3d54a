/*
 * Builds the SQL text of the operation-log viewer as plain strings, with no database access.
 * Search, delete, retention update and user-name queries each return a statement for the caller to
 * run. Values are quoted through SqlQuote or reduced to validated integers.
 */
#include "shell/OperationLogSql.h"

#include "common/SqlText.h"
#include "common/uniPublic.h"

namespace tavrin::oplogsql {

QString OperationLogSearchSQL(const QDate &from, const QDate &to, const QString &wordGroups, const QString &limitText)
{
    // The upper bound is the day after `to` with <=, so rows of the whole last day match; word
    // groups and limit text are appended unchanged.
    return QStringLiteral(" select * from piOperation  where FDateTime>=") + SqlQuote(FormatShortDate(from))
           + QStringLiteral(" and FDateTime<=") + SqlQuote(FormatShortDate(to.addDays(1))) + wordGroups
           + QStringLiteral(" order by FItemID desc ") + limitText;
}

QString OperationLogDeleteSQL(const QStringList &ids)
{
    QString list;
    for (const QString &id : ids)
        if (const auto n = ParseInteger(id, EmptyText::IsError))
            list += QString::number(*n) + QLatin1Char(',');
    if (list.isEmpty())
        return QString();
    return QStringLiteral("delete from piOperation where FItemID in(") + list + QStringLiteral("0)");
}

QString OperationLogRetentionSQL(const QString &days)
{
    QString value = days.trimmed();
    // Blank or non-integer input stores "30".
    if (value.isEmpty() || !IsInt(value))
        value = QStringLiteral("30");
    return QStringLiteral("update pisysparameter set fparameter=") + SqlQuote(value) + QStringLiteral(" where fname=")
           + SqlQuote(QStringLiteral("操作日志保留天数"));
}

QString OperationLogUserNamesSQL() { return QStringLiteral("select distinct(fusername) from cq_user "); }

} // namespace tavrin::oplogsql

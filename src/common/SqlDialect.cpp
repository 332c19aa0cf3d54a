
/*
 * Turns the session's dialect number into the SQL pieces that builders splice in. Dialect 1 gets
 * the SQLite forms and dialect 2 the SQL Server forms of the few pieces that have one. Every other
 * number gets empty text, which callers must test before sending.
 */
#include "server/uniType.h"

#include "common/SqlDialect.h"
namespace tavrin {

SqlDialect SqlDialect::session() { return SqlDialect(gSqlDialect); }

QString SqlDialect::ifNullName() const
{
    if (writesAll())
        return QStringLiteral("IfNull");
    if (isSqlServer())
        return QStringLiteral("IsNull");
    return QString();
}

QString SqlDialect::ifNull(const QString &expr, const QString &fallback) const
{
    if (!hasForms())
        return QString();
    return ifNullName() + QLatin1Char('(') + expr + QLatin1Char(',') + fallback + QLatin1Char(')');
}

QString SqlDialect::selectFirst(const QString &columns, const QString &rest) const
{
    // SQLite puts the row limit after the whole statement, while SQL Server puts top 1 before the
    // columns, so rest must hold everything that follows the column list.
    if (writesAll())
        return QStringLiteral("select ") + columns + QLatin1Char(' ') + rest + QStringLiteral(" limit 1");
    if (isSqlServer())
        return QStringLiteral("select top 1 ") + columns + QLatin1Char(' ') + rest;
    return QString();
}

QString SqlDialect::currentDateQuery() const { return writesAll() ? QStringLiteral("select date()") : QString(); }

QString SqlDialect::currentDateTimeQuery() const
{
    return writesAll() ? QStringLiteral("select datetime()") : QString();
}

// The number is put into the message as it stands, so an unknown dialect such as 3 reads back in
// the refusal.
QString SqlDialect::unsupportedText() const { return QStringLiteral("不支持的数据库类型：%1").arg(m_number); }

} // namespace tavrin

/*
 * Builds the SQL statements and cache-filter texts for the product look-ups and the combo lists
 * over cqproduct and cqUnit. Each typed value enters through SqlQuote, while fixed clauses are
 * joined as written.
 */
#include "common/bill/BillLineSql.h"
#include "common/SqlText.h"

namespace tavrin::billsql {

QString CodeSQL(const QString &code)
{
    return QStringLiteral("select FModelID from cqproduct where FCPBianma=") + SqlQuote(code);
}

QString CodeFilter(const QString &code) { return QStringLiteral("FCPBianma=") + SqlQuote(code); }

QString NameSpecSQL(const QString &name, const QString &spec)
{
    return QStringLiteral("select FModelID from cqproduct where IfNull(FCPName,\"\")=") + SqlQuote(name) +
           QStringLiteral(" and IfNull(FCPXHGG,\"\")=") + SqlQuote(spec);
}

QString NameSpecFilter(const QString &name, const QString &spec)
{
    // The filter compares the stored columns directly, without the IfNull wrapping that
    // NameSpecSQL applies.
    return QStringLiteral("FCPName=") + SqlQuote(name) + QStringLiteral(" and FCPXHGG=") + SqlQuote(spec);
}

QString BarcodeSQL(const QString &column, const QString &barcode)
{
    // column is appended unquoted, so it must be a column name chosen by the caller and never
    // typed text.
    return QStringLiteral("select FModelID from cqproduct where ") + column + QLatin1Char('=') + SqlQuote(barcode);
}

QString NameListSQL()
{
    return QStringLiteral("select distinct(FCPName) from cqproduct where IfNull(FHide,0)=0 order by FCPName");
}

QString SpecListSQL(const QString &name)
{
    // An empty name lists every visible model text; otherwise the name is wrapped in % for a
    // contains match, e.g. "bolt" becomes '%bolt%'.
    if (name.isEmpty())
        return QStringLiteral("select distinct(FCPXHGG) from cqproduct where IfNull(FHide,0)=0 order by FCPXHGG");
    return QStringLiteral(" select distinct(FCPXHGG) from cqproduct \r where IfNull(FHide,0)=0  and FCPName like ") +
           SqlQuote(QLatin1Char('%') + name + QLatin1Char('%')) + QStringLiteral(" order by FCPXHGG");
}

QString UnitListSQL()
{
    return QStringLiteral("select * from cqUnit order by FItemID");
}

} // namespace tavrin::billsql

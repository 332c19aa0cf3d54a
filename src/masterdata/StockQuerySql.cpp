/*
 * Builds the stock query's SQL from the filter, joining the visible-rows test, the zero-stock
 * filter, the name and spec matches, the free-word conditions and the class prefix, followed by
 * the sort order and the row limit.
 */
#include "masterdata/StockQuerySql.h"
#include "common/ListQuery.h"
#include "common/SqlText.h"

namespace tavrin::masterdatasql {

QStringList StockQueryWordColumns()
{
    // The free words are matched against these columns, in this order.
    return {QStringLiteral("FCPNumber"),      QStringLiteral("FCPTiaoma"),      QStringLiteral("FCPBianma"),
            QStringLiteral("FCPName"),        QStringLiteral("FCPXHGG"),        QStringLiteral("FLinkProperty1"),
            QStringLiteral("FLinkProperty2"), QStringLiteral("FLinkProperty3"), QStringLiteral("FLinkProperty4"),
            QStringLiteral("FLinkProperty5")};
}

QString StockQuerySQL(const StockQueryFilter &f)
{
    const QString zero = f.hideZeroStock ? QStringLiteral(" and IfNull(FStockQty,0)<>0 ") : QStringLiteral(" ");
    const QString name = f.name.trimmed();
    // The spec is always matched by part, so an empty spec becomes like '%%' and, through IfNull,
    // matches every row, even one whose spec is NULL.
    const QString spec = QStringLiteral(" and IfNull(fcpxhgg,\"\") like ") +
                         SqlQuote(QLatin1Char('%') + f.spec.trimmed() + QLatin1Char('%'));
    const QString nameAndSpec =
        (f.fuzzyName ? QStringLiteral(" and IfNull(fcpname,\"\") like ") + SqlQuote(QLatin1Char('%') + name + QLatin1Char('%'))
                     : QStringLiteral(" and IfNull(fcpname,\"\")=") + SqlQuote(name)) +
        spec;
    const QString words = WordConditions(f.words.trimmed(), StockQueryWordColumns());
    const QString number = f.classNumber.trimmed();
    // The class is a number prefix: "01" matches "01", "0102" and so on; an empty number adds no
    // condition.
    const QString cls =
        number.isEmpty() ? QString() : QStringLiteral(" and FCPNumber like ") + SqlQuote(number + QLatin1Char('%')) + QLatin1Char(' ');
    return QStringLiteral(" select * from cqproduct  where IfNull(FHide,0)=0") + zero + nameAndSpec + words + cls +
           QStringLiteral(" order by FCPNAME,FCPXHGG,FMODELID,FINDEX ") + RowLimitText(f.rowLimit);
}

QString StockSpecListSQL()
{
    return QStringLiteral("select distinct(FCPXHGG) from cqproduct where IfNull(FHide,0)=0 order by FCPXHGG");
}

} // namespace tavrin::masterdatasql

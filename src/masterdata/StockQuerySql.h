#pragma once
// Statements of the stock query: the products with their stock figures under the query's filters,
// and the lists its name and spec boxes offer. Typed text enters only through SqlQuote; the row
// limit only as a parsed whole number.
#include <QString>
#include <QStringList>

namespace tavrin::masterdatasql {

// The filters of one stock query, as the window's boxes hold them (texts are trimmed here).
struct StockQueryFilter {
    bool hideZeroStock = true;   // "存货数量为零不显示": rows whose stock is 0 (or none) are left out
    bool fuzzyName = true;       // "模糊": the name matches by part; off: the whole name
    QString name;
    QString spec;                // always matched by part
    QString words;               // free words, split at blanks
    QString classNumber;         // the class whose products alone are listed; empty: every class
    QString rowLimit;            // "100" ... "5000" or "全部"
};

// The columns the free words are searched in, first column first.
QStringList StockQueryWordColumns();
// " select * from cqproduct  where IfNull(FHide,0)=0" + zero stock + name and spec + words + class
// + " order by FCPNAME,FCPXHGG,FMODELID,FINDEX " + " limit 0,<n>" (none for "全部").
QString StockQuerySQL(const StockQueryFilter &filter);
// The distinct model texts (规格) of the visible products, for the model box's list.
QString StockSpecListSQL();

} // namespace tavrin::masterdatasql

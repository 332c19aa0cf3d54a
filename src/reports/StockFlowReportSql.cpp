/*
 * Builds the statements of the receipts-and-issues report. One batch refills R_SHOUFACUN_TOTAL
 * with each filtered product's opening, delivered, purchased and balance quantities. Another
 * refills R_SHOUFACUN_DETAIL with one product's opening row and lines. The rest are the reads of
 * their views. Only lines of kind 103 (subtracted) and 112 (added) with status '已审核' count.
 */
#include "reports/StockFlowReportSql.h"

#include "common/SqlText.h"

#include <QStringList>

namespace tavrin::stockflowsql {

namespace {

// Empty text gives "%%", which matches any non-null value; with the IfNull below, an empty filter
// matches every product.
QString likeContaining(const QString &text) { return SqlQuote(QLatin1Char('%') + text + QLatin1Char('%')); }

} // namespace

QString StockProductFilter(const QString &name, const QString &spec)
{
    return QStringLiteral(" IfNull(FCPName,'') like %1 and IfNull(FCPXHGG,'') like %2").arg(likeContaining(name), likeContaining(spec));
}

QString StockTotalBatch(const QString &name, const QString &spec, const QString &from, const QString &to)
{
    const QString start = SqlQuote(from);
    // Deliveries before the start count as negative and purchases as positive. Lines after the end
    // date match neither condition and are left out.
    const QString range = QStringLiteral("FDate between %1 and %2").arg(start, SqlQuote(to));
    // One pass over the audited lines up to the end date, summed per product: the signed quantity
    // before the start, the delivered and the purchased quantity in the range.
    const QString moves =
        QStringLiteral("select FModelID,"
                       "sum(case when FDate<%1 then (case FTYPE when 103 then FQTY*-1 when 112 then FQTY end) else 0 end) as FBEFORE,"
                       "sum(case when FTYPE=103 and %2 then FQTY else 0 end) as FOUT,"
                       "sum(case when FTYPE=112 and %2 then FQTY else 0 end) as FIN"
                       " from V_STOCKBILL where FTYPE in(103,112) and FBillStatus='已审核' and (FDate<%1 or %2)"
                       " group by FModelID")
            .arg(start, range);
    // The left join gives a product with no counted line a row of zeros. For example, initial
    // stock 10 and earlier lines summing to -3 give an opening of 7; 4 delivered and 6 purchased
    // then give a balance of 9.
    return QStringList{
        QStringLiteral(" delete from R_SHOUFACUN_TOTAL;"),
        QStringLiteral(" insert into R_SHOUFACUN_TOTAL(FMODELID,FQTY_QICHU,FQTY_FAHUO,FQTY_JINHUO) select p.FModelID,"
                       "IfNull(p.FINIStockQty,0)+IfNull(m.FBEFORE,0),IfNull(m.FOUT,0),IfNull(m.FIN,0) from cqproduct p"
                       " left join (%1) m on m.FModelID=p.FModelID where %2;")
            .arg(moves, StockProductFilter(name, spec)),
        QStringLiteral(" update R_SHOUFACUN_TOTAL set FQTY_BALANCE=IfNull(FQTY_QICHU,0)-IfNull(FQTY_FAHUO,0)+IfNull(FQTY_JINHUO,0) ;"),
    }
        .join(QStringLiteral("\r\n"));
}

QString StockTotalRead() { return QStringLiteral(" select * from V_RPT_SHOUFACUN_TOTAL order by FCPNumber "); }

QString StockDetailBatch(const QString &modelId, const QString &opening, const QString &from, const QString &to)
{
    // A missing or non-numeric id or opening yields an empty batch.
    const auto id = ParseInteger(modelId, EmptyText::IsError);
    const auto open = SqlNumber(opening, EmptyText::IsError);
    if (!id || !open)
        return {};
    // The product's lines are found through the line index by product; the unary "+" keeps the
    // planner from walking every document of the kind and range first (without statistics it
    // takes that path, a thousand times slower for a product on many documents).
    const QString where = QStringLiteral(" FBillStatus='已审核' and FModelID=%1 and +FDATE between %2 and %3;")
                              .arg(QString::number(*id), SqlQuote(from), SqlQuote(to));
    // Shared head of both line inserts; each insert appends its own document name, quantity
    // columns and where.
    const QString lines = QStringLiteral(" insert into R_SHOUFACUN_DETAIL(FTYPE,FCSID,FDATE,FBILLID,FBILLNO,FBILLNAME,FMEMO,"
                                         "FModelID,FQTY_FAHUO,FQTY_JINHUO,FGUNDONGTMPQTY,FINDEX,FENTRYID) select FTYPE,FCSID,"
                                         "FDATE,FInterID,FBILLNO,");
    // The opening row has FINDEX 0 and the lines have 1, so the read lists the opening first. A
    // delivery line's running column holds its negated quantity, a purchase line's its quantity.
    return QStringList{
        QStringLiteral(" delete from R_SHOUFACUN_DETAIL;"),
        QStringLiteral(" insert into R_SHOUFACUN_DETAIL(FBILLID,FTYPE,FDATE,FBILLNO,FBILLNAME,FGUNDONGTMPQTY,FQTY_BALANCE,FINDEX)"
                       "VALUES('0','0','','','上期结存','%1','%1','0');")
            .arg(*open),
        lines + QStringLiteral("'发货单',FMEMO,FModelID,FQTY,0,FQTY*-1,1,FEntryID  from V_STOCKBILL  where +FTYPE=103 and ") + where,
        lines + QStringLiteral("'进货单',FMEMO,FModelID,0,FQTY,FQTY,1,FEntryID  from V_STOCKBILL  where +FTYPE=112 and ") + where,
    }
        .join(QStringLiteral("\r\n"));
}

QString StockDetailRead()
{
    // The opening row comes first, then lines by date, document and line.
    return QStringLiteral(" select * from V_RPT_SHOUFACUN_DETAIL order by FINDEX,FDATE,FBILLID,FENTRYID ");
}

QString StockProductNames()
{
    // Hidden products are left out; each name, and each spec below, appears once, sorted.
    return QStringLiteral("select distinct(FCPNAME) from cqproduct where IfNull(FHide,0)=0 order by FCPNAME");
}

QString StockProductSpecs()
{
    return QStringLiteral("select distinct(FCPXHGG) from cqproduct where IfNull(FHide,0)=0 order by FCPXHGG");
}

} // namespace tavrin::stockflowsql

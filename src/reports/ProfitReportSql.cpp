/*
 * Builds the profit SQL. One batch refills R_CALCLIRUN_TOTAL with per-product sums of kinds 103
 * and 112. Further reads return the V_STOCKBILL lines behind those sums. Another batch overwrites
 * delivery-line cost prices from product data. Every builder checks both dates with profitDate and
 * returns empty text when either fails. `status` is inserted verbatim after " and ", so it must be
 * a complete condition.
 */
#include "reports/ProfitReportSql.h"

#include "common/BillKinds.h"
#include "common/SqlText.h"
#include "common/uniOperationLog.h"

#include <QDate>
#include <QStringList>

namespace tavrin::profitsql {

namespace {

const QString kProfitTable = QStringLiteral("R_CALCLIRUN_TOTAL");

// The date as it goes into SQL, or empty when it is not a real yyyy-MM-dd date.
QString profitDate(const QString &text)
{
    const QString t = text.trimmed();
    const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    // Only text that formats back to itself passes; an impossible date such as 2026-02-30 fails
    // isValid.
    return d.isValid() && d.toString(QStringLiteral("yyyy-MM-dd")) == t ? t : QString();
}

// " and fdate between 'from' and 'to'", or empty when a date is not strict.
QString profitRange(const QString &from, const QString &to)
{
    const QString f = profitDate(from), t = profitDate(to);
    if (f.isEmpty() || t.isEmpty())
        return {};
    return QStringLiteral(" and fdate between ") + SqlQuote(f) + QStringLiteral(" and ") + SqlQuote(t);
}

QString profitBatch(const QStringList &statements) { return statements.join(QStringLiteral("\r\n")); }

} // namespace

// Products by name, then by model text (one name may stand for several models), then by id.
QString ProfitTotalRead() { return QStringLiteral(" select * from V_RPT_CALCLIRUN_TOTAL order by FCSNAME,FCPXHGG,FModelID "); }

QString ProfitTotalBatch(const QString &status, const QString &from, const QString &to)
{
    const QString range = profitRange(from, to);
    if (range.isEmpty())
        return {};
    // One grouped pass over the lines of the range: a sum per side, 0.00 when the side has none
    // (a side's sum skips lines without an amount, as a sum over that side alone would).
    auto side = [](int kind, const QString &value) {
        return QStringLiteral("IfNull(sum(case when FTYPE=%1 then %2 end),0.00)").arg(kind).arg(value);
    };
    // Kind 103 fills the FAHUO columns and kind 112 fills the JINHUO columns; lines with a null
    // FMODELID are left out. The balances are sales minus purchases, and rows where both amounts
    // are zero are then deleted. For example, a model with 103 lines of 10 and 20 and no 112 line
    // gets 30 and 0.00, a balance of 30, and is kept.
    return profitBatch({
        QStringLiteral(" delete from ") + kProfitTable + QStringLiteral(";"),
        QStringLiteral(" insert into ") + kProfitTable
            + QStringLiteral("(FMODELID,FAMOUNT_FAHUO,FQTY_FAHUO,FAMOUNT_JINHUO,FQTY_JINHUO) select FMODELID,")
            + side(103, QStringLiteral("FAMOUNT-FZHEKOUAMOUNT")) + QLatin1Char(',') + side(103, QStringLiteral("FQTY"))
            + QLatin1Char(',') + side(112, QStringLiteral("FAMOUNT-FZHEKOUAMOUNT")) + QLatin1Char(',')
            + side(112, QStringLiteral("FQTY")) + QStringLiteral(" from V_STOCKBILL where FTYPE in(103,112) and ")
            + status + range + QStringLiteral(" and FMODELID is not null group by FMODELID;"),
        QStringLiteral(" update ") + kProfitTable
            + QStringLiteral(" set FAMOUNT_BALANCE=IfNull(FAMOUNT_FAHUO,0.00)-IfNull(FAMOUNT_JINHUO,0.00),"
                             "FQTY_BALANCE=IfNull(FQTY_FAHUO,0.00)-IfNull(FQTY_JINHUO,0.00) ;"),
        QStringLiteral(" delete from ") + kProfitTable
            + QStringLiteral(" where IfNull(FAMOUNT_FAHUO,0.00)=0.00 and IfNull(FAMOUNT_JINHUO,0.00)=0.00 ;"),
    });
}

QString ProfitCompareLines(int kind, const QString &modelId, const QString &status, const QString &from,
                           const QString &to)
{
    const QString id = SqlId(modelId).value_or(QString()), range = profitRange(from, to);
    // An empty read also comes back for a kind for which MovesStock is false.
    if (id.isEmpty() || range.isEmpty() || !MovesStock(kind))
        return {};
    return QStringLiteral(" select * from V_STOCKBILL where FModelID=") + id + QStringLiteral(" and FTYPE=")
           + QString::number(kind) + QLatin1Char(' ') + range + QStringLiteral(" and ") + status
           + QStringLiteral(" order by FInterID,FEntryID ");
}

QString ProfitCostLines(const QString &status, const QString &from, const QString &to)
{
    const QString range = profitRange(from, to);
    if (range.isEmpty())
        return {};
    // Unlike the other reads, this one has no product or customer filter and no order by.
    return QStringLiteral(" select * from V_STOCKBILL where FTYPE=103 ") + range + QStringLiteral(" and ") + status;
}

QString ProfitCostDetail(ProfitGrouping grouping, const QString &id, const QString &status, const QString &from,
                         const QString &to)
{
    const QString key = SqlId(id).value_or(QString()), range = profitRange(from, to);
    if (key.isEmpty() || range.isEmpty())
        return {};
    // Customer grouping filters by FCSID; any other grouping filters by FMODELID.
    const QString column = grouping == ProfitGrouping::ByCustomer ? QStringLiteral("FCSID") : QStringLiteral("FMODELID");
    return QStringLiteral(" select * from V_STOCKBILL where ") + column + QLatin1Char('=') + key
           + QStringLiteral(" and FTYPE=103 ") + range + QStringLiteral(" and ") + status;
}

QString ProfitRecomputeCaption(bool all)
{
    return all ? QStringLiteral("以商品成本价强制核算所有发货单成本价") : QStringLiteral("以商品成本价强制核算无成本价的发货单");
}

QString ProfitRecomputeQuestion(bool all)
{
    return QStringLiteral("本操作会以商品资料中的成本价为准，自动核算发货单的成本价。\n")
           + (all ? QStringLiteral("注意：本操作将核算在日期范围内的所有发货单的成本价。\n")
                  : QStringLiteral("注意：本操作仅核算在日期范围内的、缺失成本价的发货单。\n"))
           + QStringLiteral("作用：核算完毕后，即可正确计算销售发货利润。\n\n确认要进行核算吗？");
}

QString ProfitRecomputeBatch(bool all, const QString &from, const QString &to)
{
    const QString f = profitDate(from), t = profitDate(to);
    if (f.isEmpty() || t.isEmpty())
        return {};
    // Each chosen entry's FCBPrice is set from its product. The exists test keeps entries without
    // a product row out of the update, because the subquery would give null for them. Without
    // `all`, only entries whose price is null or 0.00 change. In both modes, only entries of kind
    // 103 bills dated in the range change.
    QStringList out{
        QStringLiteral(" update cqStockBillEntry  set FCBPrice=(select IfNull(FCBPrice,0.00)  from cqproduct where 1=1 "
                       " and FModelID=cqStockBillEntry.FModelID) ")
        + (all ? QStringLiteral(" where 1=1 ") : QStringLiteral(" where IfNull(FCBPrice,0.00)=0.00 "))
        + QStringLiteral(" and exists(select 1 from cqproduct where FModelID=cqStockBillEntry.FModelID) "
                         " and FInterID in(  select FInterID from cqStockBill where FTYPE in(103)  and FDate between ")
        + SqlQuote(f) + QStringLiteral(" and ") + SqlQuote(t) + QStringLiteral(" )")};
    const QString log = BuildOperationLogSQL(QStringLiteral("销售利润计算"), ProfitRecomputeCaption(all),
                                             QStringLiteral("时间段：") + SqlQuote(f) + QLatin1Char('~') + SqlQuote(t));
    // The log statement is appended only when BuildOperationLogSQL returns text; the update is
    // returned either way.
    if (!log.isEmpty())
        out << log;
    return profitBatch(out);
}

} // namespace tavrin::profitsql

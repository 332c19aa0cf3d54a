/*
 * Builds the SQL for customer and supplier statements. Two function-local static StatementSide
 * values name the work table, the view, the amount columns, the document kind and the counter
 * documents of each side. StatementBatch rebuilds side.workTable for one merchant and date range.
 * StatementQuery and StatementPrintQuery then read side.view, either in its own index order or
 * regrouped by document type with the running balance summed again. The two merchant queries
 * supply the name list and the id of a chosen name.
 */
#include "finance/StatementSql.h"

#include "common/SqlText.h"

#include <QDate>
#include <QStringList>

namespace tavrin::statementsql {

const StatementSide &SaleStatementSide()
{
    // Values follow the StatementSide field order: workTable, view, titleAmount, lineAmount,
    // paidAmount, documentKind, counterView, counterKind, counterName.
    static const StatementSide s{QStringLiteral("R_SALE_STATEMENT"), QStringLiteral("V_RPT_SALE_STATEMENT"),
                                 QStringLiteral("FTITLEYSAMOUNT"),   QStringLiteral("FYSAMOUNT"),
                                 QStringLiteral("FSKAMOUNT"),        103,
                                 QStringLiteral("V_SHOUKUAN"),       QStringLiteral("104"),
                                 QStringLiteral("收款单")};
    return s;
}

const StatementSide &ProcureStatementSide()
{
    static const StatementSide s{QStringLiteral("R_PROCURE_STATEMENT"), QStringLiteral("V_RPT_PROCURE_STATEMENT"),
                                 QStringLiteral("FTITLEYFAMOUNT"),      QStringLiteral("FYFAMOUNT"),
                                 QStringLiteral("FFKAMOUNT"),           112,
                                 QStringLiteral("V_FUKUAN"),            QStringLiteral("113"),
                                 QStringLiteral("付款单")};
    return s;
}

QString StatementBatch(const StatementSide &side, const QString &merchantId, const QString &openingBalance,
                       const QString &from, const QString &to)
{
    // Empty text counts as an error, so a blank id or balance yields the empty batch.
    const auto id = ParseInteger(merchantId, EmptyText::IsError);
    const auto opening = ParseNumber(openingBalance, EmptyText::IsError);
    // Requires exactly ten characters and a real date, so a single-digit month or day, or an
    // impossible day, fails.
    const auto isDate = [](const QString &d) {
        return d.size() == 10 && QDate::fromString(d, QStringLiteral("yyyy-MM-dd")).isValid();
    };
    if (!id || !opening || !isDate(from) || !isDate(to))
        return QString();
    // Separators are removed before quoting; for example, "1,250.00" becomes "1250.00".
    QString balance = openingBalance.trimmed();
    balance.remove(QLatin1Char(','));
    // The SQL carries the parsed id, not the raw text.
    const QString cs = QString::number(*id);
    const QString t = side.workTable;
    // Both document inserts share this filter: audited status, this merchant, and a date range
    // inclusive at both ends.
    const QString range = QStringLiteral(" FBillStatus=") + SqlQuote(QStringLiteral("已审核")) + QStringLiteral(" and FCSID=")
                          + cs + QStringLiteral(" and FDATE between ") + SqlQuote(from) + QStringLiteral(" and ")
                          + SqlQuote(to);
    QStringList out;
    // The work table is emptied first, so it holds only this merchant and range.
    out << QStringLiteral(" delete from ") + t + QLatin1Char(';');
    // The opening row has FBILLTYPE '0' and FINDEX '0', ahead of every document row (FINDEX 1),
    // and carries the balance in three columns.
    out << QStringLiteral(" insert into ") + t + QStringLiteral("(FCSID,FBILLTYPE,FBILLNAME,FGUNDONGTMPAMOUNT,") + side.titleAmount
               + QStringLiteral(",FQMAMOUNT,FINDEX)VALUES(") + SqlQuote(cs) + QStringLiteral(",'0','期初余额',")
               + SqlQuote(balance) + QLatin1Char(',') + SqlQuote(balance) + QLatin1Char(',') + SqlQuote(balance)
               + QStringLiteral(",'0');");
    // For each line, the line amount and the running-sum term are both FAMOUNT minus discount,
    // with nulls as 0; for example, 100 less 15 gives 85.
    out << QStringLiteral(" insert into ") + t + QStringLiteral("(FBILLID,FBILLDATE,FBILLTYPE,FBILLNAME,FCSID,FBILLNO,")
               + side.titleAmount
               + QStringLiteral(",FBILLMEMO, FMODELID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT,") + side.lineAmount
               + QStringLiteral(",FGUNDONGTMPAMOUNT,FBILLENTRYDESCRIPTION,FINDEX)"
                                " select FINTERID,FDATE,FTYPE,FTYPENAME,FCSID,FBILLNO,FTITLEZHEHOUAMOUNT,FMEMO,"
                                " FMODELID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT, "
                                " (IfNull(FAMOUNT,0)-IfNull(FZHEKOUAMOUNT,0)) AS FZHEHOUAMOUNT,"
                                " (IfNull(FAMOUNT,0)-IfNull(FZHEKOUAMOUNT,0)) AS FGUNDONGTMPAMOUNT,"
                                " FDESCRIPTION,1  from V_STOCKBILL  where FTYPE=")
               + QString::number(side.documentKind) + QStringLiteral(" and ") + range + QLatin1Char(';');
    // A receipt or payment of 300 puts 300 under FAMOUNT, the title and the paid column, but -300
    // into FGUNDONGTMPAMOUNT, so it lowers the running balance.
    out << QStringLiteral(" insert into ") + t + QStringLiteral("(FBILLID,FBILLDATE,FBILLTYPE,FBILLNAME,FCSID,FBILLNO,FBILLMEMO,")
               + side.titleAmount + QStringLiteral(",FGUNDONGTMPAMOUNT,FAMOUNT,") + side.paidAmount
               + QStringLiteral(",FINDEX) select FINTERID,FDATE,") + SqlQuote(side.counterKind) + QLatin1Char(',')
               + SqlQuote(side.counterName)
               + QStringLiteral(",FCSID,FBILLNO,FMEMO,FAMOUNT,FAMOUNT*-1,FAMOUNT,FAMOUNT,1  from ") + side.counterView
               + QStringLiteral("  where 1=1 and ") + range + QLatin1Char(';');
    // The statements are joined with CRLF, each still ending in its semicolon.
    return out.join(QStringLiteral("\r\n"));
}

namespace {

// Each windowed sum or count covers every row from the first up to the current one.
const QString kUpToRow = QStringLiteral(" ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW");

// The statement view's columns, the running balance FAMOUNT_GUNDONG left out.
QStringList statementColumns(const StatementSide &side)
{
    return {QStringLiteral("FCSID"),        QStringLiteral("FBILLTYPE"),   QStringLiteral("FBILLNAME"),
            QStringLiteral("FBILLID"),      QStringLiteral("FBILLDATE"),   QStringLiteral("FBILLNO"),
            QStringLiteral("FBILLMEMO"),    side.titleAmount,              QStringLiteral("FMODELID"),
            QStringLiteral("FQTY"),         QStringLiteral("FPRICE"),      QStringLiteral("FAMOUNT"),
            QStringLiteral("FZHEKOUAMOUNT"), side.lineAmount,              QStringLiteral("FGUNDONGTMPAMOUNT"),
            side.paidAmount,                QStringLiteral("FQMAMOUNT"),   QStringLiteral("FBILLENTRYDESCRIPTION"),
            QStringLiteral("FINDEX"),       QStringLiteral("FCSNAME"),     QStringLiteral("FCPName"),
            QStringLiteral("FCPXHGG"),      QStringLiteral("FCPUnit")};
}

// By type: the view's running balance runs in date order; here it is summed again in the order
// shown. FROWNO (the date order) breaks ties, so that the rows and the sum follow one order.
QString byTypeRows(const StatementSide &side, const QString &extra)
{
    // The inner count numbers the rows in FINDEX, FBILLDATE, FBILLID order (FROWNO). The outer sum
    // runs by type, date and then FROWNO. For example, opening 1000 (type 0), a line of 85 (type
    // 103) and a receipt of -300 (type 104) give 1000, 1085 and 785. FROWNO as the last key gives
    // tied rows distinct sums.
    return QStringLiteral(" select ") + statementColumns(side).join(QLatin1Char(','))
           + QStringLiteral(",SUM(IfNull(FGUNDONGTMPAMOUNT,0)) OVER (ORDER BY FBILLTYPE,FBILLDATE,FROWNO") + kUpToRow
           + QStringLiteral(") AS FAMOUNT_GUNDONG") + extra
           + QStringLiteral(" from (select *,count(*) OVER (ORDER BY FINDEX,FBILLDATE,FBILLID") + kUpToRow
           + QStringLiteral(") AS FROWNO from ") + side.view + QStringLiteral(")");
}

} // namespace

QString StatementQuery(const StatementSide &side, bool byIndex)
{
    // By index, the view's rows come as they are, with the view's own running balance.
    if (byIndex)
        return QStringLiteral(" select * from ") + side.view + QStringLiteral(" order by FINDEX,FBILLDATE ");
    return byTypeRows(side, QString()) + QStringLiteral(" order by FBILLTYPE,FBILLDATE,FROWNO ");
}

QString StatementPrintQuery(const StatementSide &side, bool byIndex)
{
    // In type order, FROWNO is appended through extra so that the print order can use it.
    const QString shown = byIndex ? QStringLiteral(" select * from ") + side.view : byTypeRows(side, QStringLiteral(",FROWNO"));
    const QString order = byIndex ? QStringLiteral("FINDEX,FBILLDATE") : QStringLiteral("FBILLTYPE,FBILLDATE,FROWNO");
    // FBILLMEMO and FAMOUNT are dropped here and rebuilt below; FAMOUNT_GUNDONG comes last.
    QStringList columns = statementColumns(side);
    columns.removeAll(QStringLiteral("FBILLMEMO"));
    columns.removeAll(QStringLiteral("FAMOUNT"));
    columns << QStringLiteral("FAMOUNT_GUNDONG");
    // FPRINTROW numbers the rows in the shown order. FAMOUNT is null on counterKind rows, and the
    // memo is kept only on the lowest FPRINTROW of each FBILLTYPE and FBILLID, so a three-line
    // document prints its memo once.
    return QStringLiteral(" select ") + columns.join(QLatin1Char(','))
           + QStringLiteral(",case when FBILLTYPE=") + side.counterKind
           + QStringLiteral(" then null else FAMOUNT end AS FAMOUNT"
                            ",case when FPRINTROW=min(FPRINTROW) OVER (PARTITION BY FBILLTYPE,FBILLID)"
                            " then FBILLMEMO end AS FBILLMEMO"
                            " from (select *,count(*) OVER (ORDER BY ")
           + order + kUpToRow + QStringLiteral(") AS FPRINTROW from (") + shown
           + QStringLiteral(")) order by FPRINTROW ");
}

QString StatementMerchantNamesSQL(bool customers)
{
    // A null FHide counts as visible, and the type must match exactly.
    return QStringLiteral("select FCSName from picuslink where IfNull(FHide,0)=0 and IfNull(FCSType,'')=")
           + SqlQuote(customers ? QStringLiteral("客户") : QStringLiteral("供应商")) + QStringLiteral(" order by FCSName");
}

QString StatementMerchantIdSQL(const QString &name)
{
    // Matches the name exactly, returning one row for each merchant of that name.
    return QStringLiteral("select FItemID from picuslink where FCSNAME=") + SqlQuote(name);
}

} // namespace tavrin::statementsql

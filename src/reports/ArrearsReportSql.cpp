/*
 * Builds the SQL of three reports: receivables and payables, accounts, and income and expense
 * items. The arrears builders take an ArrearsSide from ReceivablesSide or PayablesSide and fill
 * its table, view, column and kind values into one set of templates, so both sides share every
 * statement. Each report has a Batch function and a Read function. The Batch function returns
 * statements joined by CR LF that empty and refill a work table. The Read function selects from
 * that table's view, or from the table itself for the account summary. A detail batch comes back
 * empty when its id or opening amount fails a strict parse.
 */
#include "reports/ArrearsReportSql.h"

#include "common/ListQuery.h"
#include "common/SqlText.h"

#include <QStringList>

namespace tavrin::arrearssql {

namespace {

const QString kBatchLineEnd = QStringLiteral("\r\n");
// Starts with a space and has no "and", so each use puts it straight after an "and" that is
// already in the template.
const QString kAuditedOnly = QStringLiteral(" FBillStatus='已审核'");

ArrearsSide makeReceivables()
{
    ArrearsSide s;
    s.receivables = true;
    s.totalTable = QStringLiteral("R_YSK_TOTAL");
    s.detailTable = QStringLiteral("R_YSK_DETAIL");
    s.totalView = QStringLiteral("V_RPT_YSK_TOTAL");
    s.detailView = QStringLiteral("V_RPT_YSK_DETAIL");
    s.merchantType = QStringLiteral("客户");
    s.currentColumn = QStringLiteral("FCQIANKUAN");
    s.initialColumn = QStringLiteral("FCINIQIANKUAN");
    s.invoiceKind = 103;
    s.inColumn = QStringLiteral("FAMOUNT_FAHUO");
    s.payTable = QStringLiteral("cqsaleshoukuan");
    s.payView = QStringLiteral("V_SHOUKUAN");
    s.outColumn = QStringLiteral("FAMOUNT_SHOUKUAN");
    s.payKind = 104;
    s.payName = QStringLiteral("收款单");
    return s;
}

ArrearsSide makePayables()
{
    ArrearsSide s;
    s.receivables = false;
    s.totalTable = QStringLiteral("R_YFK_TOTAL");
    s.detailTable = QStringLiteral("R_YFK_DETAIL");
    s.totalView = QStringLiteral("V_RPT_YFK_TOTAL");
    s.detailView = QStringLiteral("V_RPT_YFK_DETAIL");
    s.merchantType = QStringLiteral("供应商");
    s.currentColumn = QStringLiteral("FSQIANKUAN");
    s.initialColumn = QStringLiteral("FSINIQIANKUAN");
    s.invoiceKind = 112;
    s.inColumn = QStringLiteral("FAMOUNT_JINHUO");
    s.payTable = QStringLiteral("cqcgfukuan");
    s.payView = QStringLiteral("V_FUKUAN");
    s.outColumn = QStringLiteral("FAMOUNT_FUKUAN");
    s.payKind = 113;
    s.payName = QStringLiteral("付款单");
    return s;
}

// A whole number as text, or empty.
QString strictInt(const QString &text)
{
    bool ok = false;
    // Parses base 10 after trimming, so text with a fraction, a separator or letters fails and
    // gives empty text.
    const qlonglong v = text.trimmed().toLongLong(&ok);
    // Reformatting gives the canonical digits; for example, " 007 " becomes "7".
    return ok ? QString::number(v) : QString();
}

// An amount as plain text (separators removed), or empty when it is no number.
QString strictAmount(const QString &text)
{
    // Empty text counts as an error here, so a blank opening amount gives empty text and never
    // zero.
    const auto v = ParseNumber(text, EmptyText::IsError);
    // Always two decimals; a parsed 1200.5 is written as 1200.50.
    return v ? QString::number(*v, 'f', 2) : QString();
}

QString batchLines(const QStringList &statements) { return statements.join(kBatchLineEnd); }

} // namespace

const ArrearsSide &ReceivablesSide()
{
    // Built once, on the first call, and returned by reference, so callers may keep the reference.
    static const ArrearsSide s = makeReceivables();
    return s;
}

const ArrearsSide &PayablesSide()
{
    static const ArrearsSide s = makePayables();
    return s;
}

QString ArrearsMerchantFilter(const ArrearsSide &side)
{
    // A merchant passes when this side's current-balance column is non-zero, or when its FCSType
    // equals the side's merchant type. A null FCSType is replaced by that type, so it always
    // passes. The leading " and" lets the result be appended after other conditions.
    return QStringLiteral(" and ((IfNull(%1,0)<>0)or(IfNull(FCSType,'%2')='%2')) ").arg(side.currentColumn, side.merchantType);
}

QString ArrearsTotalBatch(const ArrearsSide &side, const QString &condition, const QString &filter, const QString &from,
                          const QString &to)
{
    // `condition` and `filter` are appended verbatim after "where 1=1", so each must begin with
    // its own connective.
    const QString t = side.totalTable;
    const QString kind = QString::number(side.invoiceKind);
    const QString before = QStringLiteral(" and FDate<%1").arg(SqlQuote(from));
    const QString range = QStringLiteral(" and FDate between %1 and %2").arg(SqlQuote(from), SqlQuote(to));
    // Closes each correlated subquery: it ties the summed rows to the work-table row's FCSID and
    // ends the statement.
    const QString key = QStringLiteral(" and FCSID=%1.FCSID) ;").arg(t);
    // The order matters. The opening amount comes from the merchant's initial column, then rises
    // by audited invoices (net of FZHEKOUAMOUNT) dated before `from` and falls by payments dated
    // before `from`. Only then are the in-range totals set and the balance computed. For example,
    // initial 100, earlier invoices 50 and earlier payments 30 give 120; in-range invoices 200 and
    // payments 80 then give a balance of 240.
    return batchLines({
        QStringLiteral(" delete from %1;").arg(t),
        QStringLiteral(" insert into %1(FCSID,FAMOUNT_QICHU) select FItemID,IfNull(%2,0) from picuslink where 1=1 %3%4;")
            .arg(t, side.initialColumn, condition, filter),
        QStringLiteral(" update %1 set FAMOUNT_QICHU=IfNull(FAMOUNT_QICHU,0)+(select IfNull(sum(FAMOUNT-FZHEKOUAMOUNT),0) "
                       " from V_STOCKBILL where FTYPE in(%2)  and %3%4%5")
            .arg(t, kind, kAuditedOnly, before, key),
        QStringLiteral(" update %1 set FAMOUNT_QICHU=FAMOUNT_QICHU-(select IfNull(sum(FAMOUNT),0) from %2 where 1=1  and %3%4%5")
            .arg(t, side.payTable, kAuditedOnly, before, key),
        QStringLiteral(" update %1 set %2=(select IfNull(sum(FAMOUNT-FZHEKOUAMOUNT),0)  from V_STOCKBILL where FTYPE in(%3) "
                       " and %4%5%6")
            .arg(t, side.inColumn, kind, kAuditedOnly, range, key),
        QStringLiteral(" update %1 set %2=(select IfNull(sum(FAMOUNT),0) from %3 where 1=1  and %4%5%6")
            .arg(t, side.outColumn, side.payTable, kAuditedOnly, range, key),
        QStringLiteral(" update %1 set FAMOUNT_BALANCE=IfNull(FAMOUNT_QICHU,0)+IfNull(%2,0)-IfNull(%3,0) ;")
            .arg(t, side.inColumn, side.outColumn),
    });
}

QString ArrearsDetailBatch(const ArrearsSide &side, const QString &merchantId, const QString &opening,
                           const QString &from, const QString &to)
{
    // Both values are written into the SQL without SqlQuote, so both must pass a strict parse
    // first.
    const QString id = strictInt(merchantId);
    const QString open = strictAmount(opening);
    // Either failure empties the whole batch, so no partial rebuild is returned.
    if (id.isEmpty() || open.isEmpty())
        return {};
    const QString t = side.detailTable;
    const QString range = QStringLiteral(" and FDATE between %1 and %2").arg(SqlQuote(from), SqlQuote(to));
    // The opening row gets FINDEX 0 and every document row gets FINDEX 1, so the read's order puts
    // the opening row first. Invoice rows add their net amount to FGUNDONGTMPAMOUNT and payment
    // rows subtract theirs (FAMOUNT*-1). Invoice lines are grouped, so one document gives one row.
    return batchLines({
        QStringLiteral(" delete from %1;").arg(t),
        QStringLiteral(" insert into %1(FTYPE,FCSID,FDATE,FBILLID,FBILLNO,FBILLNAME,FMEMO,FGUNDONGTMPAMOUNT,FAMOUNT_BALANCE,FINDEX)"
                       "VALUES('0','%2','','0','','期初余额','','%3','%3','0');")
            .arg(t, id, open),
        QStringLiteral(" insert into %1(FTYPE,FCSID,FDATE,FBILLID,FBILLNO,FBILLNAME,FMEMO,%2,FGUNDONGTMPAMOUNT,FINDEX) select "
                       "FTYPE,FCSID,FDATE,FINTERID,FBILLNO,FTYPENAME,FMEMO, (IfNull(SUM(FAMOUNT-FZHEKOUAMOUNT),0)) AS %2,"
                       " (IfNull(SUM(FAMOUNT-FZHEKOUAMOUNT),0)) AS FGUNDONGTMPAMOUNT,1  from V_STOCKBILL  where FTYPE=%3 and %4"
                       " and FCSID=%5%6 group by FTYPE,FCSID,FDATE,FINTERID,FBILLNO,FTYPENAME,FMEMO ;")
            .arg(t, side.inColumn, QString::number(side.invoiceKind), kAuditedOnly, id, range),
        QStringLiteral(" insert into %1(FTYPE,FCSID,FDATE,FBILLID,FBILLNO,FBILLNAME,FMEMO,%2,FGUNDONGTMPAMOUNT,FINDEX) select "
                       "'%3',FCSID,FDATE,FINTERID,FBILLNO,'%4',FMEMO,FAMOUNT,FAMOUNT*-1,1  from %5  where 1=1 and %6"
                       " and FCSID=%7%8;")
            .arg(t, side.outColumn, QString::number(side.payKind), side.payName, side.payView, kAuditedOnly, id, range),
    });
}

QString ArrearsTotalRead(const ArrearsSide &side)
{
    return QStringLiteral(" select * from %1 order by FCSID ").arg(side.totalView);
}

QString ArrearsDetailRead(const ArrearsSide &side)
{
    // FINDEX comes first so the opening row (0) sits above the documents (1), which then follow by
    // date.
    return QStringLiteral(" select * from %1 order by FINDEX,FDATE ").arg(side.detailView);
}

// ---- Account report ----------------------------------------------------------------------------

QString AccountTotalBatch(const QString &account, const QString &from, const QString &to)
{
    // With an empty account both filters vanish, and every account from both sources is listed.
    const QString name = account.isEmpty() ? QString() : QStringLiteral(" and FName=") + SqlQuote(account);
    const QString acc = account.isEmpty() ? QString() : QStringLiteral(" and FAccount=") + SqlQuote(account);
    const QString before = QStringLiteral(" and FDate<%1").arg(SqlQuote(from));
    const QString range = QStringLiteral(" and FDate between %1 and %2").arg(SqlQuote(from), SqlQuote(to));
    const QString key = QStringLiteral(" and FACCOUNT=R_ZHTJ_TOTAL.FACCOUNT) ;");
    // The account list is the union of names in cqcwaccount and accounts used in piperfinance; the
    // union drops duplicates. The opening amount starts from FINIBalance. Earlier audited FTYPE 1
    // rows then add to it and FTYPE 2 rows subtract; any other FTYPE gives null in the case and
    // SUM skips it. For example, FINIBalance 500, earlier income 100 and expense 40 give 560.
    return batchLines({
        QStringLiteral(" delete from R_ZHTJ_TOTAL;"),
        QStringLiteral(" insert into R_ZHTJ_TOTAL(FACCOUNT) select FName from cqcwaccount where 1=1 %1 union  select FAccount "
                       "from piperfinance where 1=1 %2;")
            .arg(name, acc),
        QStringLiteral(" update R_ZHTJ_TOTAL set FAMOUNT_QICHU=(select IfNull(FINIBalance,0)   from cqcwaccount where 1=1  and "
                       "FName=R_ZHTJ_TOTAL.FACCOUNT) ;"),
        QStringLiteral(" update R_ZHTJ_TOTAL set FAMOUNT_QICHU=IfNull(FAMOUNT_QICHU,0)+(select IfNull(SUM(case FTYPE when 1 then "
                       "FAMOUNT when 2 then FAMOUNT*-1 end),0.00)  from piperfinance where 1=1  and %1%2%3")
            .arg(kAuditedOnly, before, key),
        QStringLiteral(" update R_ZHTJ_TOTAL set FAMOUNT_SHOURU=(select IfNull(sum(FAMOUNT),0.00)  from piperfinance where 1=1 "
                       "and FTYPE=1  and %1%2%3")
            .arg(kAuditedOnly, range, key),
        QStringLiteral(" update R_ZHTJ_TOTAL set FAMOUNT_ZHICHU=(select IfNull(sum(FAMOUNT),0.00)  from piperfinance where 1=1 "
                       "and FTYPE=2  and %1%2%3")
            .arg(kAuditedOnly, range, key),
        QStringLiteral(" update R_ZHTJ_TOTAL set FAMOUNT_BALANCE=IfNull(FAMOUNT_QICHU,0)+IfNull(FAMOUNT_SHOURU,0)-"
                       "IfNull(FAMOUNT_ZHICHU,0) ;"),
    });
}

// Reads the work table itself, whereas ArrearsTotalRead reads a view.
QString AccountTotalRead() { return QStringLiteral(" select * from R_ZHTJ_TOTAL order by FAccount "); }

QString AccountDetailBatch(const QString &account, const QString &opening, const QString &from, const QString &to)
{
    const QString open = strictAmount(opening);
    if (open.isEmpty())
        return {};
    // Ends with ";", so each insert that appends it is a complete statement.
    const QString where = QStringLiteral(" FBillStatus='已审核' and FACCOUNT=%1 and FDATE between %2 and %3;")
                              .arg(SqlQuote(account), SqlQuote(from), SqlQuote(to));
    const QString cols = QStringLiteral(" insert into R_ZHTJ_DETAIL(FTYPE,FCSID,FDATE,FBILLID,FBILLNO,FACCOUNT,FSTYLE,FMEMO,"
                                        "FAMOUNT_IN,FAMOUNT_OUT,FGUNDONGTMPAMOUNT,FINDEX) select FTYPE,FCSID,FDATE,FItemID,"
                                        "FBILLNO,FACCOUNT,FSTYLE,FMEMO,");
    // The opening row has FINDEX 0. Income rows fill FAMOUNT_IN and add to the running amount, and
    // expense rows fill FAMOUNT_OUT and subtract, all with FINDEX 1.
    return batchLines({
        QStringLiteral(" delete from R_ZHTJ_DETAIL;"),
        QStringLiteral(" insert into R_ZHTJ_DETAIL(FMEMO,FBILLID,FTYPE,FGUNDONGTMPAMOUNT,FAMOUNT_BALANCE,FINDEX)VALUES('期初余额',"
                       "'0','0','%1','%1','0');")
            .arg(open),
        cols + QStringLiteral("FAMOUNT,0,FAMOUNT,1  from V_PERFINANCE  where FTYPE=1 and ") + where,
        cols + QStringLiteral("0,FAMOUNT,FAMOUNT*-1,1  from V_PERFINANCE  where FTYPE=2 and ") + where,
    });
}

QString AccountDetailRead() { return QStringLiteral(" select * from V_RPT_ZHTJ_DETAIL order by FINDEX,FDATE "); }

// A null FVALID counts as valid.
QString AccountNames() { return QStringLiteral("select FName from cqcwaccount where IfNull(FVALID,1)=1  "); }

// ---- Income and expense item report ------------------------------------------------------------

namespace {

QString itemFilters(const QStringList &tickedStatus, ItemClass cls)
{
    // The class adds FTYPE 1 for income or 2 for expense after the status text; ItemClass::All
    // adds nothing.
    QString out = StatusCondition(tickedStatus);
    if (cls == ItemClass::Income)
        out += QStringLiteral(" and FTYPE=1 ");
    else if (cls == ItemClass::Expense)
        out += QStringLiteral(" and FTYPE=2 ");
    return out;
}

} // namespace

QString ItemTotalRead(const QString &item, const QStringList &tickedStatus, ItemClass cls, const QString &from,
                      const QString &to)
{
    // The item is wrapped in % on both sides before quoting, so it matches any style that contains
    // it; an empty item matches every non-null style. Sums are grouped per style.
    return QStringLiteral(" select FSTYLE,SUM(FAMOUNT) from piperfinance where 1=1 and %1 and FStyle like %2 and fdate between "
                          "%3 and %4 group by FSTYLE ")
        .arg(itemFilters(tickedStatus, cls), SqlQuote(QLatin1Char('%') + item + QLatin1Char('%')), SqlQuote(from),
             SqlQuote(to));
}

QString ItemDetailRead(const QString &item, const QStringList &tickedStatus, ItemClass cls, const QString &from,
                       const QString &to)
{
    // Unlike the summary, the style must equal the item exactly.
    return QStringLiteral(" select * from V_PERFINANCE where 1=1 and %1 and FStyle=%2 and fdate between %3 and %4 order by "
                          "FDate ")
        .arg(itemFilters(tickedStatus, cls), SqlQuote(item), SqlQuote(from), SqlQuote(to));
}

QString ItemNames()
{
    // A null FVALID counts as valid; the list is sorted by FType descending, then by name.
    return QStringLiteral("select FName from cqcwszitem where IfNull(FVALID,1)=1 order by FType Desc, FName Asc ");
}

} // namespace tavrin::arrearssql

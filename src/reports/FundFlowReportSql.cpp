/*
 * Builds the fund flow SQL. The batch clears R_ZIJINLIU, inserts the opening row with FINDEX 0,
 * then inserts V_PERFINANCE income rows (FTYPE 1, a positive running amount) and expense rows
 * (FTYPE 2, a negated running amount) with FINDEX 1. The read orders by FINDEX so the opening row
 * leads.
 */
#include "reports/FundFlowReportSql.h"

#include "common/SqlText.h"

#include <QStringList>

namespace tavrin::fundflowsql {

QString FundFlowBatch(const QString &account, const QString &opening, const QString &from, const QString &to)
{
    // A failed parse, empty text included, returns an empty batch.
    const auto open = SqlNumber(opening, EmptyText::IsError);
    if (!open)
        return {};
    // Appended to both inserts and ends with ";". An empty account drops the account test.
    const QString where = QStringLiteral(" FBillStatus=%1%2 and FDATE between %3 and %4;")
                              .arg(SqlQuote(QStringLiteral("已审核")),
                                   account.isEmpty() ? QString() : QStringLiteral(" and FACCOUNT=") + SqlQuote(account),
                                   SqlQuote(from), SqlQuote(to));
    const QString insert = QStringLiteral(" insert into R_ZIJINLIU(FTYPE,FCSID,FDATE,FBILLID,FBILLNO,FACCOUNT,FSTYLE,FMEMO,"
                                          "FAMOUNT_IN,FAMOUNT_OUT,FGUNDONGTMPAMOUNT,FINDEX)");
    return QStringList{
        QStringLiteral(" delete from R_ZIJINLIU;"),
        QStringLiteral(" insert into R_ZIJINLIU(FMEMO,FBILLID,FTYPE,FGUNDONGTMPAMOUNT,FAMOUNT_BALANCE,FINDEX)VALUES("
                       "'期初余额','0','0','%1','%1','0');")
            .arg(*open),
        insert + QStringLiteral(" select FTYPE,FCSID,FDATE,FItemID,FBILLNO,FACCOUNT,FSTYLE,FMEMO,FAMOUNT,0,FAMOUNT,1 "
                                " from V_PERFINANCE  where FTYPE=1 and ")
            + where,
        insert + QStringLiteral(" select FTYPE,FCSID,FDATE,FItemID,FBILLNO,FACCOUNT,FSTYLE,FMEMO,0,FAMOUNT,FAMOUNT*-1,1 "
                                " from V_PERFINANCE  where FTYPE=2 and ")
            + where,
    }
        .join(QStringLiteral("\r\n"));
}

QString FundFlowRead() { return QStringLiteral(" select * from V_RPT_ZIJINLIU order by FINDEX,FDATE "); }

} // namespace tavrin::fundflowsql

/*
 * Builds the SQL text of the customer order as plain strings, touching no window or database. Each
 * id passes SqlPositiveId before it is pasted into a statement, and functions given a bad id
 * return no value instead of a statement. Callers must pass the date, status, text and maker parts
 * already formed as SQL fragments that begin with " and ", because they are appended as they come.
 * The write batches put the status guard or updates first and the operation-log row last, and
 * leave the log out when BuildOperationLogSQL gives empty text.
 */
#include "sales/OrderBillSql.h"

#include "common/BatchGuard.h"
#include "common/ListQuery.h"
#include "common/Decimal.h"
#include "common/SqlText.h"
#include "common/uniOperationLog.h"

namespace tavrin::ordersql {

namespace {

// Joins the checked ids with commas, e.g. {"12","7"} gives "12,7". One bad id such as {"12","x"},
// or an empty list, gives no value, so an "in()" clause is never built.
std::optional<QString> idList(const QStringList &ids)
{
    QStringList out;
    for (const QString &i : ids) {
        const auto id = SqlPositiveId(i);
        if (!id)
            return std::nullopt;
        out << *id;
    }
    if (out.isEmpty())
        return std::nullopt;
    return out.join(QLatin1Char(','));
}

} // namespace

QStringList OrderSearchColumns()
{
    // These columns are the searchColumns of both order pickers and the columns of the blank-text
    // search in OrderFlagListSQL.
    return {QStringLiteral("fbillno"),  QStringLiteral("fjingshou"), QStringLiteral("fyewuyuan"),
            QStringLiteral("fcsaddress"), QStringLiteral("fcsphone"), QStringLiteral("fcsfax"),
            QStringLiteral("fcslinker"), QStringLiteral("fzhidan"),  QStringLiteral("FAuditor"),
            QStringLiteral("FSMSNUMBER"), QStringLiteral("fmemo"),   QStringLiteral("fdescription"),
            QStringLiteral("FCSName"),  QStringLiteral("FCPName"),   QStringLiteral("FCPXHGG")};
}

std::optional<QStringList> BuildOrderAuditBatch(bool reversal, const QString &interId, const QString &userName,
                                                const QString &billNo, const QString &logModule)
{
    const auto id = SqlPositiveId(interId);
    if (!id)
        return std::nullopt;
    QString guard;
    const QString hint = reversal ? QStringLiteral("本单还在【未审核】状态，不能反审！")
                                  : QStringLiteral("本单已在【已审核】状态，不能重复审核！");
    // The guard names the status the bill must not already have, with the refusal hint. If the
    // guard cannot be built, the whole batch is dropped, so no update is ever sent unguarded.
    if (!BuildBillStatusGuardSQL(102, *id, reversal ? QStringLiteral("未审核") : QStringLiteral("已审核"), hint,
                                 guard, nullptr, reversal ? QStringLiteral("反审") : QStringLiteral("审核")))
        return std::nullopt;
    QStringList out;
    out << guard;
    if (reversal)
        out << QStringLiteral(" update cqOrderBill\r set FBillStatus=") + SqlQuote(QStringLiteral("未审核")) +
                   QStringLiteral("\r,FAuditor=") + SqlQuote(QString()) + QStringLiteral("\r where FInterID=") + *id;
    else
        out << QStringLiteral("update cqOrderBill set FBillStatus=") + SqlQuote(QStringLiteral("已审核")) +
                   QStringLiteral(",FAuditor=") + SqlQuote(userName) + QStringLiteral(" where FInterID=") + *id;
    // The log row goes last so it follows the status change in the batch.
    const QString log =
        BuildOperationLogSQL(logModule, reversal ? QStringLiteral("反审") : QStringLiteral("审核"), billNo);
    if (!log.isEmpty())
        out << log;
    return out;
}

std::optional<QString> OrderReferenceSQL(const QString &interId)
{
    const auto id = SqlPositiveId(interId);
    if (!id)
        return std::nullopt;
    // Type 103 rows of V_STOCKBILL are the delivery-note lines. "limit 1" is enough because the
    // caller only asks whether any such line exists.
    return QStringLiteral("select FSaleOrderInterID from V_STOCKBILL where FType=103 and FSaleOrderInterID=") + *id +
           QStringLiteral(" limit 1");
}

QString ImportOrderListSQL(const QString &from, const QString &to, const QString &condition, const QString &user)
{
    // An order line is open when it is not closed and FQty minus the delivered FOutQty (NULL
    // counts as 0) is above 0. For example, 10 ordered and NULL delivered leaves 10 and the line
    // is listed, while 10 of 10 delivered leaves 0 and the line is left out. NULL as FCHECK gives
    // the tick column.
    return QStringLiteral(" select NULL as FCHECK, * from V_ORDERBILL where 1=1  and IfNull(FCLOSED,0)=0 and "
                          "(FQty-IfNull(FOutQty,0))>0  and fdate between ") +
           SqlQuote(from) + QStringLiteral(" and ") + SqlQuote(to) + QStringLiteral(" and  FBillStatus=") +
           SqlQuote(QStringLiteral("已审核")) + condition + user + QStringLiteral(" order by FINTERID DESC,FENTRYID ASC ");
}

std::optional<QString> OrderCustomersSQL(const QStringList &interIds)
{
    const auto ids = idList(interIds);
    if (!ids)
        return std::nullopt;
    // The caller counts the rows of this result, so duplicate customer ids must collapse here.
    return QStringLiteral("select distinct(FCSID) from cqorderbill where FInterID in(") + *ids + QLatin1Char(')');
}

std::optional<QString> OrderNumbersSQL(const QStringList &interIds)
{
    const auto ids = idList(interIds);
    if (!ids)
        return std::nullopt;
    return QStringLiteral("select fbillno from cqOrderBill where FInterID in(") + *ids + QLatin1Char(')');
}

std::optional<QString> OrderLineSQL(const QString &interId, const QString &entryId)
{
    const auto id = SqlPositiveId(interId);
    const auto entry = SqlPositiveId(entryId);
    // Both ids must pass, or no statement is built.
    if (!id || !entry)
        return std::nullopt;
    return QStringLiteral("select (fqty-IfNull(foutqty,0)) as leftqty,* from V_ORDERBILL where FInterID=") + *id +
           QStringLiteral(" and FEntryID=") + *entry;
}

QString OrderListSQL(const QString &dates, const QString &status, const QString &text, const QString &user,
                     bool ascending)
{
    // An empty status becomes " 1=1 " so the " and " before it still makes valid SQL. Within the
    // same date, ties sort by order id, and the lines of one order always stay in entry order.
    return QStringLiteral(" select * from V_ORDERBILL where 1=1 ") + dates + QStringLiteral(" and ") +
           (status.isEmpty() ? QStringLiteral(" 1=1 ") : status) + text + user +
           (ascending ? QStringLiteral(" order by FDate asc,FInterID asc,FEntryID asc ")
                      : QStringLiteral(" order by FDate Desc,FInterID Desc,FEntryID asc "));
}

QString OrderFlagListSQL(const QString &dates, const QString &text, const QString &user)
{
    // For a blank text the word conditions are thrown away and replaced by one "like '%%'" test
    // per column joined by or.
    QString words = WordConditions(text, OrderSearchColumns());
    if (text.trimmed().isEmpty()) {
        QStringList ors;
        for (const QString &col : OrderSearchColumns())
            ors << col + QStringLiteral(" like ") + SqlQuote(QStringLiteral("%%"));
        words = QStringLiteral(" and (") + ors.join(QStringLiteral(" or ")) + QLatin1Char(')');
    }
    // Lines are grouped per order, so each row is one order with its summed quantities, its net
    // amount (FAMOUNT minus FZHEKOUAMOUNT) and its FCLOSED value shown as a state word.
    return QStringLiteral(" select SUM(FQTY),SUM(FAMOUNT-FZHEKOUAMOUNT),SUM(FOUTQTY),SUM(FQTY-FOUTQTY), case FCLOSED "
                          "when 1 then ") +
           SqlQuote(QStringLiteral("已完成")) + QStringLiteral(" else ") + SqlQuote(QStringLiteral("未完成")) +
           QStringLiteral(" end as FSTATE, FInterID,FBILLNO,FDATE,FBILLSTATUS,FCSBIANMA,FCSNAME,FCLOSED,  NULL as FCHECK from "
                          "V_ORDERBILL  where 1=1 ") +
           dates + words + user + QStringLiteral(" and FBillStatus=") + SqlQuote(QStringLiteral("已审核")) +
           QStringLiteral(" GROUP BY FInterID,FBILLNO,FDATE,FBILLSTATUS,FCSBIANMA,FCSNAME,FCLOSED,FCHECK"
                          " ORDER BY FDATE DESC  limit 100 ");
}

std::optional<QStringList> BuildOrderFlagBatch(const QStringList &interIds, bool completed, const QString &logModule)
{
    QStringList out;
    // A single bad id anywhere discards the whole batch, so no order is flagged in part.
    for (const QString &i : interIds) {
        const auto id = SqlPositiveId(i);
        if (!id)
            return std::nullopt;
        out << QStringLiteral(" update cqOrderBill set FCLOSED=") + (completed ? QLatin1Char('1') : QLatin1Char('0')) +
                   QStringLiteral(" where FINTERID=") + *id;
    }
    if (out.isEmpty())
        return std::nullopt;
    // Only one log row is written, however many orders are updated.
    const QString log =
        BuildOperationLogSQL(logModule, QStringLiteral("更改标识"), QStringLiteral("更改客户订货单完工标识"));
    if (!log.isEmpty())
        out << log;
    return out;
}

} // namespace tavrin::ordersql

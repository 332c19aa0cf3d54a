/*
 * Assembles the order progress SQL from fixed fragments and the caller's SearchParts.
 * OrderProgressQuery joins the date part, the completion condition, the text and user parts and
 * the audited filter over V_ORDERBILL. OrderDeliveryQuery reads the FTYPE 103 lines of V_STOCKBILL
 * that are linked to an order, and OrderDeliveryHeading labels that panel. Both queries return
 * empty text when their input is missing or not valid.
 */
#include "reports/OrderProgressSql.h"

#include "common/SqlText.h"

#include <optional>

namespace tavrin::orderprogresssql {

QStringList OrderProgressSearchColumns()
{
    return {QStringLiteral("fbillno"),   QStringLiteral("fjingshou"), QStringLiteral("fyewuyuan"),
            QStringLiteral("fcsaddress"), QStringLiteral("fcsphone"), QStringLiteral("fcsfax"),
            QStringLiteral("fcslinker"),  QStringLiteral("fzhidan"),  QStringLiteral("FAuditor"),
            QStringLiteral("FSMSNUMBER"), QStringLiteral("fmemo"),    QStringLiteral("fdescription"),
            QStringLiteral("FCSName"),    QStringLiteral("FCPName"),  QStringLiteral("FCPXHGG")};
}

QString OrderCompletionCondition(OrderCompletion completion)
{
    switch (completion) {
    case OrderCompletion::Completed:
        // For example, FQty 10 with a null FOutQty leaves 10 to deliver, so the line counts as
        // completed only if it is closed.
        return QStringLiteral(" ((IfNull(FCLOSED,0)=1)or((FQty-IfNull(FOutQty,0)<=0))) ");
    case OrderCompletion::Open:
        return QStringLiteral(" (IfNull(FCLOSED,0)=0) and (FQty-IfNull(FOutQty,0)>0) ");
    case OrderCompletion::All:
        break;
    }
    // All, and any value the switch does not return for, gives an always-true condition, so the
    // text around it stays valid.
    return QStringLiteral(" 1=1 ");
}

QString OrderProgressQuery(const SearchParts &parts, OrderCompletion completion, bool newestFirst)
{
    // parts.dates follows "where 1=1" directly, so without it the query would have no range.
    if (parts.dates.isEmpty())
        return {};
    // FEntryID stays ascending in both orders, so the lines of one order keep their sequence.
    const QString order = newestFirst ? QStringLiteral(" order by FDate Desc,FInterID Desc,FEntryID asc ")
                                      : QStringLiteral(" order by FDate asc,FInterID asc,FEntryID asc ");
    return QStringLiteral(" select * from V_ORDERBILL where 1=1 ") + parts.dates + QStringLiteral(" and ")
           + OrderCompletionCondition(completion) + parts.text + parts.user + QStringLiteral(" and FBillStatus=")
           + SqlQuote(QStringLiteral("已审核")) + order;
}

QString OrderDeliveryQuery(const QString &orderId, const QString &entryId, bool oneLine)
{
    const auto order = SqlId(orderId);
    const auto entry = SqlId(entryId);
    // Both ids must parse, even when oneLine is false and the line id goes unused.
    if (!order || !entry)
        return {};
    QString sql = QStringLiteral(" select * from V_STOCKBILL  where FTYPE=103  and FBillStatus=")
                  + SqlQuote(QStringLiteral("已审核")) + QStringLiteral(" and IfNull(FSaleOrderInterID,0)=") + *order;
    if (oneLine)
        sql += QStringLiteral(" and IfNull(FSaleOrderEntryID,0)=") + *entry;
    return sql + QStringLiteral(" order by FDate,FInterID,FEntryID ");
}

QString OrderDeliveryHeading(bool oneLine, const QString &billNo, const QString &productName, const QString &model)
{
    if (oneLine)
        return QStringLiteral("发货明细表  →【单品明细】订货单：") + billNo + QStringLiteral("；商品：") + productName
               + QLatin1Char(' ') + model;
    return QStringLiteral("发货明细表  →【整单明细】订货单：") + billNo;
}

} // namespace tavrin::orderprogresssql

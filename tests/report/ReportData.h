#pragma once
// Rows for the report tests: goods documents, orders and products written straight into a fresh
// data set (statements separated by CR LF, for test::exec), and the March 2024 range most report
// fixtures use.
#include <QDate>
#include <QList>
#include <QString>

namespace tavrin::test {

// One document line: product id, quantity, price, line discount (amount = quantity x price).
struct ReportLine {
    int product = 1;
    QString qty;
    QString price;
    QString discount = QStringLiteral("0");
};

// A delivery note (103) or purchase bill (112) with its lines; number "D-<id>".
inline QString stockNote(int id, int kind, const QString &date, int merchant, const QString &status,
                         const QList<ReportLine> &lines)
{
    QString sql = QStringLiteral("insert into cqStockBill(FInterID,FType,FBillNo,FDate,FCSID,FBillStatus,FZhidan) "
                                 "values(%1,%2,'D-%1','%3',%4,'%5','老板')\r\n")
                      .arg(id).arg(kind).arg(date).arg(merchant).arg(status);
    int entry = 0;
    for (const ReportLine &l : lines)
        sql += QStringLiteral("insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT) "
                              "values(%1,%2,%3,%4,%5,%4*%5,%6)\r\n")
                   .arg(id).arg(++entry).arg(l.product).arg(l.qty, l.price, l.discount);
    return sql;
}

// A customer order with its lines; number "O-<id>".
inline QString orderNote(int id, const QString &date, int merchant, const QString &status, const QList<ReportLine> &lines,
                         const QString &maker = QStringLiteral("老板"))
{
    QString sql = QStringLiteral("insert into cqOrderBill(FInterID,FBillNo,FDate,FCSID,FBillStatus,FZhidan) "
                                 "values(%1,'O-%1','%2',%3,'%4','%5')\r\n")
                      .arg(id).arg(date).arg(merchant).arg(status, maker);
    int entry = 0;
    for (const ReportLine &l : lines)
        sql += QStringLiteral("insert into cqOrderBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT) "
                              "values(%1,%2,%3,%4,%5,%4*%5,%6)\r\n")
                   .arg(id).arg(++entry).arg(l.product).arg(l.qty, l.price, l.discount);
    return sql;
}

// A product; an empty model text is stored as NULL (absent), as a product saved without one.
inline QString product(int id, const QString &name, const QString &spec, const QString &initialQty = QStringLiteral("0"),
                       const QString &costPrice = QStringLiteral("0"))
{
    const QString specValue = spec.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(spec);
    return QStringLiteral("insert into cqproduct(FModelID,FCPNumber,FCPName,FCPXHGG,FINIStockQty,FSTOCKQTY,FCBPrice,FHide) "
                          "values(%1,'P%2','%3',%4,%5,%5,%6,0)\r\n")
        .arg(id).arg(id, 3, 10, QLatin1Char('0')).arg(name, specValue, initialQty, costPrice);
}

// A merchant (客户 or 供应商).
inline QString merchant(int id, const QString &name, const QString &type = QStringLiteral("客户"))
{
    return QStringLiteral("insert into picuslink(FItemID,FCSName,FCSType,FHide) values(%1,'%2','%3',0)\r\n").arg(id).arg(name, type);
}

// A line of a delivery note made from a customer order: the order line it came from and the line.
struct OrderDeliveryLine {
    int orderEntry = 1;
    ReportLine line;
};

// A delivery note (103) made from customer order `order` ("O-<order>"): stockNote's rows, each line
// pointing to its order line.
inline QString orderDelivery(int id, const QString &date, int merchant, const QString &status, int order,
                             const QList<OrderDeliveryLine> &lines)
{
    QList<ReportLine> plain;
    for (const OrderDeliveryLine &l : lines)
        plain << l.line;
    QString sql = stockNote(id, 103, date, merchant, status, plain);
    for (int i = 0; i < lines.size(); ++i)
        sql += QStringLiteral("update cqStockBillEntry set FQUOTEINTERID=%2,FQUOTEENTRYID=%3,FQUOTEBILLNO='O-%2' "
                              "where FInterID=%1 and FEntryID=%4\r\n")
                   .arg(id).arg(order).arg(lines.at(i).orderEntry).arg(i + 1);
    return sql;
}

// A fund account with its initial and current balance (the seed holds 现金 as id 1: update it instead).
inline QString fundAccount(int id, const QString &name, const QString &initial, const QString &current)
{
    return QStringLiteral("insert into cqcwaccount(FItemID,FName,FAccount,FINIBalance,FBalance,FVALID) values(%1,'%2','%2',%3,%4,1)\r\n")
        .arg(id).arg(name, initial, current);
}

// An income (type 1) or expense (type 2) document; number "SZ-<id>".
inline QString moneyNote(int id, int type, const QString &date, const QString &account, const QString &amount,
                         const QString &status, const QString &item = QStringLiteral("其他"))
{
    return QStringLiteral("insert into piperfinance(FItemID,FType,FBillNo,FDate,FStyle,FAccount,FAmount,FBillStatus,FZhidan) "
                          "values(%1,%2,'SZ-%1','%3','%4','%5',%6,'%7','老板')\r\n")
        .arg(id).arg(type).arg(date, item, account, amount, status);
}

inline QDate marchFirst() { return QDate(2024, 3, 1); }
inline QDate marchLast() { return QDate(2024, 3, 31); }

} // namespace tavrin::test

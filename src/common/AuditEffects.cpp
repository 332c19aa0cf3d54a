// Statements of the effects of audited documents (see AuditEffects.h).
#include "common/AuditEffects.h"

#include "common/BillKinds.h"
#include "common/Failure.h"
#include "common/SqlText.h"
#include "server/DataSet.h"
#include "server/Session.h"
#include "server/uniType.h"

#include <cmath>

namespace tavrin {

namespace {

// "-x" for "x" and "x" for "-x", on a number text already checked.
QString negated(const QString &number)
{
    // Only the sign is flipped: "-2.5" becomes "2.5" and "3" becomes "-3".
    if (number.startsWith(QLatin1Char('-')))
        return number.mid(1);
    return QLatin1Char('-') + number;
}

// Rounding to the nearest integer with halves to the even neighbour.
std::optional<qint64> roundEven(double v)
{
    // The bound 9e15 lies below 2^53, where every double is an exact integer, so the cast cannot
    // overflow. nearbyint uses the current rounding mode, which by default sends halves to even:
    // 2.5 gives 2 and 3.5 gives 4.
    if (!std::isfinite(v) || std::fabs(v) > 9.0e15)
        return std::nullopt;
    return qint64(std::nearbyint(v));
}

} // namespace

PointsParas PointsParas::fromSysParas()
{
    const TSysParas &sys = SessionSysParas();
    return PointsParas{sys.IFJIFENGUANLI().text(), sys.JIFENSTYLE(), sys.HOWMUCHJIFEN()};
}

QString JoinBatchLines(const QStringList &statements)
{
    // An empty list gives an empty text, and every statement, the last one included, ends with
    // "\r\n".
    QString text;
    for (const QString &s : statements)
        text += s + QStringLiteral("\r\n");
    return text;
}

QString StockBillLinesSQL(const QString &interId)
{
    // From the tables themselves: a line whose product is gone stays, with FProductID NULL.
    return QStringLiteral("select e.FInterID,e.FEntryID,h.FBillNo,e.FModelID,e.FQTY as FQty,p.FCPJIFEN,"
                          "p.FModelID as FProductID,p.FCPName,p.FCPXHGG from cqStockBillEntry e "
                          "join cqStockBill h on h.FInterID=e.FInterID "
                          "left join cqproduct p on p.FModelID=e.FModelID where e.FInterID=")
        + interId + QStringLiteral(" order by e.FEntryID");
}

QList<StockBillLine> StockBillLinesOf(const DataSet &rows)
{
    QList<StockBillLine> out;
    DataSet ds = rows;
    // A copy is walked because first() and next() move a cursor, and the argument is const.
    for (ds.first(); !ds.eof(); ds.next()) {
        StockBillLine line{ds.text(QStringLiteral("FBillNo")), ds.text(QStringLiteral("FModelID")),
                           ds.text(QStringLiteral("FQty")), ds.text(QStringLiteral("FCPJIFEN"))};
        line.entryId = ds.text(QStringLiteral("FEntryID"));
        line.productExists = !ds.isNull(QStringLiteral("FProductID"));
        // Each part is trimmed, then the joined text is trimmed again, so a missing part leaves no
        // stray space: "Pen" and "" give "Pen".
        line.productLabel = (ds.text(QStringLiteral("FCPName")).trimmed() + QLatin1Char(' ')
                             + ds.text(QStringLiteral("FCPXHGG")).trimmed()).trimmed();
        out << line;
    }
    return out;
}

QList<OrderLineGroup> OrderLineGroupsOf(const DataSet &rows)
{
    QList<OrderLineGroup> out;
    DataSet ds = rows;
    for (ds.first(); !ds.eof(); ds.next())
        out << OrderLineGroup{ds.text(QStringLiteral("FSaleOrderInterID")),
                              ds.text(QStringLiteral("FSaleOrderEntryID")), ds.text(QStringLiteral("FQty"))};
    return out;
}

QString StockBillNetAmountSQL(const QString &interId)
{
    return QStringLiteral("select sum(IfNull(FAmount,0)-IfNull(FZhekouAmount,0)) from cqStockBillEntry where FInterID=")
        + interId;
}

QString OrderOutQtyGroupsSQL(const QString &interId)
{
    return QStringLiteral(" select FSaleOrderInterID,FSaleOrderEntryID,SUM(FQty) as FQty from V_STOCKBILL "
                          " where FInterID=")
        + interId + QStringLiteral(" group by FSaleOrderInterID,FSaleOrderEntryID ");
}

bool ComputeBillPoints(const QList<StockBillLine> &lines, const QString &netAmount, const PointsParas &points,
                       qint64 &n, QString *error)
{
    // n is zeroed first, so every return, including a failure, leaves n defined. Any style other
    // than "1" or "2" earns 0 with true.
    n = 0;
    if (points.manage != QLatin1String("1"))
        return true;
    // Rounding each step gives a different result from rounding the sum. Take qty 1.5 at 3 points
    // per unit (4.5, rounds to 4), then qty 1 at 0.5 points (4 + 0.5 = 4.5, rounds to 4): the
    // total is 4, where the unrounded sum 5 would give 5.
    if (points.style == QLatin1String("2")) {
        // By product: the running total is rounded after every line.
        double total = 0;
        for (const StockBillLine &line : lines) {
            const auto q = ParseNumber(line.qty);
            if (!q)
                return fail(error, QStringLiteral("数量不是数字：") + line.qty);
            const auto per = ParseNumber(line.cpJifen);
            if (!per)
                return fail(error, QStringLiteral("商品积分不是数字：") + line.cpJifen);
            const auto r = roundEven(total + *q * *per);
            if (!r)
                return fail(error, QStringLiteral("积分超出范围"));
            total = double(*r);
        }
        n = qint64(total);
    } else if (points.style == QLatin1String("1")) {
        // By amount: one point per HOWMUCHJIFEN of the net amount; a per-amount that is not a
        // number, or is zero in any spelling, earns nothing.
        const QString per = points.perAmount.trimmed();
        const auto perValue = ParseNumber(per, EmptyText::IsError);
        // A per-amount of "0", "0.00", empty or not a number skips the division, so it never
        // divides by zero. For example, a net amount of 250 at 100 per point gives 2.5, which
        // rounds to 2, and 350 gives 3.5, which rounds to 4.
        if (per != QLatin1String("0") && perValue && *perValue != 0) {
            const auto net = ParseNumber(netAmount);
            if (!net)
                return fail(error, QStringLiteral("单据金额不是数字：") + netAmount);
            const auto r = roundEven(*net / *perValue);
            if (!r)
                return fail(error, QStringLiteral("积分超出范围"));
            n = *r;
        }
    }
    return true;
}

bool ComposeStockBillEffects(const StockBillEffectInputs &in, QStringList &statements, QString *error)
{
    // statements is cleared first and assigned only at the end, so on any failure the caller holds
    // no statements.
    statements.clear();
    if (!MovesStock(in.billType))
        return fail(error, QStringLiteral("单据类型不是发货单或进货单：%1").arg(in.billType));
    const auto interId = SqlId(in.interId);
    if (!interId)
        return fail(error, QStringLiteral("单据内码无效：") + in.interId);
    const auto csId = SqlId(in.csId);
    if (!csId)
        return fail(error, QStringLiteral("往来单位内码无效：") + in.csId);
    const bool delivery = in.billType == billkind::Delivery;
    const bool pointsManaged = delivery && in.points.manage == QLatin1String("1");

    QStringList out;
    // Stock: a delivery takes away, a purchase adds; the reversal does the opposite.
    const bool stockDown = delivery != in.reversal;
    for (const StockBillLine &line : in.lines) {
        const auto q = SqlNumber(line.qty);
        if (!q)
            return fail(error, QStringLiteral("数量不是数字：") + line.qty);
        // A line with no product id targets FModelID=0 rather than failing.
        const auto m = line.modelId.trimmed().isEmpty() ? std::optional<QString>(QStringLiteral("0"))
                                                       : SqlId(line.modelId);
        if (!m)
            return fail(error, QStringLiteral("商品内码无效：") + line.modelId);
        out << QStringLiteral("update cqproduct set FStockQty=%1 where FModelID=%2")
                   .arg(RoundedMoveSql(QStringLiteral("IfNull(FStockQty,0)"), stockDown ? u'-' : u'+', *q, in.qtyPattern),
                        *m);
    }

    // Receivable (103) or payable (112) by the net amount.
    const QString netText = in.netAmount.trimmed().isEmpty() ? QStringLiteral("0.00") : in.netAmount;
    const auto net = SqlNumber(netText);
    if (!net)
        return fail(error, QStringLiteral("单据金额不是数字：") + in.netAmount);
    // A delivery moves the customer's receivable column and a purchase the supplier's payable
    // column; an audit adds the net amount and a reversal subtracts it.
    const QString col = delivery ? QStringLiteral("FCQIANKUAN") : QStringLiteral("FSQIANKUAN");
    out << QStringLiteral("update picuslink set %1=%2 where FItemID=%3")
               .arg(col, RoundedMoveSql(QStringLiteral("IfNull(%1,0)").arg(col), in.reversal ? u'-' : u'+',
                                        *net, in.amountPattern),
                    *csId);

    // Member points of a delivery note.
    if (pointsManaged) {
        if (!in.reversal) {
            qint64 n = 0;
            if (!ComputeBillPoints(in.lines, netText, in.points, n, error))
                return false;
            // With no lines the history memo carries an empty bill number.
            const QString billNo = in.lines.isEmpty() ? QString() : in.lines.first().billNo;
            out << QStringLiteral("update picuslink set FCSJIFEN=IfNull(FCSJIFEN,0)+(%1) where FItemID=%2")
                       .arg(n)
                       .arg(*csId);
            // The history row is keyed by FFAHUOID = the document's interId, which is what the
            // reversal sums and deletes.
            out << QStringLiteral("Insert into piCSJIFEN(FCSID,FJIFEN,FFAHUOID,FSTYLE,FOPERATOR,FMEMO)Values(")
                    + *csId + QLatin1Char(',') + QString::number(n) + QLatin1Char(',') + *interId
                    + QLatin1Char(',') + SqlQuote(QStringLiteral("发货增加积分")) + QLatin1Char(',')
                    + SqlQuote(in.userName) + QLatin1Char(',') + SqlQuote(QStringLiteral("发货单号:") + billNo)
                    + QLatin1Char(')');
        } else {
            // The reversal takes back what the note's history rows granted, not a figure computed
            // anew with settings that may have changed since the audit.
            out << QStringLiteral("update picuslink set FCSJIFEN=IfNull(FCSJIFEN,0)-(select IfNull(sum(FJIFEN),0) "
                                  "from piCSJIFEN where FFAHUOID=%1) where FItemID=%2")
                       .arg(*interId, *csId);
            out << QStringLiteral("delete from piCSJIFEN where FFAHUOID=") + *interId;
        }
    }
    statements = out;
    return true;
}

bool ComposeOrderOutQty(const QList<OrderLineGroup> &groups, int Sign, QStringList &statements, QString *error)
{
    statements.clear();
    QStringList out;
    for (const OrderLineGroup &g : groups) {
        // Lines that did not come from an order have no order link.
        const auto orderId = SqlId(g.orderInterId);
        const auto entryId = SqlId(g.orderEntryId);
        if (!orderId || !entryId)
            continue;
        const QString qtyText = g.qty.trimmed().isEmpty() ? QStringLiteral("0.00") : g.qty.trimmed();
        auto q = SqlNumber(qtyText);
        if (!q)
            return fail(error, QStringLiteral("数量不是数字：") + g.qty);
        // Only -1 negates; any other Sign adds the quantity as read.
        if (Sign == -1)
            q = negated(*q);
        const QString where = QStringLiteral(" where FInterID=%1 and FEntryID=%2").arg(*orderId, *entryId);
        const QString pattern = QtyPattern();
        out << QStringLiteral(" update cqOrderBillEntry set FOutQty=")
                + RoundedMoveSql(QStringLiteral("IfNull(FOutQty,0.00)"), u'+', *q, pattern) + where;
        // FNoOutQty is computed from FOutQty, so this must follow the FOutQty update to see the
        // moved value. Each group therefore yields exactly two statements, in this order.
        out << QStringLiteral(" update cqOrderBillEntry set FNoOutQty=")
                + RoundedMoveSql(QStringLiteral("IfNull(FQty,0.00)"), u'-', QStringLiteral("IfNull(FOutQty,0.00)"), pattern)
                + QLatin1Char(' ') + where;
    }
    statements = out;
    return true;
}

namespace {

bool buildArrears(const QString &CSID, const QString &Amount, int BillType, bool reversal, QString &sql,
                  QString *error)
{
    sql.clear();
    // Other bill types return true with an empty sql, meaning no effect.
    if (BillType != billkind::Receipt && BillType != billkind::Payment)
        return true;
    const auto csId = SqlId(CSID);
    if (!csId)
        return fail(error, QStringLiteral("往来单位内码无效：") + CSID);
    const auto amount = SqlNumber(Amount, EmptyText::IsError);
    if (!amount)
        return fail(error, QStringLiteral("金额不是数字：") + Amount);
    const QString col = BillType == billkind::Receipt ? QStringLiteral("FCQIANKUAN") : QStringLiteral("FSQIANKUAN");
    sql = QStringLiteral("update picuslink set %1=%2 where FItemID=%3")
              .arg(col, RoundedMoveSql(QStringLiteral("IfNull(%1,0)").arg(col), reversal ? u'+' : u'-', *amount,
                                       JinePattern()),
                   *csId);
    return true;
}

bool buildAccount(const QString &AccountName, const QString &Amount, int JournalType, bool reversal, QString &sql,
                  QString *error)
{
    sql.clear();
    if (JournalType != billkind::Income && JournalType != billkind::Expense)
        return true;
    const auto amount = SqlNumber(Amount, EmptyText::IsError);
    if (!amount)
        return fail(error, QStringLiteral("金额不是数字：") + Amount);
    // Income adds on audit and expense subtracts, and a reversal flips both; an empty sql with
    // true is returned for other journal types.
    const bool add = (JournalType == billkind::Income) != reversal;
    sql = QStringLiteral("update cqcwaccount set FBalance=")
        + RoundedMoveSql(QStringLiteral("IfNull(FBalance,0)"), add ? u'+' : u'-', *amount, JinePattern())
        + QStringLiteral(" where FName=") + SqlQuote(AccountName);
    return true;
}

} // namespace

bool BuildArrearsAuditSQL(const QString &CSID, const QString &Amount, int BillType, QString &sql, QString *error)
{
    // The audit and unaudit wrappers differ only in the reversal flag they pass: false for the
    // audit, true for the unaudit.
    return buildArrears(CSID, Amount, BillType, false, sql, error);
}

bool BuildArrearsUnauditSQL(const QString &CSID, const QString &Amount, int BillType, QString &sql, QString *error)
{
    return buildArrears(CSID, Amount, BillType, true, sql, error);
}

bool BuildAccountAuditSQL(const QString &AccountName, const QString &Amount, int JournalType, QString &sql,
                          QString *error)
{
    return buildAccount(AccountName, Amount, JournalType, false, sql, error);
}

bool BuildAccountUnauditSQL(const QString &AccountName, const QString &Amount, int JournalType, QString &sql,
                            QString *error)
{
    return buildAccount(AccountName, Amount, JournalType, true, sql, error);
}

} // namespace tavrin

// The journal's mirror row of an audited receipt or payment (see FinanceMirror.h).
#include "common/FinanceMirror.h"

#include "common/BillKinds.h"
#include "common/BillNo.h"
#include "common/SqlText.h"
#include "common/uniPublic.h"

#include <QStringList>

namespace tavrin {

namespace {

// Stores the reason only when the caller passed a place for it, and returns false so callers can
// write "return mirrorFail(...)".
bool mirrorFail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Receipts link through FSHOUKUANID and payments through FFUKUANID; any other kind is refused with
// its number in the message. The insert uses this only to refuse other kinds.
bool mirrorSourceColumn(int sourceKind, QString &column, QString *error)
{
    if (sourceKind == billkind::Receipt)
        column = QStringLiteral("FSHOUKUANID");
    else if (sourceKind == billkind::Payment)
        column = QStringLiteral("FFUKUANID");
    else
        return mirrorFail(error, QStringLiteral("不是收款单或付款单：%1").arg(sourceKind));
    return true;
}

} // namespace

bool BuildFinanceMirrorSQL(const FinanceMirrorInputs &in, QString &sql, QString *error)
{
    // sql is cleared first so that every refusal leaves it empty. The checks run in order, and the
    // first failure sets the reason.
    sql.clear();
    QString column;
    if (!mirrorSourceColumn(in.sourceKind, column, error))
        return false;
    const bool income = in.sourceKind == billkind::Receipt;
    const auto amount = SqlNumber(in.amount, EmptyText::IsError);
    if (!amount)
        return mirrorFail(error, QStringLiteral("金额不是数字：") + in.amount);
    // A ready sourceIdSql expression takes precedence over sourceId, which must otherwise be a
    // positive id.
    const auto source = in.sourceIdSql.isEmpty() ? SqlPositiveId(in.sourceId) : std::optional<QString>(in.sourceIdSql);
    if (!source)
        return mirrorFail(error, QStringLiteral("来源单据内码无效：") + in.sourceId);
    const auto csId = SqlId(in.csId, EmptyText::IsZero);
    if (!csId)
        return mirrorFail(error, QStringLiteral("往来单位内码无效：") + in.csId);
    // Without an itemId, the new id is computed inside the statement as NewDocumentIdSQL plus one;
    // a given itemId must be a positive id.
    QString itemId =
        QLatin1Char('(') + NewDocumentIdSQL(QStringLiteral("piperfinance"), QStringLiteral("FItemID")) + QStringLiteral(")+1");
    if (!in.itemId.trimmed().isEmpty()) {
        const auto id = SqlPositiveId(in.itemId);
        if (!id)
            return mirrorFail(error, QStringLiteral("收支单内码无效：") + in.itemId);
        itemId = *id;
    }
    // Receipts draw an income bill number and payments an expense one.
    const QString billNo = DrawnBillNoSQL(income ? billkind::Income : billkind::Expense, {in.billNo, in.billNoHead});
    if (billNo.isEmpty())
        return mirrorFail(error, QStringLiteral("收支单号为空"));
    const QString zero = QStringLiteral("0");
    // The values follow the column list. The source id and the amount fill the receipt or payment
    // column of each pair, and the other column gets 0. The user name fills FZhidan, FJingShou and
    // FAuditor.
    const QStringList values{
        itemId,
        billNo,
        SqlQuote(QStringLiteral("已审核")),
        income ? QStringLiteral("1") : QStringLiteral("2"),
        SqlQuote(income ? QStringLiteral("销售收入") : QStringLiteral("采购支出")),
        SqlQuote(in.account),
        SqlQuote(in.date),
        *amount,
        SqlQuote(in.userName),
        SqlQuote(in.userName),
        SqlQuote(in.userName),
        *csId,
        income ? *source : zero,
        income ? zero : *source,
        income ? *amount : zero,
        income ? zero : *amount,
        in.memoSql.isEmpty() ? SqlQuote(in.memo) : in.memoSql,
    };
    sql = QStringLiteral("insert into piperfinance(FItemID,FBillNo,FBillStatus,FType,FStyle,FAccount,FDate,FAmount,"
                         "FZhidan,FJingShou,FAuditor,FCSID,FSHOUKUANID,FFUKUANID,FTMPSHOURUAMOUNT,FTMPZHICHUAMOUNT,"
                         "FMemo) values(")
        + values.join(QLatin1Char(',')) + QLatin1Char(')');
    return true;
}

bool BuildFinanceMirrorDeleteSQL(int sourceKind, const QString &sourceId, QString &sql, QString *error)
{
    sql.clear();
    QString column;
    if (!mirrorSourceColumn(sourceKind, column, error))
        return false;
    const auto source = SqlPositiveId(sourceId);
    if (!source)
        return mirrorFail(error, QStringLiteral("来源单据内码无效：") + sourceId);
    // Removes every mirror row whose source column, chosen by kind, holds that id.
    sql = QStringLiteral("delete from piperfinance where %1=%2").arg(column, *source);
    return true;
}

} // namespace tavrin

/*
 * Implements the save checks as functions over texts and line values, each returning an empty
 * BillRefusal when its rule holds or one filled by refusal(). Line sums parse each cell with
 * Decimal, counting unparsable cells as 0. CheckHeaderAmounts rewrites the totals in place, which
 * is where a blank discounted total takes the amount and a blank rate "100.00" before any later
 * check reads them.
 */
#include "common/bill/BillSaveRules.h"

#include "common/Decimal.h"
#include "common/bill/BillLineEntry.h"
#include "server/uniType.h"

namespace tavrin {

namespace {

BillRefusal refusal(const QString &text, BillFocus focus)
{
    BillRefusal r;
    r.text = text;
    r.focus = focus;
    return r;
}

// The sum of a field over the lines; a cell that is no number counts as 0.
Decimal lineSum(const QList<BillLineValues> &lines, const QString &field)
{
    Decimal sum;
    for (const BillLineValues &l : lines)
        sum += Decimal::parse(l.cell(field)).value_or(Decimal());
    return sum;
}

} // namespace

BillRefusal CheckBillHead(const QString &merchantId, const QString &merchantLabel, const QString &billNo,
                          const QString &numberRequired)
{
    // The id is trimmed first, so " 0 " counts as no merchant; the label "客户名称:" gives
    // 必须输入【客户名称】！.
    const QString id = merchantId.trimmed();
    if (id.isEmpty() || id == QLatin1String("0")) {
        QString label = merchantLabel;
        label.remove(QLatin1Char(':'));
        return refusal(QStringLiteral("必须输入【") + label.trimmed() + QStringLiteral("】！"), BillFocus::Merchant);
    }
    if (billNo.trimmed().isEmpty())
        return refusal(numberRequired, BillFocus::BillNo);
    return {};
}

BillRefusal CheckBillHasLines(const QList<BillLineValues> &lines)
{
    if (lines.isEmpty())
        return refusal(QStringLiteral("必须在表格至少录入一个商品！"), BillFocus::None);
    return {};
}

QList<BillRequiredColumn> RequiredColumnsOf(const QList<TCols> &columns)
{
    QList<BillRequiredColumn> out;
    for (const TCols &c : columns)
        if (c.FNULL != 0)
            out << BillRequiredColumn{c.ffieldname, c.fshowname, c.FEDITORTYPE == QLatin1String("edFloat")};
    return out;
}

BillRefusal CheckRequiredColumns(const QList<BillLineValues> &lines, const QList<BillRequiredColumn> &required)
{
    BillRefusal last;
    // Each required column is scanned line by line until its first incomplete cell, and last is
    // overwritten per column, so the refusal names the last incomplete column in order together
    // with that column's first incomplete line. A number cell that does not parse ends that
    // column's scan at that line.
    for (const BillRequiredColumn &c : required) {
        for (int i = 0; i < lines.size(); ++i) {
            const QString t = lines[i].cell(c.field).trimmed();
            bool incomplete = t.isEmpty();
            if (!incomplete && c.number) {
                const std::optional<Decimal> v = Decimal::parse(t, EmptyText::IsError);
                if (!v)
                    break;   // no number: the batch refuses it by line and column
                incomplete = v->isZero();
            }
            if (incomplete) {
                last = refusal(QStringLiteral("【") + c.caption + QStringLiteral("】列数据录入不完整，请检查！"),
                               BillFocus::Cell);
                last.line = i;
                last.field = c.field;
                last.warning = true;
                break;
            }
        }
    }
    return last;
}

BillRefusal CheckHeaderAmounts(BillTotalsText &totals)
{
    totals.discounted = totals.discounted.trimmed();
    totals.amount = totals.amount.trimmed();
    totals.rate = totals.rate.trimmed();
    // The fallback uses the already trimmed amount, so when both are blank the discounted text
    // stays empty and is refused as no number.
    if (totals.discounted.isEmpty())
        totals.discounted = totals.amount;
    if (!Decimal::parse(totals.discounted, EmptyText::IsError))
        return refusal(QStringLiteral("【折后金额】录入错误！"), BillFocus::Discounted);
    if (totals.rate.isEmpty())
        totals.rate = QStringLiteral("100.00");
    if (!Decimal::parse(totals.rate, EmptyText::IsError))
        return refusal(QStringLiteral("【折扣率】录入错误！"), BillFocus::Rate);
    return {};
}

BillRefusal CheckDiscountConsistency(const QList<BillLineValues> &lines, const QString &discounted)
{
    const Decimal total = lineSum(lines, QStringLiteral("FAMOUNT"));
    const Decimal discounts = lineSum(lines, QStringLiteral("FZHEKOUAMOUNT"));
    const Decimal net = Decimal::parse(discounted).value_or(Decimal());
    // Both sides are rounded to 4 decimals before comparing; e.g. amounts 100 + 50, discounts 10 +
    // 5 and a discounted total of 135 give 150 = 150 and pass.
    if ((net + discounts).rounded(4) != total.rounded(4))
        return refusal(QStringLiteral("【折扣率】【折扣金额】运算错误！\r请截图发给您的软件服务商，以便查找原因。"),
                       BillFocus::BillNo);
    return {};
}

} // namespace tavrin

// Balance queries (see Balance.h).
#include "common/Balance.h"

#include "common/Failure.h"
#include "common/ReadBatch.h"
#include "common/SqlText.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QDate>

namespace tavrin {

namespace {

// Status test shared by the arrears and stock queries. A NULL FBillStatus is read as the unaudited
// text, so only rows stored with the audited text pass. It has no leading "and", so callers join
// it themselves.
const QString kAudited = QStringLiteral(" IfNull(FBillStatus,'未审核')='已审核'");

// Condition S and T of the arrears and stock queries: audited, dated strictly before the date.
QString auditedBefore(const QString &date)
{
    return kAudited + QStringLiteral(" and ") + QStringLiteral(" FDate<") + SqlQuote(date);
}

// S' and T' of the account queries.
QString accountAuditedBefore(const QString &date)
{
    // Unlike auditedBefore, this text begins with " and " so it is appended straight after a where
    // condition. It compares FBillStatus without IfNull, so a NULL status never matches.
    return QStringLiteral(" and FBillStatus=") + SqlQuote(QStringLiteral("已审核")) + QStringLiteral(" and FDate<")
        + SqlQuote(date);
}

// Only modes 2 and 6 put the date into their SQL, so only they require a valid yyyy-MM-dd date;
// the other modes ignore Date.
bool needsDate(int mode)
{
    return mode == 2 || mode == 6;
}

// Modes 5, 6 and 12 put the key unquoted into an FItemID or FModelID comparison, so it must pass
// SqlId first. Account keys are names that accountPlan quotes instead, and mode 11 quotes its
// document number.
bool needsId(BalanceKind kind, int mode)
{
    if (kind == BalanceKind::Account)
        return false;
    return mode == 5 || mode == 6 || mode == 12;
}

// Customers use deliveries (FTYPE=103) less receipts, and suppliers use purchases (FTYPE=112) less
// payments; the five names below are the only difference between the two. An unlisted mode leaves
// plan empty, which figures shows as "0".
void arrearsPlan(bool customer, const QString &key, int mode, const QString &date, BalancePlan &plan)
{
    const QString cur = customer ? QStringLiteral("FCQIANKUAN") : QStringLiteral("FSQIANKUAN");
    const QString ini = customer ? QStringLiteral("FCINIQIANKUAN") : QStringLiteral("FSINIQIANKUAN");
    const QString type = customer ? QStringLiteral("FTYPE=103") : QStringLiteral("FTYPE=112");
    const QString money = customer ? QStringLiteral("cqsaleshoukuan") : QStringLiteral("cqcgfukuan");
    const QString link = customer ? QStringLiteral("FOutStockNo") : QStringLiteral("FInStockNo");
    auto &t = plan.terms;
    switch (mode) {
    case 1:
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(%1),0.00) from picuslink ").arg(cur), 1};
        break;
    case 2:
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(%1),0.00) from picuslink ").arg(ini), 1};
        // As-of total: the stored opening arrears of all rows, plus each audited bill's amount net
        // of discount before the date, minus each audited receipt or payment before it. E.g.
        // opening 500, bills 300 and paid 200 give 600.
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(FAMOUNT-FZHEKOUAMOUNT),0.00) from V_STOCKBILL  where ")
                             + type + QStringLiteral(" and ") + auditedBefore(date),
                         1};
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(FAMOUNT),0.00) from %1  where ").arg(money)
                             + auditedBefore(date),
                         -1};
        break;
    case 5:
        // Mode 5 reads the stored current figure of the row instead of summing documents; key is
        // already the SqlId result here.
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(%1),0.00) from picuslink where FItemID=").arg(cur) + key, 1};
        break;
    case 6:
        t << BalanceTerm{QStringLiteral("select IfNull(sum(%1),0.00) from picuslink where FItemID=").arg(ini) + key, 1};
        // The same three terms as mode 2, narrowed to one merchant: by FItemID on picuslink and by
        // FCSID on the documents.
        t << BalanceTerm{QStringLiteral("select IfNull(sum(FAMOUNT-FZHEKOUAMOUNT),0.00) from V_STOCKBILL where FCSID=")
                             + key + QStringLiteral(" and ") + type + QStringLiteral(" and ") + auditedBefore(date),
                         1};
        t << BalanceTerm{QStringLiteral("select IfNull(sum(FAMOUNT),0.00) from %1 where FCSID=").arg(money) + key
                             + QStringLiteral(" and ") + auditedBefore(date),
                         -1};
        break;
    case 11:
        // Open amount of one document: its audited amount net of discount, found by bill number,
        // minus the audited receipts or payments that carry that number in FOutStockNo or
        // FInStockNo. No date limit applies in this mode.
        t << BalanceTerm{QStringLiteral("select IfNull(sum(FAMOUNT-FZHEKOUAMOUNT),0.00) from V_STOCKBILL where "
                                        "IfNull(FBillNo,\"\")=")
                             + SqlQuote(key) + QStringLiteral(" and ") + type + QStringLiteral(" and ") + kAudited,
                         1};
        t << BalanceTerm{QStringLiteral("select IfNull(sum(FAMOUNT),0.00) from %1 where IfNull(%2,\"\")=")
                                 .arg(money, link)
                             + SqlQuote(key) + QStringLiteral(" and ") + kAudited,
                         -1};
        break;
    case 12:
        // Mode 12 is the stored opening figure only, with no documents added.
        t << BalanceTerm{QStringLiteral("select IfNull(sum(%1),0.00) from picuslink where FItemID=").arg(ini) + key, 1};
        break;
    default:
        break;
    }
}

// Quantity counterpart of arrearsPlan: purchases (FTYPE=112) add to stock and deliveries
// (FTYPE=103) take from it, both read from V_STOCKBILL. Mode 11 never arrives here, because
// BuildBalancePlan returns an empty plan for it first.
void stockPlan(const QString &key, int mode, const QString &date, BalancePlan &plan)
{
    auto &t = plan.terms;
    switch (mode) {
    case 1:
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(FSTOCKQTY),0.00) from cqproduct "), 1};
        break;
    case 2:
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(FINISTOCKQTY),0.00) from cqproduct "), 1};
        // E.g. an opening quantity of 10, with 6 purchased and 4 delivered before the date, gives
        // 12.
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(FQTY),0.00) from V_STOCKBILL  where FTYPE=112 and ")
                             + auditedBefore(date),
                         1};
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(FQTY),0.00) from V_STOCKBILL  where FTYPE=103 and ")
                             + auditedBefore(date),
                         -1};
        break;
    case 5:
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(FSTOCKQTY),0.00) from cqproduct where FModelID=") + key, 1};
        break;
    case 6:
        // The product's lines are found through the line index by product; the unary "+" keeps the
        // planner from walking every document of the kind before the date first (without
        // statistics it takes that path, which grows with all documents, not the product's lines).
        t << BalanceTerm{QStringLiteral("select IfNull(sum(FINISTOCKQTY),0.00) from cqproduct where FModelID=") + key, 1};
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(FQTY),0.00) from V_STOCKBILL  where FModelID=") + key
                             + QStringLiteral(" and +FTYPE=112 and ") + auditedBefore(date),
                         1};
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(FQTY),0.00) from V_STOCKBILL  where FModelID=") + key
                             + QStringLiteral(" and +FTYPE=103 and ") + auditedBefore(date),
                         -1};
        break;
    case 12:
        t << BalanceTerm{QStringLiteral("select IfNull(sum(FINISTOCKQTY),0.00) from cqproduct where FModelID=") + key, 1};
        break;
    default:
        break;
    }
}

// Balances come from cqcwaccount, plus the income rows (FTYPE=1, added) and minus the expense rows
// (FTYPE=2) of piperfinance, matched to the account by FAccount. name is the raw Key and is quoted
// here. An empty name widens modes 5, 6 and 12 to all accounts, so mode 5 then equals mode 1 and
// mode 6 equals mode 2.
void accountPlan(const QString &name, int mode, const QString &date, BalancePlan &plan)
{
    auto &t = plan.terms;
    const bool named = !name.isEmpty();
    switch (mode) {
    case 1:
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(FBalance),0.00) from cqcwaccount "), 1};
        break;
    case 2:
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(FINIBalance),0.00) from cqcwaccount "), 1};
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(FAmount),0.00) from piperfinance  where FTYPE=1 ")
                             + accountAuditedBefore(date),
                         1};
        t << BalanceTerm{QStringLiteral(" select IfNull(sum(FAMOUNT),0.00) from piperfinance  where FTYPE=2 ")
                             + accountAuditedBefore(date),
                         -1};
        break;
    case 5:
        if (named)
            t << BalanceTerm{QStringLiteral(" select IfNull(sum(FBalance),0.00) from cqcwaccount where FName=")
                                 + SqlQuote(name),
                             1};
        else
            t << BalanceTerm{QStringLiteral(" select IfNull(sum(FBalance),0.00) from cqcwaccount "), 1};
        break;
    case 6:
        if (named) {
            t << BalanceTerm{QStringLiteral("select IfNull(sum(FINIBalance),0.00) from cqcwaccount where FName=")
                                 + SqlQuote(name),
                             1};
            t << BalanceTerm{QStringLiteral(" select IfNull(sum(FAmount),0.00) from piperfinance where FTYPE=1 and "
                                            "FAccount=")
                                 + SqlQuote(name) + accountAuditedBefore(date),
                             1};
            t << BalanceTerm{QStringLiteral(" select IfNull(sum(FAmount),0.00) from piperfinance where FTYPE=2 and "
                                            "FAccount=")
                                 + SqlQuote(name) + accountAuditedBefore(date),
                             -1};
        } else {
            t << BalanceTerm{QStringLiteral("select IfNull(sum(FINIBalance),0.00) from cqcwaccount "), 1};
            t << BalanceTerm{QStringLiteral(" select IfNull(sum(FAmount),0.00) from piperfinance where FTYPE=1 ")
                                 + accountAuditedBefore(date),
                             1};
            t << BalanceTerm{QStringLiteral(" select IfNull(sum(FAmount),0.00) from piperfinance where FTYPE=2 ")
                                 + accountAuditedBefore(date),
                             -1};
        }
        break;
    case 12:
        if (named)
            t << BalanceTerm{QStringLiteral("select sum(IfNull(FINIBalance,0)) from cqcwaccount where FName=")
                                 + SqlQuote(name),
                             1};
        else
            t << BalanceTerm{QStringLiteral("select sum(IfNull(FINIBalance,0)) from cqcwaccount "), 1};
        break;
    default:
        break;
    }
}

// The figures of several modes of one key, every term of them in one call (a single term as one
// value read).
bool figures(BalanceKind kind, const QString &key, const QList<int> &modes, const QString &date, QStringList &out,
             QString *error)
{
    // out is cleared first and assigned only at the end, so every false return leaves it empty
    // rather than holding some modes' figures.
    out.clear();
    QList<BalancePlan> plans;
    qsizetype terms = 0;
    for (const int mode : modes) {
        BalancePlan plan;
        // An invalid key or date in any one mode fails the whole call before anything is read.
        if (!BuildBalancePlan(kind, key, mode, date, plan, error))
            return false;
        terms += plan.terms.size();
        plans << plan;
    }
    QList<QString> replies;
    // One term in total means exactly one plan holds it; that term is read alone and the empty
    // plans are skipped. With no terms at all, nothing is read.
    if (terms == 1) {
        QString value;
        for (const BalancePlan &plan : plans)
            if (!plan.none() && !DATASRV_GetValue(plan.terms.front().sql, value))
                return fail(error, QStringLiteral("读取余额失败"));
        replies << value;
    } else if (terms > 1) {
        // Every term of every plan is queued in plan order, and at keeps each term's slot, so
        // replies come back in that same order.
        ReadBatch reads;
        QList<int> at;
        for (const BalancePlan &plan : plans)
            for (const BalanceTerm &term : plan.terms)
                at << reads.add(term.sql);
        if (!reads.run())
            return fail(error, QStringLiteral("读取余额失败"));
        for (const int i : at)
            replies << reads.value(i);
    }
    QStringList texts;
    // next walks replies in step with the plans, and each non-empty plan takes its own slice. E.g.
    // stock modes {1, 6, 11}: mode 1 takes reply 0, mode 6 takes replies 1 to 3, and mode 11, an
    // empty plan, gives "0" and takes none.
    qsizetype next = 0;
    for (const BalancePlan &plan : plans) {
        if (plan.none()) {
            texts << QStringLiteral("0");
            continue;
        }
        double value = 0;
        if (!CombineBalanceReplies(plan, replies.mid(next, plan.terms.size()), value, error))
            return false;
        next += plan.terms.size();
        // Stock figures are quantities and use FormatQty; every other kind is an amount and uses
        // FormatJine.
        texts << (kind == BalanceKind::Stock ? FormatQty(value) : FormatJine(value));
    }
    out = texts;
    return true;
}

bool figure(BalanceKind kind, const QString &key, int mode, const QString &date, QString &out, QString *error)
{
    QStringList texts;
    if (!figures(kind, key, {mode}, date, texts, error)) {
        out.clear();
        return false;
    }
    // On success texts holds the single mode's figure; the "0" default covers only an empty list.
    out = texts.value(0, QStringLiteral("0"));
    return true;
}

} // namespace

bool BuildBalancePlan(BalanceKind kind, const QString &Key, int Mode, const QString &Date, BalancePlan &plan,
                      QString *error)
{
    // plan is reset first, so a failing or unlisted mode never keeps terms from an earlier call.
    plan = BalancePlan{};
    // Stock has no per-document figure: mode 11 returns an empty plan before the key is checked,
    // which gives "0".
    if (kind == BalanceKind::Stock && Mode == 11)
        return true;
    QString key = Key;
    // key is the text that goes into the SQL. In the id modes it becomes the parsed SqlId value,
    // and an unparsable key fails with the raw Key in the reason.
    if (needsId(kind, Mode)) {
        const auto id = SqlId(Key);
        if (!id)
            return fail(error, QStringLiteral("编号无效：") + Key);
        key = *id;
    }
    if (needsDate(Mode) && !QDate::fromString(Date, QStringLiteral("yyyy-MM-dd")).isValid())
        return fail(error, QStringLiteral("日期无效：") + Date);
    switch (kind) {
    case BalanceKind::Customer:
        arrearsPlan(true, key, Mode, Date, plan);
        break;
    case BalanceKind::Supplier:
        arrearsPlan(false, key, Mode, Date, plan);
        break;
    case BalanceKind::Stock:
        stockPlan(key, Mode, Date, plan);
        break;
    case BalanceKind::Account:
        // Accounts take the raw Key, since accountPlan quotes the name itself.
        accountPlan(Key, Mode, Date, plan);
        break;
    }
    return true;
}

bool CombineBalanceReplies(const BalancePlan &plan, const QList<QString> &replies, double &value, QString *error)
{
    value = 0;
    // Replies pair with terms by position, so a list of the wrong length fails rather than adding
    // replies under the wrong signs.
    if (replies.size() != plan.terms.size())
        return fail(error, QStringLiteral("余额查询结果不完整"));
    // Summing in Decimal and converting to double once keeps each term's decimal digits exact
    // while adding. E.g. replies 100.00, 40.5 and 30 with signs +1, +1 and -1 give 110.5.
    Decimal total;
    for (int i = 0; i < replies.size(); ++i) {
        const auto v = Decimal::parse(replies.at(i));
        if (!v)
            return fail(error, QStringLiteral("余额不是数字：") + replies.at(i));
        total += plan.terms.at(i).sign < 0 ? -*v : *v;
    }
    value = total.toDouble();
    return true;
}

bool GetBalanceFigures(BalanceKind kind, const QString &Key, const QList<int> &Modes, const QString &Date,
                       QStringList &Figures, QString *error)
{
    return figures(kind, Key, Modes, Date, Figures, error);
}

QStringList BalanceReads(BalanceKind kind, const QString &Key, int Mode, const QString &Date)
{
    BalancePlan plan;
    QStringList reads;
    // No error pointer is passed, so a bad key or date just gives an empty list, as does an
    // unlisted mode or stock mode 11.
    if (BuildBalancePlan(kind, Key, Mode, Date, plan))
        for (const BalanceTerm &term : plan.terms)
            reads << term.sql;
    return reads;
}

bool ArrearsFromStoredFigure(const QString &Stored, QString &Amount, QString *error)
{
    BalancePlan plan;
    // A one-term plan with no SQL reuses CombineBalanceReplies for its number check, so the stored
    // figure is parsed and formatted the same way as a queried reply.
    plan.terms << BalanceTerm{QString(), 1};
    double value = 0;
    if (!CombineBalanceReplies(plan, {Stored.trimmed()}, value, error)) {
        Amount.clear();
        return false;
    }
    Amount = FormatJine(value);
    return true;
}

// Each public figure function is figure() with its kind fixed, reading one mode.
bool GetCustomerArrears(const QString &Key, int Mode, const QString &Date, QString &Amount, QString *error)
{
    return figure(BalanceKind::Customer, Key, Mode, Date, Amount, error);
}

bool GetSupplierArrears(const QString &Key, int Mode, const QString &Date, QString &Amount, QString *error)
{
    return figure(BalanceKind::Supplier, Key, Mode, Date, Amount, error);
}

bool GetStockQty(const QString &ModelID, int Mode, const QString &Date, QString &Quantity, QString *error)
{
    return figure(BalanceKind::Stock, ModelID, Mode, Date, Quantity, error);
}

bool GetAccountBalance(const QString &AccountName, int Mode, const QString &Date, QString &Amount, QString *error)
{
    return figure(BalanceKind::Account, AccountName, Mode, Date, Amount, error);
}

} // namespace tavrin

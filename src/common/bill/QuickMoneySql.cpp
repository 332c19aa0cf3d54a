// Quick receipt and quick payment: kinds, checks and the save batch (see QuickMoneySql.h).
#include "common/bill/QuickMoneySql.h"

#include "common/AuditEffects.h"
#include "common/BillKinds.h"
#include "common/BatchGuard.h"
#include "common/Decimal.h"
#include "common/FinanceMirror.h"
#include "common/SqlText.h"
#include "common/Balance.h"
#include "common/BillNo.h"
#include "common/uniPublic.h"
#include "common/uniOperationLog.h"
#include "server/uniComDataSrv.h"

#include <QList>

namespace tavrin::quickmoneysql {

namespace {

// Builds the receipt row and then the payment row; FindQuickMoneyKind returns the first row whose
// sourceKind matches, so each kind must appear only once.
QList<QuickMoneyKind> buildQuickMoneyKinds()
{
    QuickMoneyKind r;
    r.sourceKind = billkind::Receipt;
    r.noteKind = billkind::Delivery;
    r.journalKind = billkind::Income;
    r.table = QStringLiteral("cqsaleshoukuan");
    r.linkColumn = QStringLiteral("FOutStockNo");
    r.view = QStringLiteral("V_SHOUKUAN");
    r.templateId = 81;
    r.openRight = 110410;
    r.addRight = 110411;
    r.printRight = 110413;
    r.auditRight = 110430;
    r.paidMark = QStringLiteral("已收款");
    r.word = QStringLiteral("收款");
    r.noteName = QStringLiteral("发货单");
    r.merchantWord = QStringLiteral("客户名称");
    r.merchantShort = QStringLiteral("客户");

    QuickMoneyKind p;
    p.sourceKind = billkind::Payment;
    p.noteKind = billkind::Purchase;
    p.journalKind = billkind::Expense;
    p.table = QStringLiteral("cqcgfukuan");
    p.linkColumn = QStringLiteral("FInStockNo");
    p.view = QStringLiteral("V_FUKUAN");
    p.templateId = 86;
    p.openRight = 120410;
    p.addRight = 120411;
    p.printRight = 120413;
    p.auditRight = 120430;
    p.paidMark = QStringLiteral("已付款");
    p.word = QStringLiteral("付款");
    p.noteName = QStringLiteral("进货单");
    p.merchantWord = QStringLiteral("供方名称");
    p.merchantShort = QStringLiteral("供应商");
    return {r, p};
}

} // namespace

const QuickMoneyKind *FindQuickMoneyKind(int sourceKind)
{
    // The list is built once, on first use, and is never modified, so the returned pointers stay
    // valid for the rest of the program.
    static const QList<QuickMoneyKind> kinds = buildQuickMoneyKinds();
    for (const QuickMoneyKind &k : kinds)
        if (k.sourceKind == sourceKind)
            return &k;
    // Any other kind gets nullptr; BuildQuickMoneySQL turns this into a refusal.
    return nullptr;
}

QString QuickMoneyHistorySQL(const QuickMoneyKind &k, const QString &noteNo)
{
    // Only the note number is quoted; the view and the link column come from the kind row, so the
    // receipt kind reads V_SHOUKUAN filtered on FOutStockNo, newest first.
    return QStringLiteral(" select * from %1 where %2=%3 order by FDate DESC ").arg(k.view, k.linkColumn, SqlQuote(noteNo));
}

QString QuickMoneyAccountsSQL() { return QStringLiteral("select fname from cqcwaccount where IfNull(FVALID,1)=1"); }

QString QuickMoneyPayStylesSQL(const QuickMoneyKind &k)
{
    // IfNull maps NULL to an empty string, so both NULL and empty pay styles are left out of the
    // distinct list.
    return QStringLiteral("select distinct(FPayStyle) from %1 where IfNull(FPayStyle,'')<>''").arg(k.table);
}

QString QuickMoneyPaidMarkSQL(const QuickMoneyKind &k, const QString &noteInterId)
{
    // An id that SqlPositiveId rejects gives an empty string, which callers treat as "no
    // statement".
    const auto id = SqlPositiveId(noteInterId);
    if (!id)
        return QString();
    return QStringLiteral("update cqStockBill set FSHFLAG=%1 where FInterID=%2").arg(SqlQuote(k.paidMark), *id);
}

QStringList QuickMoneyPaidMarkBatch(const QuickMoneyKind &k, const QString &noteInterId, const QString &logStatement)
{
    const QString mark = QuickMoneyPaidMarkSQL(k, noteInterId);
    // When the id is rejected the whole batch is empty, so the log statement is never sent without
    // its mark.
    if (mark.isEmpty())
        return QStringList();
    QStringList batch{mark};
    if (!logStatement.isEmpty())
        batch << logStatement;
    return batch;
}

// Reads the open amount with mode 11 for the note number. Each balance term becomes "+(sql)" or
// "-(sql)", and a leading 0 makes the text a valid expression: with terms A(+) and B(-) the
// condition is round(0+(A)-(B),2)<=0. The result is empty when the id is rejected, the plan cannot
// be built, or plan.none() is true.
QString QuickMoneySettledMarkSQL(const QuickMoneyKind &k, const QString &noteInterId, const QString &noteNo)
{
    const auto id = SqlPositiveId(noteInterId);
    BalancePlan plan;
    if (!id
        || !BuildBalancePlan(k.sourceKind == billkind::Payment ? BalanceKind::Supplier : BalanceKind::Customer, noteNo,
                             11, QStringLiteral("2016-07-20"), plan)
        || plan.none())
        return QString();
    QString open;
    for (const BalanceTerm &t : plan.terms)
        open += QStringLiteral("%1(%2)").arg(t.sign < 0 ? QStringLiteral("-") : QStringLiteral("+"), t.sql);
    // The subqueries are evaluated when the update runs, so inside the save batch they see the
    // rows that earlier statements in it inserted.
    return QStringLiteral("update cqStockBill set FSHFLAG=%1 where FInterID=%2 and trim(IfNull(FBillStatus,''))='已审核' "
                          "and round(0%3,2)<=0")
        .arg(SqlQuote(k.paidMark), *id, open);
}

namespace {

// Passed as the date argument of every BuildBalancePlan call below, so the reads listed ahead and
// the reads later taken from them are the same statements.
const QString kArrearsDate = QStringLiteral("2016-07-20");

// Payment maps to supplier balances; every other kind, including receipt, maps to customer
// balances.
BalanceKind balanceKindOf(const QuickMoneyKind &k)
{
    return k.sourceKind == billkind::Payment ? BalanceKind::Supplier : BalanceKind::Customer;
}

// Gives no value for a rejected id; both the read-ahead list and ReadQuickMoneySave use this one
// builder, so the two statement texts match exactly.
std::optional<QString> noteStatusSQL(const QString &noteInterId)
{
    const auto id = SqlPositiveId(noteInterId);
    if (!id)
        return std::nullopt;
    return QStringLiteral("select FBillStatus from cqStockBill where FInterID=") + *id;
}

} // namespace

QStringList QuickMoneySaveReadSQL(const QuickMoneyKind &k, const QString &noteInterId, const QString &noteNo)
{
    // For a rejected id the first entry is an empty string. Then come the balance terms and the
    // two number reads, which are the statements ReadQuickMoneySave later asks for.
    QStringList reads{noteStatusSQL(noteInterId).value_or(QString())};
    BalancePlan open;
    if (BuildBalancePlan(balanceKindOf(k), noteNo, 11, kArrearsDate, open))
        for (const BalanceTerm &t : open.terms)
            reads << t.sql;
    return reads << GetBillNoReadSQL(k.sourceKind, QString()) << GetBillNoReadSQL(k.journalKind, QString());
}

std::optional<QuickMoneySaveRead> ReadQuickMoneySave(const QuickMoneyKind &k, const QString &noteInterId,
                                                     const QString &noteNo)
{
    // A rejected id returns before any server call is made.
    const std::optional<QString> status = noteStatusSQL(noteInterId);
    if (!status)
        return std::nullopt;
    BalancePlan open;
    // When the plan cannot be built, openAmount stays unset.
    const bool openRead = BuildBalancePlan(balanceKindOf(k), noteNo, 11, kArrearsDate, open);
    // One call; each read below takes its rows from it.
    const ReadAheadScope ahead(QuickMoneySaveReadSQL(k, noteInterId, noteNo));
    if (!ahead.ok())
        return std::nullopt;
    QuickMoneySaveRead r;
    if (!DATASRV_GetValue(*status, r.noteStatus))
        return std::nullopt;
    // Trimmed so that callers can compare the status with '已审核' without worrying about padding.
    r.noteStatus = r.noteStatus.trimmed();
    if (openRead) {
        QList<QString> replies;
        for (const BalanceTerm &t : open.terms) {
            QString v;
            if (!DATASRV_GetValue(t.sql, v))
                return std::nullopt;
            replies << v;
        }
        double amount = 0;
        // A plan with no terms counts as nothing open; if CombineBalanceReplies fails, openAmount
        // stays unset but the read still succeeds.
        if (open.none())
            r.openAmount = QStringLiteral("0");
        else if (CombineBalanceReplies(open, replies, amount))
            r.openAmount = FormatJine(amount);
    }
    QString head, journalHead;
    // Either number failing to draw fails the whole read. The numbers are candidates that the
    // batch draws again.
    if (!GetBillNo(k.sourceKind, QString(), r.billNo, nullptr, nullptr, &head)
        || !GetBillNo(k.journalKind, QString(), r.journalNo, nullptr, nullptr, &journalHead))
        return std::nullopt;
    r.billNoHead = head;
    r.journalNoHead = journalHead;
    return r;
}

// Builds the same plan as QuickMoneyArrears for the given key and mode, so a ReadAheadScope over
// these statements covers its reads. The list is empty when the plan cannot be built.
QStringList QuickMoneyArrearsReads(const QuickMoneyKind &k, const QString &key, int mode)
{
    BalancePlan plan;
    QStringList reads;
    if (BuildBalancePlan(balanceKindOf(k), key, mode, kArrearsDate, plan))
        for (const BalanceTerm &t : plan.terms)
            reads << t.sql;
    return reads;
}

bool QuickMoneyArrears(const QuickMoneyKind &k, const QString &key, int mode, QString &amount)
{
    // Cleared first, so a false return always leaves the amount empty.
    amount.clear();
    BalancePlan plan;
    if (!BuildBalancePlan(balanceKindOf(k), key, mode, kArrearsDate, plan))
        return false;
    // A valid key whose plan has no terms yields "0" and true without any read.
    if (plan.none()) {
        amount = QStringLiteral("0");
        return true;
    }
    QList<QString> replies;
    for (const BalanceTerm &t : plan.terms) {
        QString v;
        if (!DATASRV_GetValue(t.sql, v))
            return false;
        replies << v.trimmed();
    }
    double value = 0;
    if (!CombineBalanceReplies(plan, replies, value))
        return false;
    amount = FormatJine(value);
    return true;
}

// Checks run in a fixed order: merchant, number, account, then amount. The first failure returns
// its message and the field to focus, through a copy of c made by refuse.
QuickMoneyCheck CheckQuickMoneyEntry(const QuickMoneyKind &k, const QString &merchantId, const QString &number,
                                     const QString &account, const QString &amountText)
{
    QuickMoneyCheck c;
    auto refuse = [&c](const QString &text, QuickMoneyField f) {
        c.message = text;
        c.focus = f;
        return c;
    };
    const QString cs = merchantId.trimmed();
    // A merchant id of "0" counts as no merchant.
    if (cs.isEmpty() || cs == QLatin1String("0"))
        return refuse(QStringLiteral("必须输入【%1】！").arg(k.merchantWord), QuickMoneyField::Merchant);
    if (number.trimmed().isEmpty())
        return refuse(QStringLiteral("必须输入【%1单号】！").arg(k.word), QuickMoneyField::Number);
    if (account.trimmed().isEmpty())
        return refuse(QStringLiteral("必须输入【结算账户】！"), QuickMoneyField::Account);
    QString amount = amountText.trimmed();
    // Thousands separators are removed before parsing, so "1,250.50" is checked and stored as
    // "1250.50".
    amount.remove(QLatin1Char(','));
    if (amount.isEmpty())
        return refuse(QStringLiteral("必须输入【%1金额】！").arg(k.word), QuickMoneyField::Amount);
    const auto value = Decimal::parse(amount, EmptyText::IsError);
    const auto sql = SqlNumber(amount, EmptyText::IsError);
    if (!value || !sql)
        return refuse(QStringLiteral("【%1金额】输入有误！").arg(k.word), QuickMoneyField::Amount);
    // Only zero is refused here; the sign of the amount is not checked.
    if (value->isZero())
        return refuse(QStringLiteral("【%1金额】不能为零！").arg(k.word), QuickMoneyField::Amount);
    c.amount = *sql;
    return c;
}

// An empty amount is an error, while an empty open amount counts as zero. With amount "500" and
// open "300" the result is the question quoting 500 and 300; with open "800" it is an empty
// string.
std::optional<QString> QuickMoneyOverpayQuestion(const QuickMoneyKind &k, const QString &amount,
                                                 const QString &openAmount)
{
    const auto a = Decimal::parse(amount, EmptyText::IsError);
    const auto open = Decimal::parse(openAmount, EmptyText::IsZero);
    if (!a || !open)
        return std::nullopt;
    if (!(*a > *open))
        return QString();
    // The open figure is shown with its commas removed, and "0" stands in for empty text.
    QString openText = openAmount.trimmed();
    openText.remove(QLatin1Char(','));
    if (openText.isEmpty())
        openText = QStringLiteral("0");
    return QStringLiteral("本次%1金额：%2，已经超出本单未%1金额：%3，继续%1吗？").arg(k.word, amount, openText);
}

// Compares against a default-constructed Decimal. "12.5" gives false; "0", a negative figure or an
// empty text give true.
std::optional<bool> QuickMoneySettled(const QString &openAmount)
{
    const auto open = Decimal::parse(openAmount, EmptyText::IsZero);
    if (!open)
        return std::nullopt;
    return !(*open > Decimal());
}

QString QuickMoneyBatch::text() const { return JoinBatchLines(statements); }

// Every refusal before the statements are appended returns with an empty list. The only later
// refusal, for the paid mark, clears the list explicitly, so a refused batch never carries
// statements.
QuickMoneyBatch BuildQuickMoneySQL(const QuickMoneyInput &in)
{
    QuickMoneyBatch b;
    const QuickMoneyKind *k = FindQuickMoneyKind(in.sourceKind);
    if (!k) {
        b.refusal = QStringLiteral("不是收款单或付款单：%1").arg(in.sourceKind);
        return b;
    }
    // This is an SQL expression that draws the id while the batch runs, not a literal value.
    const QString id = NewIdInBatchSQL(k->table, QStringLiteral("FInterID"));
    const QString billNo = DrawnBillNoSQL(k->sourceKind, {in.billNo, in.billNoHead});
    if (billNo.isEmpty()) {
        b.refusal = QStringLiteral("单号为空");
        return b;
    }
    // The row just inserted, for the statements after it.
    const QString insertedId = InsertedIdSQL(k->table, QStringLiteral("FInterID"));
    // This gives the inserted row's number as SQL, and the memo and the log append it with ||.
    const QString insertedNo = InsertedBillNoSQL(k->table, QStringLiteral("FInterID"));
    const auto csId = SqlPositiveId(in.csId);
    if (!csId) {
        b.refusal = QStringLiteral("往来单位内码无效：") + in.csId;
        return b;
    }
    const auto amount = SqlNumber(in.amount, EmptyText::IsError);
    if (!amount) {
        b.refusal = QStringLiteral("金额不是数字：") + in.amount;
        return b;
    }
    // The values must keep the order of the column list below. The maker, the handler and the
    // auditor all take the user name, and the row is stored already audited.
    const QStringList row{
        id,
        SqlQuote(in.date),
        billNo,
        SqlQuote(QStringLiteral("已审核")),
        SqlQuote(in.noteNo),
        *csId,
        *amount,
        SqlQuote(in.userName),
        SqlQuote(in.userName),
        SqlQuote(in.userName),
        SqlQuote(in.salesman),
        SqlQuote(in.account),
        SqlQuote(in.payStyle),
        SqlQuote(in.memo),
    };
    // For a receipt this inserts into cqsaleshoukuan, with FOutStockNo holding the note number.
    const QString insert = QStringLiteral("insert into %1(FInterID,FDate,FBillNo,FBillStatus,%2,FCSID,FAmount,FZhidan,"
                                          "FJingShou,FAuditor,FYewuyuan,FAccount,FPayStyle,fmemo) values(")
                               .arg(k->table, k->linkColumn)
        + row.join(QLatin1Char(',')) + QLatin1Char(')');

    QString arrears, account, mirror, error;
    // Both builders write into the same error text; a failure in either refuses the batch with
    // that text.
    if (!BuildArrearsAuditSQL(*csId, *amount, k->sourceKind, arrears, &error)
        || !BuildAccountAuditSQL(in.account, *amount, k->journalKind, account, &error)) {
        b.refusal = error;
        return b;
    }
    FinanceMirrorInputs m;
    m.sourceKind = k->sourceKind;
    m.billNo = in.journalNo;
    m.billNoHead = in.journalNoHead;
    m.account = in.account;
    m.date = in.date;
    m.amount = *amount;
    m.userName = in.userName;
    m.csId = *csId;
    m.sourceIdSql = insertedId;
    // The quoted prefix, for example "快捷收款：发货单<no>,收款单", is joined in SQL with the new row's
    // number, which is evaluated as the batch runs.
    m.memoSql = SqlQuote(QStringLiteral("%1：%2%3,%4单").arg(k->quickWord(), k->noteName, in.noteNo, k->word))
        + QStringLiteral("||") + insertedNo;
    if (!BuildFinanceMirrorSQL(m, mirror, &error)) {
        b.refusal = error;
        return b;
    }
    // The account guard comes first, so a missing account stops the batch before any row is
    // written.
    b.statements << BuildAccountGuardSQL(in.account) << insert;
    if (!arrears.isEmpty())
        b.statements << arrears;
    b.statements << mirror;
    if (!account.isEmpty())
        b.statements << account;
    // With no note id there is no paid mark, and the rest of the batch still goes ahead.
    if (!in.noteId.isEmpty()) {
        const QString mark = QuickMoneySettledMarkSQL(*k, in.noteId, in.noteNo);
        if (mark.isEmpty()) {
            b.statements.clear();
            b.refusal = QStringLiteral("单据内码无效：") + in.noteId;
            return b;
        }
        b.statements << mark;
    }
    const QString log = BuildOperationLogSQLOf(
        in.logModule, QStringLiteral("保存+审核"),
        insertedNo + QStringLiteral("||")
            + OperationLogValue(QStringLiteral("【%1：%2：%3】").arg(k->quickWord(), k->noteName, in.noteNo)));
    // The log builder may return an empty string, and then no log statement is added.
    if (!log.isEmpty())
        b.statements << log;
    // Placed last, so that its answer reports the id and number drawn by the statements before it.
    b.statements << DrawnAnswerSQL(k->table, QStringLiteral("FInterID"));
    return b;
}

} // namespace tavrin::quickmoneysql

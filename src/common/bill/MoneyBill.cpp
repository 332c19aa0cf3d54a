/*
 * Builds and plans the SQL batches that save, audit and reverse the four money document kinds.
 * FindMoneyBill maps a kind to its spec (table, id column, linked column, journal kind, source
 * column). CheckMoneyBillEntry validates what was typed. The Compose functions turn a spec plus
 * entries or a stored row into a statement list that begins with server-checked guards.
 * PlanMoneyPress drives a press: it reads everything MoneyPressReads lists in one call, rereads
 * the stored row, refuses stale, locked or unpermitted presses, and returns the composed batch in
 * a MoneyPressPlan. Receipts and payments also post arrears and a journal mirror row; income and
 * expense move only status and balance.
 */
#include "common/bill/MoneyBill.h"
#include "server/Session.h"

#include "common/AuditEffects.h"
#include "common/BatchGuard.h"
#include "common/Failure.h"
#include "common/FinanceMirror.h"
#include "common/Messages.h"
#include "common/RecordSql.h"
#include "common/BillKinds.h"
#include "common/BillNo.h"
#include "common/SqlText.h"
#include "common/uniOperationLog.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "platform/MessageTexts.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

namespace tavrin {

namespace {

// Only blank text or exactly "0" after trimming counts as no id; "00" passes here, so callers that
// normalise through SqlId check again afterwards.
bool isZeroId(const QString &id)
{
    const QString t = id.trimmed();
    return t.isEmpty() || t == QLatin1String("0");
}

// A money kind's spec; its table and id column are the kind table's.
MoneyBillSpec kindSpec(int kind, const QString &linkedColumn, int journalKind, const QString &sourceColumn)
{
    // An unknown kind still yields a spec, with an empty table and id column, rather than a
    // failure.
    const BillKindInfo *k = FindBillKind(kind);
    return MoneyBillSpec{kind, k ? k->headTable : QString(), k ? k->idField : QString(), linkedColumn, journalKind,
                         sourceColumn};
}

// Receipt and payment journal under Income and Expense. Income and expense journal under
// themselves and have no linked column, which is also why hasMerchant is false for them.
QList<MoneyBillSpec> buildSpecs()
{
    using namespace billkind;
    return {
        kindSpec(Receipt, QStringLiteral("FOutStockNo"), Income, QStringLiteral("FSHOUKUANID")),
        kindSpec(Payment, QStringLiteral("FInStockNo"), Expense, QStringLiteral("FFUKUANID")),
        kindSpec(Income, QString(), Income, QStringLiteral("FSHOUKUANID")),
        kindSpec(Expense, QString(), Expense, QStringLiteral("FFUKUANID")),
    };
}

// An income or expense document saved here (a journal row that is no mirror: both source ids 0),
// every value quoted.
struct JournalRow {
    // type holds "1" for income and "2" for expense; the rest are the texts that journalValues
    // writes unchanged.
    QString billNo, status, type, style, account, date, amount, zhidan, jingshou, auditor, csId, memo;
};

// The columns of a saved journal row, in the order of its insert (the id not among them).
QList<recordsql::ColumnValue> journalValues(const JournalRow &r)
{
    // The amount lands in exactly one of the two temporary columns. For example, type "2" with
    // amount 50 writes FTMPSHOURUAMOUNT 0 and FTMPZHICHUAMOUNT 50. Both source ids are "0", so
    // MoneyBillStored::isMirror reports false for rows saved here.
    const bool income = r.type == QLatin1String("1");
    const QString zero = QStringLiteral("0");
    return {{QStringLiteral("FBillNo"), r.billNo},     {QStringLiteral("FBillStatus"), r.status},
            {QStringLiteral("FType"), r.type},         {QStringLiteral("FStyle"), r.style},
            {QStringLiteral("FAccount"), r.account},   {QStringLiteral("FDate"), r.date},
            {QStringLiteral("FAmount"), r.amount},     {QStringLiteral("FZhidan"), r.zhidan},
            {QStringLiteral("FJingShou"), r.jingshou}, {QStringLiteral("FAuditor"), r.auditor},
            {QStringLiteral("FCSID"), r.csId},         {QStringLiteral("FSHOUKUANID"), zero},
            {QStringLiteral("FFUKUANID"), zero},       {QStringLiteral("FTMPSHOURUAMOUNT"), income ? r.amount : zero},
            {QStringLiteral("FTMPZHICHUAMOUNT"), income ? zero : r.amount},
            {QStringLiteral("FMemo"), r.memo}};
}

// The guards of a batch: the row's status is not the refused one when the batch runs, and (audit
// and reversal) the account exists by name. The server refuses the whole batch with the text.
bool guards(const MoneyBillSpec &spec, const QString &id, const QString &refusedStatus, const QString &hint,
            const QString &action, const QString *account, QStringList &out, QString *error)
{
    QString sql;
    // The status guard is appended first, so it runs before anything else in the batch. On failure
    // nothing is appended and error carries the reason.
    if (!BuildBillStatusGuardSQL(spec.kind, id, refusedStatus, hint, sql, error, action))
        return false;
    out << sql;
    // The account guard is added only when a pointer is passed; the audit passes one and the save
    // and reversal pass nullptr.
    if (account)
        out << BuildAccountGuardSQL(*account);
    return true;
}

// The start of an audit or reversal of a stored row: its id and amount as they go into SQL, and
// the guards (the status not refusedStatus; for an audit the account present).
bool startPosting(const MoneyBillSpec &spec, const MoneyBillStored &row, const QString &refusedStatus,
                  const QString &hint, const QString &action, bool accountGuard, std::optional<QString> &id,
                  std::optional<QString> &amount, QStringList &s, QString *error)
{
    // id and amount are out parameters so the caller reuses their SQL forms. A missing, non-whole
    // or zero id fails before any statement is built.
    id = SqlId(row.id);
    if (!id || isZeroId(*id))
        return fail(error, QStringLiteral("单据内码无效：") + row.id);
    // An empty amount is an error here, so a stored row with a blank FAmount cannot be posted.
    amount = SqlNumber(row.amount, EmptyText::IsError);
    if (!amount)
        return fail(error, QStringLiteral("金额不是数字：") + row.amount);
    return guards(spec, *id, refusedStatus, hint, action, accountGuard ? &row.account : nullptr, s, error);
}

QString statusUpdate(const MoneyBillSpec &spec, const QString &id, const QString &status, const QString &auditor)
{
    // Status and auditor are quoted, but id is inserted as is, so it must already be SqlId output.
    // The reversal passes an empty auditor, which writes an empty quoted text to FAuditor.
    return QStringLiteral("update ") + spec.table + QStringLiteral(" set FBillStatus=") + SqlQuote(status)
        + QStringLiteral(",FAuditor=") + SqlQuote(auditor) + QStringLiteral(" where ") + spec.idField
        + QLatin1Char('=') + id;
}

QString kindName(const MoneyBillSpec &spec)
{
    // Empty when the kind is unknown; otherwise the kind's name under the session's bill
    // parameters, used in log rows.
    const BillKindInfo *k = spec.info();
    return k ? k->nameIn(SessionBillParas()) : QString();
}

// Texts of the receipt / payment / income / expense checks.
struct EntryTexts {
    QString merchant, billNo, style, amountName;
};

// The default branch covers Expense and any other kind. merchant is empty where
// CheckMoneyBillEntry never asks for a merchant, and style is empty where it never asks for a
// style.
EntryTexts entryTexts(int kind)
{
    switch (kind) {
    case billkind::Receipt:
        return {QStringLiteral("客户名称"), QStringLiteral("收款单号"), QString(), QStringLiteral("收款金额")};
    case billkind::Payment:
        return {QStringLiteral("供方名称"), QStringLiteral("付款单号"), QString(), QStringLiteral("付款金额")};
    case billkind::Income:
        return {QString(), QStringLiteral("收入单号"), QStringLiteral("收入项目"), QStringLiteral("收入金额")};
    default:
        return {QString(), QStringLiteral("支出单号"), QStringLiteral("支出项目"), QStringLiteral("支出金额")};
    }
}

QString required(const QString &name)
{
    // Wraps a field label into the "must enter" text used by every blank-field refusal.
    return QStringLiteral("必须输入【") + name + QStringLiteral("】！");
}

} // namespace

const BillKindInfo *MoneyBillSpec::info() const
{
    // Looked up on each call, not stored in the spec.
    return FindBillKind(kind);
}

const MoneyBillSpec *FindMoneyBill(int kind)
{
    // Built once on first use; the list never changes afterwards, so the returned pointers stay
    // valid for the program's lifetime.
    static const QList<MoneyBillSpec> specs = buildSpecs();
    for (const MoneyBillSpec &s : specs)
        if (s.kind == kind)
            return &s;
    return nullptr;
}

bool MoneyBillStored::isMirror() const
{
    // Only a positive number counts. "0", an empty text or a non-number means the row was typed in
    // directly, not produced by a receipt or payment audit.
    const auto v = ParseNumber(sourceId);
    return v && *v > 0;
}

QString AuditedAlreadyText()
{
    return QStringLiteral("本单已在【已审核】状态，不能重复审核！");
}

QString NotAuditedText()
{
    return QStringLiteral("本单还在【未审核】状态，不能反审！");
}

QString LockedText()
{
    return QStringLiteral("本单在【已审核】状态，并被锁定！请先反审本单才能继续编辑并保存！");
}

QString MissingAccountText(const QString &account)
{
    return QStringLiteral("提示：结算账户【") + account + QStringLiteral("】已不存在，本次反审未变动任何账户的余额。");
}

std::optional<MoneyRefusal> CheckMoneyBillEntry(int kind, const MoneyBillEntry &e)
{
    // The checks run in a fixed order and the first failure wins. For example, a receipt with csId
    // "0" and no bill number reports only the merchant.
    const MoneyBillSpec *spec = FindMoneyBill(kind);
    if (!spec)
        return MoneyRefusal{MoneyField::BillNo, QStringLiteral("单据类型无效")};
    const EntryTexts t = entryTexts(kind);
    if (spec->hasMerchant() && isZeroId(e.csId))
        return MoneyRefusal{MoneyField::Merchant, required(t.merchant)};
    if (e.billNo.trimmed().isEmpty())
        return MoneyRefusal{MoneyField::BillNo, required(t.billNo)};
    if (e.account.trimmed().isEmpty())
        return MoneyRefusal{MoneyField::Account, required(QStringLiteral("结算账户"))};
    if (!spec->hasMerchant() && e.style.trimmed().isEmpty())
        return MoneyRefusal{MoneyField::Style, required(t.style)};
    // Works on a copy because QString::remove changes the string it is called on. A text of only
    // commas, such as ",,", counts as blank.
    QString amount = e.amount;
    if (amount.remove(QLatin1Char(',')).trimmed().isEmpty())
        return MoneyRefusal{MoneyField::Amount, required(t.amountName)};
    // The strict parse runs on the text as typed, and a blank text is an error.
    const auto value = ParseNumber(e.amount, EmptyText::IsError);
    if (!value)
        return MoneyRefusal{MoneyField::Amount, QStringLiteral("【") + t.amountName + QStringLiteral("】输入有误！")};
    // Zero is refused only for receipt and payment; income and expense accept it.
    if (spec->hasMerchant() && *value == 0)
        return MoneyRefusal{MoneyField::Amount, QStringLiteral("【") + t.amountName + QStringLiteral("】不能为零！")};
    return std::nullopt;
}

bool ComposeMoneyBillSave(const MoneyBillSpec &spec, const QString &id, const std::optional<DrawnBillNo> &drawnNo,
                          const MoneyBillEntry &e, const QString &logSql, QStringList &out, QString *error)
{
    out.clear();
    // For a new document the id is an SQL expression that draws it as the batch runs, not a
    // literal.
    const bool stored = !isZeroId(id);
    const auto rowId = stored ? SqlId(id) : std::optional<QString>(NewIdInBatchSQL(spec.table, spec.idField));
    // This also catches an id that SqlId rejects or normalises to zero.
    if (!rowId || isZeroId(*rowId))
        return fail(error, QStringLiteral("单据内码无效：") + id);
    const auto amount = SqlNumber(e.amount, EmptyText::IsError);
    if (!amount)
        return fail(error, QStringLiteral("金额不是数字：") + e.amount);
    QList<recordsql::ColumnValue> values;
    // The merchant id must be whole, but "0" is accepted here; refusing a missing merchant is
    // CheckMoneyBillEntry's job.
    if (spec.hasMerchant()) {
        const auto csId = SqlId(e.csId);
        if (!csId)
            return fail(error, QStringLiteral("往来单位内码无效：") + e.csId);
        // Every save resets the status to unaudited; columns not listed here keep their stored
        // values on update.
        values = {{QStringLiteral("FDate"), e.date.trimmed()},
                  {QStringLiteral("FBillNo"), e.billNo.trimmed()},
                  {QStringLiteral("FBillStatus"), kUnaudited},
                  {spec.linkedColumn, e.linkedNo.trimmed()},
                  {QStringLiteral("FCSID"), *csId},
                  {QStringLiteral("FAmount"), *amount},
                  {QStringLiteral("FZhidan"), e.zhidan.trimmed()},
                  {QStringLiteral("FJingShou"), e.jingshou.trimmed()},
                  {QStringLiteral("FYewuyuan"), e.yewuyuan.trimmed()},
                  {QStringLiteral("FAccount"), e.account.trimmed()},
                  {QStringLiteral("FPayStyle"), e.payStyle.trimmed()},
                  {QStringLiteral("fmemo"), e.memo.trimmed()}};
    } else {
        // Journal rows saved directly get merchant "0" and source ids "0" (journalValues). Their
        // type follows the spec's kind, not the entry.
        JournalRow r;
        r.billNo = e.billNo.trimmed();
        r.status = kUnaudited;
        r.type = spec.kind == billkind::Income ? QStringLiteral("1") : QStringLiteral("2");
        r.style = e.style.trimmed();
        r.account = e.account.trimmed();
        r.date = e.date.trimmed();
        r.amount = *amount;
        r.zhidan = e.zhidan.trimmed();
        r.jingshou = e.jingshou.trimmed();
        r.csId = QStringLiteral("0");
        r.memo = e.memo.trimmed();
        values = journalValues(r);
    }
    QStringList s;
    if (stored) {
        // The batch runs only while the document is not audited and, when the window names the save
        // count it read, while no other computer saved it since; the row is then updated in place
        // (what an audit or another action wrote to columns the save does not write stays) and its
        // save count goes up by one.
        if (!guards(spec, *rowId, kAudited, LockedText(), QStringLiteral("保存"), nullptr, s, error))
            return false;
        // An empty version skips the save-count guard. The guard then runs after the status guard.
        if (!e.version.trimmed().isEmpty()) {
            QString guard;
            if (!BuildBillVersionGuardSQL(spec.kind, *rowId, e.version, guard, error))
                return false;
            s << guard;
        }
        // A delta column, so FVersion is raised by one relative to its stored value rather than
        // set.
        values << recordsql::ColumnValue{QStringLiteral("FVersion"), QStringLiteral("1"), recordsql::ColumnValue::Delta};
        // An empty update text is treated like an invalid id.
        const auto update = recordsql::UpdateSql(spec.table, values, spec.idField, *rowId);
        if (!update || update->isEmpty())
            return fail(error, QStringLiteral("单据内码无效：") + id);
        s << *update;
    } else {
        // The id, and the number numbering composed, are drawn as the row is inserted.
        values.prepend(recordsql::ColumnValue{spec.idField, *rowId, recordsql::ColumnValue::Drawn});
        // With no drawnNo the number stays empty and the typed FBillNo is kept.
        const QString number = drawnNo ? DrawnBillNoSQL(spec.kind, *drawnNo) : QString();
        // Replaces the typed FBillNo value with the drawn-number expression so the number is taken
        // inside the batch.
        for (recordsql::ColumnValue &v : values)
            if (!number.isEmpty() && v.column == QLatin1String("FBillNo"))
                v = recordsql::ColumnValue{v.column, number, recordsql::ColumnValue::Drawn};
        s << recordsql::InsertSql(spec.table, values);
    }
    // The log row comes after the write, so a refused guard also stops the log.
    if (!logSql.isEmpty())
        s << logSql;
    // Only a new document needs the answer naming its drawn id and number, and it comes last.
    if (!stored)
        s << DrawnAnswerSQL(spec.table, spec.idField);
    // out was cleared at the start and is assigned only here, so any failure leaves it empty.
    out = s;
    return true;
}

bool ComposeMoneyBillAudit(const MoneyBillSpec &spec, const MoneyBillStored &row, const QString &userName,
                           const DrawnBillNo &mirrorBillNo, const QString &logSql,
                           QStringList &out, QString *error)
{
    out.clear();
    std::optional<QString> id, amount;
    QStringList s;
    // The audit refuses an already audited row and guards that the account exists.
    if (!startPosting(spec, row, kAudited, AuditedAlreadyText(), QStringLiteral("审核"), true, id, amount, s, error))
        return false;
    QString sql;
    if (spec.hasMerchant()) {
        // A merchant audit needs a mirror number from numbering; an empty one fails before any
        // statement is added.
        if (mirrorBillNo.number.trimmed().isEmpty())
            return fail(error, QStringLiteral("收支单号为空"));
        // Order for merchant kinds: arrears, mirror row, account balance, then status.
        if (!BuildArrearsAuditSQL(row.csId, *amount, spec.kind, sql, error))
            return false;
        s << sql;
        // The mirror's id and number are drawn inside the batch, so two audits cannot collide on them.
        FinanceMirrorInputs m;
        m.sourceKind = spec.kind;
        m.billNo = mirrorBillNo.number.trimmed();
        m.billNoHead = mirrorBillNo.head;
        m.account = row.account;
        m.date = row.date;
        m.amount = *amount;
        m.userName = userName;
        m.csId = row.csId;
        m.sourceId = *id;
        // The mirror's memo is the source kind's label followed by the source's trimmed number.
        m.memo = (spec.kind == billkind::Receipt ? QStringLiteral("收款单") : QStringLiteral("付款单")) + row.billNo.trimmed();
        if (!BuildFinanceMirrorSQL(m, sql, error))
            return false;
        s << sql;
        if (!BuildAccountAuditSQL(row.account, *amount, spec.journalKind, sql, error))
            return false;
        s << sql << statusUpdate(spec, *id, kAudited, userName);
    } else {
        // For income and expense the status update comes before the balance move.
        s << statusUpdate(spec, *id, kAudited, userName);
        if (!BuildAccountAuditSQL(row.account, *amount, spec.journalKind, sql, error))
            return false;
        s << sql;
    }
    if (!logSql.isEmpty())
        s << logSql;
    out = s;
    return true;
}

bool ComposeMoneyBillReversal(const MoneyBillSpec &spec, const MoneyBillStored &row, const QString &logSql,
                              QStringList &out, QString *error)
{
    out.clear();
    std::optional<QString> id, amount;
    QStringList s;
    // No account guard: an account deleted since the audit must not keep the document audited
    // for ever; its balance update then moves no row.
    if (!startPosting(spec, row, kUnaudited, NotAuditedText(), QStringLiteral("反审"), false, id, amount, s, error))
        return false;
    QString sql;
    if (spec.hasMerchant()) {
        // Takes back, in the audit's order, the arrears, the mirror row (found by the source id),
        // the balance, and then the status with the auditor cleared.
        if (!BuildArrearsUnauditSQL(row.csId, *amount, spec.kind, sql, error))
            return false;
        s << sql;
        if (!BuildFinanceMirrorDeleteSQL(spec.kind, *id, sql, error))
            return false;
        s << sql;
        if (!BuildAccountUnauditSQL(row.account, *amount, spec.journalKind, sql, error))
            return false;
        s << sql << statusUpdate(spec, *id, kUnaudited, QString());
    } else {
        s << statusUpdate(spec, *id, kUnaudited, QString());
        if (!BuildAccountUnauditSQL(row.account, *amount, spec.journalKind, sql, error))
            return false;
        s << sql;
    }
    if (!logSql.isEmpty())
        s << logSql;
    out = s;
    return true;
}

QString MoneyAccountListSQL()
{
    // Accounts with FVALID null count as valid.
    return QStringLiteral("select fname from cqcwaccount where IfNull(FVALID,1)=1");
}

QString MoneyItemListSQL(int kind)
{
    // Expense lists expense items; any other kind lists income items.
    return QStringLiteral(" select fname from cqcwszitem where IfNull(FVALID,1)=1 and ftype=")
        + SqlQuote(kind == billkind::Expense ? QStringLiteral("支出") : QStringLiteral("收入"))
        + QStringLiteral(" order by FItemID asc ");
}

QString MoneyPayStyleListSQL(const MoneyBillSpec &spec)
{
    // Reads pay styles already stored in the spec's own table.
    return QStringLiteral("select distinct FPayStyle from ") + spec.table
        + QStringLiteral(" where IfNull(FPayStyle,'')<>'' order by FPayStyle");
}

std::optional<QString> MoneyBillLoadSQL(const MoneyBillSpec &spec, const QString &id)
{
    const auto key = SqlId(id);
    if (!key)
        return std::nullopt;
    const BillKindInfo *k = spec.info();
    // Merchant kinds read through the kind's view when the kind is known; otherwise the table is
    // read.
    const QString source = spec.hasMerchant() && k ? k->view : spec.table;
    return QStringLiteral("select * from ") + source + QStringLiteral(" where ") + spec.idField + QLatin1Char('=')
        + *key;
}

std::optional<QString> MoneyBillStoredSQL(const MoneyBillSpec &spec, const QString &id)
{
    const auto key = SqlId(id);
    if (!key)
        return std::nullopt;
    // FVersion is read for the version checks. The source column is read only for income and
    // expense, where it tells whether the row is a mirror.
    QString columns = QStringLiteral("FBillNo,FBillStatus,FAuditor,FCSID,FAccount,FAmount,FDate,FVersion");
    if (!spec.hasMerchant())
        columns += QLatin1Char(',') + spec.sourceColumn;
    return QStringLiteral("select ") + columns + QStringLiteral(" from ") + spec.table + QStringLiteral(" where ")
        + spec.idField + QLatin1Char('=') + *key;
}

std::optional<MoneyBillStored> MoneyBillStoredFrom(const MoneyBillSpec &spec, const QString &id, const DataSet &rows)
{
    const auto key = SqlId(id);
    // Zero rows or more than one row both give no value.
    if (!key || rows.recordCount() != 1)
        return std::nullopt;
    // A copy, because rows is const and first() moves the cursor.
    DataSet ds = rows;
    ds.first();
    // A missing column reads as an empty text, not as an error.
    auto t = [&ds](const QString &f) { return ds.hasField(f) ? ds.text(f).trimmed() : QString(); };
    MoneyBillStored row;
    row.id = *key;
    row.billNo = t(QStringLiteral("FBillNo"));
    row.status = t(QStringLiteral("FBillStatus"));
    row.auditor = t(QStringLiteral("FAuditor"));
    // An empty merchant id becomes "0", the same convention as MoneyBillEntry::csId.
    row.csId = t(QStringLiteral("FCSID")).isEmpty() ? QStringLiteral("0") : t(QStringLiteral("FCSID"));
    row.account = t(QStringLiteral("FAccount"));
    row.amount = t(QStringLiteral("FAmount"));
    row.date = t(QStringLiteral("FDate"));
    row.version = t(QStringLiteral("FVersion"));
    // Merchant kinds always get sourceId "0", so isMirror is false for them.
    row.sourceId = spec.hasMerchant() ? QString() : t(spec.sourceColumn);
    if (row.sourceId.isEmpty())
        row.sourceId = QStringLiteral("0");
    return row;
}

// Joins the statements into the single batch text the window sends.
QString MoneyPressPlan::batch() const { return JoinBatchLines(statements); }

MoneyPressInput MoneyPressInput::ofSession(MoneyPress press, const QString &id)
{
    MoneyPressInput in;
    in.press = press;
    in.id = id;
    // Marks the input so PlanMoneyPress takes the user again after its read (withSessionUser).
    in.ofTheSession = true;
    // The calling thread's session: a press decided on a write thread reads under its copy.
    const Session s = CurrentSession();
    in.userName = s.userName.trimmed();
    in.userId = s.userId;
    in.admin = s.admin;
    return in;
}

namespace {

// A plan carrying only a refusal: no statements, and ok() is false.
MoneyPressPlan refused(const QString &text)
{
    MoneyPressPlan p;
    p.refusal = text;
    return p;
}

// Whether the stored save count is still the one the window shows (an empty one is not checked).
bool sameVersion(const QString &shown, const QString &stored)
{
    // Example: shown "3" and stored "3" match; stored empty counts as "0". A shown text that is
    // not whole never matches, so the press is refused.
    if (shown.trimmed().isEmpty())
        return true;
    const auto a = SqlId(shown), b = SqlId(stored.isEmpty() ? QStringLiteral("0") : stored);
    return a && b && a->toLongLong() == b->toLongLong();
}

// Accounts named as the stored row's account (the reversal tells when there is none any more).
QString accountCountSQL(const MoneyBillSpec &spec, const QString &key)
{
    // Matches the account by the name stored on the row, read inside the statement, not the name
    // the window holds.
    return QStringLiteral("select FItemID from cqcwaccount where FName=(select FAccount from ") + spec.table
        + QStringLiteral(" where ") + spec.idField + QLatin1Char('=') + key + QLatin1Char(')');
}

QString ownAuditsSQL(const MoneyBillSpec &spec, const MoneyPressInput &in)
{
    const BillKindInfo *k = spec.info();
    // Empty for an unknown kind. rowsOf then fails, and the reversal refuses as a failed read.
    return k ? BuildPermissionSQL(in.userId, k->permission(40)) : QString();
}

// Puts the guard on the window's save count first, when it is given; false when it cannot be built.
bool guardVersion(const MoneyBillSpec &spec, const QString &id, const QString &version, QStringList &statements)
{
    if (version.trimmed().isEmpty())
        return true;
    QString guard;
    // Called without an error pointer; a failure surfaces as msg::kWriteFailed in the callers.
    if (!BuildBillVersionGuardSQL(spec.kind, id, version, guard))
        return false;
    // Prepended, so the save-count guard runs before the status and account guards.
    statements.prepend(guard);
    return true;
}

// The rows of a statement read ahead (none when it is empty); false when they cannot be had.
bool rowsOf(const QString &sql, DataSet &rows)
{
    // An empty statement counts as a failed read rather than as no rows.
    return !sql.trimmed().isEmpty() && DATASRV_OpenDataSet(sql, rows);
}

// The stored row; no value when the read failed or no row has the id any more (*gone then: the
// document was deleted).
std::optional<MoneyBillStored> storedRow(const MoneyBillSpec &spec, const QString &id, bool *gone = nullptr)
{
    const std::optional<QString> sql = MoneyBillStoredSQL(spec, id);
    DataSet rows;
    if (!sql || !rowsOf(*sql, rows))
        return std::nullopt;
    // gone is set only when the read itself succeeded, and only for zero rows. Several rows give
    // no value with gone false, which the callers treat as a failed read.
    if (gone)
        *gone = rows.recordCount() == 0;
    return MoneyBillStoredFrom(spec, id, rows);
}

MoneyPressPlan planSave(const MoneyBillSpec &spec, const MoneyPressInput &in)
{
    MoneyPressPlan p;
    // A new document's number is drawn now. A drawn number is kept as drawnNo so the batch can
    // draw it again if it was taken in the meantime.
    p.isNew = isZeroId(in.id);
    QString billNo = in.entry.billNo.trimmed();
    std::optional<DrawnBillNo> drawnNo;
    if (p.isNew) {
        QString error, head;
        BillNoFailure why = BillNoFailure::None;
        QString drawn;
        if (GetBillNo(spec.kind, QString(), drawn, &error, &why, &head)) {
            billNo = drawn;
            drawnNo = DrawnBillNo{drawn, head};   // drawn again by the batch when taken meanwhile
        } else if (why != BillNoFailure::Setting) {
            return refused(msg::kReadFailed);
        } else if (billNo.isEmpty()) {
            // Settings that cannot number the kind keep a number the user typed.
            return refused(NumberingRefusedText(error));
        }
        // True when settings could not number the kind and the typed number is kept.
        p.typedNumber = !drawnNo;
    } else {
        bool gone = false;
        // The stored row is reread after the window's read, so a delete, an audit or another save
        // since then refuses before composing.
        const std::optional<MoneyBillStored> row = storedRow(spec, in.id, &gone);
        if (gone)
            return refused(DeletedElsewhereText(QStringLiteral("保存")));
        if (!row)
            return refused(msg::kReadFailed);
        if (row->status == kAudited)
            return refused(LockedText());
        if (!sameVersion(in.version, row->version))
            return refused(ChangedElsewhereText());
    }
    MoneyBillEntry e = in.entry;
    e.billNo = billNo;
    // The save-count guard is only for a stored document; a new one has nothing to compare.
    e.version = p.isNew ? QString() : in.version;
    // A new document's log row names the number the batch drew.
    const QString log = p.isNew ? BuildOperationLogSQLOf(kindName(spec), QStringLiteral("保存"),
                                                         InsertedBillNoSQL(spec.table, spec.idField))
                                : BuildOperationLogSQL(kindName(spec), QStringLiteral("保存"), billNo);
    if (!ComposeMoneyBillSave(spec, in.id, drawnNo, e, log, p.statements))
        return refused(msg::kWriteFailed);
    // Empty for a new document; the real id comes from the batch's answer.
    p.id = p.isNew ? QString() : in.id.trimmed();
    p.billNo = billNo;
    // A new row starts at "0". A stored one shows the count the update produces, e.g. "4" becomes
    // "5". A non-whole or empty version leaves it empty.
    if (p.isNew)
        p.version = QStringLiteral("0");
    else if (const auto v = SqlId(in.version))
        p.version = QString::number(v->toLongLong() + 1);
    return p;
}

MoneyPressPlan planAudit(const MoneyBillSpec &spec, const MoneyPressInput &in, const MoneyBillStored &row)
{
    if (row.status == kAudited)
        return refused(AuditedAlreadyText());
    DrawnBillNo mirrorNo;
    if (spec.hasMerchant()) {
        QString error, head;
        BillNoFailure why = BillNoFailure::None;
        // The mirror's number is read here for merchant kinds. A settings failure shows the
        // numbering text; anything else shows a failed read.
        if (!GetBillNo(spec.journalKind, QString(), mirrorNo.number, &error, &why, &head))
            return refused(why == BillNoFailure::Setting ? NumberingRefusedText(error) : msg::kReadFailed);
        mirrorNo.head = head;
    }
    MoneyPressPlan p;
    // The save-count guard is prepended after composing, so it heads the batch.
    if (!ComposeMoneyBillAudit(spec, row, in.userName, mirrorNo,
                               BuildOperationLogSQL(kindName(spec), QStringLiteral("审核"), row.billNo), p.statements)
        || !guardVersion(spec, row.id, in.version, p.statements))
        return refused(msg::kWriteFailed);
    return p;
}

MoneyPressPlan planReversal(const MoneyBillSpec &spec, const MoneyPressInput &in, const MoneyBillStored &row)
{
    if (row.status == kUnaudited)
        return refused(NotAuditedText());
    // Administrators, and the user who audited the row, skip the restriction check.
    if (!in.admin && row.auditor != in.userName.trimmed()) {
        // The restriction "own audits only": a read that failed restricts.
        DataSet own;
        if (!rowsOf(ownAuditsSQL(spec, in), own))
            return refused(msg::kReadFailed);
        // Any row from the permission read means the restriction applies, so reversing another
        // user's audit is refused.
        if (own.recordCount() > 0)
            return refused(QStringLiteral("此单由【") + row.auditor + QStringLiteral("】审核，您没有权限反审！"));
    }
    // A mirror row is refused and the user is pointed to its source document.
    if (!spec.hasMerchant() && row.isMirror()) {
        const QString source = spec.kind == billkind::Income ? QStringLiteral("销售收款单") : QStringLiteral("采购付款单");
        return refused(QStringLiteral("此单由") + source + QStringLiteral("自动生成，不能反审！\r\r提示：可反审对应的") + source
                       + QStringLiteral("，本单会自动删除。"));
    }
    // Whether the account still exists decides only what the user is told afterwards.
    DataSet accounts;
    // Read before composing because it only decides the notice; the batch itself never checks the
    // account on reversal.
    if (!rowsOf(accountCountSQL(spec, row.id), accounts))
        return refused(msg::kReadFailed);
    MoneyPressPlan p;
    if (!ComposeMoneyBillReversal(spec, row, BuildOperationLogSQL(kindName(spec), QStringLiteral("反审"), row.billNo),
                                  p.statements)
        || !guardVersion(spec, row.id, in.version, p.statements))
        return refused(msg::kWriteFailed);
    if (accounts.recordCount() == 0)
        p.notice = MissingAccountText(row.account);
    return p;
}

// Keeps the window's version and entries but replaces press, id and user with the current
// session's.
MoneyPressInput withSessionUser(const MoneyPressInput &in)
{
    MoneyPressInput now = MoneyPressInput::ofSession(in.press, in.id);
    now.version = in.version;
    now.entry = in.entry;
    return now;
}

} // namespace

QStringList MoneyPressReads(const MoneyBillSpec &spec, const MoneyPressInput &in)
{
    // A new save reads only its number; its id is drawn by the batch.
    if (in.press == MoneyPress::Save && isZeroId(in.id))
        return {GetBillNoReadSQL(spec.kind, QString())};
    const auto key = SqlId(in.id);
    const std::optional<QString> stored = MoneyBillStoredSQL(spec, in.id);
    // An id that is not whole gives no reads. PlanMoneyPress then reads nothing, and storedRow
    // fails later.
    if (!key || !stored)
        return {};
    QStringList reads{*stored};
    // These lists must match, text for text, the statements the planning opens later.
    if (in.press == MoneyPress::Audit && spec.hasMerchant())
        reads << GetBillNoReadSQL(spec.journalKind, QString());
    if (in.press == MoneyPress::Reversal) {
        reads << accountCountSQL(spec, *key);
        // The restriction is read here with the given user, before withSessionUser replaces it.
        if (!in.admin)
            reads << ownAuditsSQL(spec, in);
    }
    return reads;
}

MoneyPressPlan PlanMoneyPress(int kind, const MoneyPressInput &given)
{
    const MoneyBillSpec *spec = FindMoneyBill(kind);
    // An unknown kind is refused as a failed write, since no batch can be built for it.
    if (!spec)
        return refused(msg::kWriteFailed);
    // Audit and reversal need a stored document; only a save accepts id "0".
    if (given.press != MoneyPress::Save && isZeroId(given.id))
        return refused(given.press == MoneyPress::Audit ? QStringLiteral("单据还未有保存，不能审核！")
                                                        : QStringLiteral("单据还未有保存，不能反审！"));
    // One call for everything the press reads; a failed call refuses (no read is made again).
    const ReadAheadScope ahead(MoneyPressReads(*spec, given));
    if (!ahead.ok())
        return refused(msg::kReadFailed);
    // The session user is taken after the read, so a login during the read is reflected in the
    // plan.
    const MoneyPressInput in = given.ofTheSession ? withSessionUser(given) : given;
    MoneyPressPlan plan;
    if (in.press == MoneyPress::Save) {
        plan = planSave(*spec, in);
    } else {
        const QString action = in.press == MoneyPress::Audit ? QStringLiteral("审核") : QStringLiteral("反审");
        bool gone = false;
        const std::optional<MoneyBillStored> row = storedRow(*spec, in.id, &gone);
        if (gone)
            return refused(DeletedElsewhereText(action));
        if (!row)
            return refused(msg::kReadFailed);
        // A window showing an older state than the stored one audits and reverses nothing.
        if (!sameVersion(in.version, row->version)) {
            MoneyPressPlan stale = refused(msg::ChangedElsewhereOnPressText(action));
            // stale lets the window reload the stored document instead of only showing the text.
            stale.stale = true;
            return stale;
        }
        plan = in.press == MoneyPress::Audit ? planAudit(*spec, in, *row) : planReversal(*spec, in, *row);
    }
    // Set on every plan, refusals from the plan functions included.
    plan.userName = in.userName;
    return plan;
}

} // namespace tavrin

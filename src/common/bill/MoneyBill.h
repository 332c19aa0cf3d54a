#pragma once
// The money documents: sales receipt (104, cqsaleshoukuan), purchase payment (113, cqcgfukuan),
// income (150) and expense (151, both rows of piperfinance). One row per document; saving stores
// it unaudited and moves nothing; the audit posts it in one batch, the reversal takes back exactly
// what the audit posted, in one batch:
//   receipt / payment audit: the merchant's receivable (payable) down, an audited mirror row in the
//     journal (income "销售收入" / expense "采购支出", the source's id in FSHOUKUANID / FFUKUANID),
//     the account's balance up (down), the status, the log row;
//   income / expense audit: the status, the account's balance up (down), the log row.
// The audit and the reversal always post the stored row's merchant, account and amount, never
// what a window shows. Every batch starts with guards that the server checks when the batch runs:
// the stored status is still the expected one and (audit) the account exists, so two audits at once
// post once, and an audit on an account that no account row has refuses instead of moving nothing.
// A reversal goes through without the account (deleted since the audit), so that the document can
// be corrected or deleted; it then moves no balance and says so.
//
// The Compose functions build statements from explicit inputs (tested without a server);
// PlanMoneyPress reads what a press needs in one call and composes its batch, which the window
// sends (TfrmMoneyBillBase).
#include "common/BillKinds.h"
#include "common/BillNo.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin {

struct BillKindInfo;
class DataSet;

struct MoneyBillSpec {
    int kind = 0;               // 104, 113, 150, 151
    QString table;              // cqsaleshoukuan, cqcgfukuan, piperfinance
    QString idField;            // FInterID, FItemID
    QString linkedColumn;       // FOutStockNo / FInStockNo; empty for income and expense
    int journalKind = 0;        // 150 money in, 151 money out: numbering of the mirror, account direction
    QString sourceColumn;       // FSHOUKUANID / FFUKUANID: the journal column that ties a row to its source
    bool hasMerchant() const { return kind == billkind::Receipt || kind == billkind::Payment; }
    const BillKindInfo *info() const;
};
// nullptr for any other kind.
const MoneyBillSpec *FindMoneyBill(int kind);

// The entries of a document as the window saves them (texts as typed; trimmed here).
struct MoneyBillEntry {
    QString date;       // yyyy-MM-dd
    QString billNo;
    QString csId;       // receipt / payment: merchant id, "0" when none
    QString linkedNo;   // receipt / payment: number of the delivery note / purchase bill
    QString account;
    QString amount;     // as typed: "," removed, strictly parsed
    QString zhidan, jingshou, yewuyuan, payStyle, memo;
    QString style;      // income / expense: the item
    // A stored document: the save count (FVersion) its save is guarded on (ComposeMoneyBillSave);
    // empty: not checked.
    QString version;
};

// Which entry a refusal is about (the window focuses it).
enum class MoneyField { Merchant, BillNo, Account, Style, Amount };
struct MoneyRefusal {
    MoneyField field;
    QString text;
};
// The first refusal of the entries, in the order of the checks of the kind; none when they pass.
// Receipt and payment refuse a zero amount; income and expense accept it.
std::optional<MoneyRefusal> CheckMoneyBillEntry(int kind, const MoneyBillEntry &entry);

// The stored row an audit or reversal posts (texts as read, trimmed).
struct MoneyBillStored {
    QString id, billNo, status, auditor, csId, account, amount, date;
    QString version;    // the save count (FVersion)
    QString sourceId;   // income / expense: FSHOUKUANID / FFUKUANID, "0" when empty
    bool isMirror() const;
};

inline const QString kAudited = QStringLiteral("已审核");
inline const QString kUnaudited = QStringLiteral("未审核");

// ---- Building (no server) ----

// The save: for a stored document (id not "0") the update of its row in place (the entries, the
// status 未审核 and the save count FVersion up by one; the other columns stay as stored), for a new
// one the insert under an id drawn as the batch runs (NewIdInBatchSQL, BillNo.h), its number drawn
// there too from drawnNo when numbering composed it (none: entry.billNo as typed); then logSql when
// not empty, and for a new one DrawnAnswerSQL (the batch's answer names the id and number stored).
// Stored documents carry a guard that they are still unaudited (LockedText) and, when
// entry.version is given, that their save count still equals it (ChangedElsewhereText). False with
// a reason when an id, the version, the merchant or the amount cannot be written.
bool ComposeMoneyBillSave(const MoneyBillSpec &spec, const QString &id, const std::optional<DrawnBillNo> &drawnNo,
                          const MoneyBillEntry &entry, const QString &logSql, QStringList &out,
                          QString *error = nullptr);
// The audit of a stored row by userName; for receipt and payment the mirror row takes a number of the
// journal's kind drawn inside the batch from mirrorBillNo (DrawnBillNoSQL, BillNo.h: two audits at
// once store distinct numbers) and an id drawn inside the batch.
bool ComposeMoneyBillAudit(const MoneyBillSpec &spec, const MoneyBillStored &row, const QString &userName,
                           const DrawnBillNo &mirrorBillNo, const QString &logSql,
                           QStringList &out, QString *error = nullptr);
bool ComposeMoneyBillReversal(const MoneyBillSpec &spec, const MoneyBillStored &row, const QString &logSql,
                              QStringList &out, QString *error = nullptr);

// The guard texts (the batch's hint when a guard refuses).
QString AuditedAlreadyText();
QString NotAuditedText();
QString LockedText();
// A reversal whose account no account row has any more: it went through and moved no balance.
QString MissingAccountText(const QString &account);

// ---- Reads of the document windows ----

// The valid accounts' names (the account list).
QString MoneyAccountListSQL();
// The valid items of an income (150) or expense (151) document, in id order.
QString MoneyItemListSQL(int kind);
// The pay styles already used on receipts (payments), distinct, empty ones left out.
QString MoneyPayStyleListSQL(const MoneyBillSpec &spec);
// One stored document with what its window shows (the merchant's name through the view for
// receipts and payments); no value when the id is not a whole number.
std::optional<QString> MoneyBillLoadSQL(const MoneyBillSpec &spec, const QString &id);

// ---- A press: one read, then the batch ----
// A save, audit or reversal reads what it is composed from in one call off the window thread
// (PlanMoneyPress, under the press's session copy), and its batch is then composed without a further call; the window sends only
// the batch, under the press's write key. The batch carries every guard again, so that a change
// between the read and the batch refuses it whole.

enum class MoneyPress { Save, Audit, Reversal };

// What a press is planned from: the window's document and the session's user.
struct MoneyPressInput {
    MoneyPress press = MoneyPress::Save;
    QString id = QStringLiteral("0");   // the stored document's id; "0": a new one (save only)
    // The save count of the state the window shows: a stored document saved elsewhere since is
    // refused (ChangedElsewhereText), by the read and by the batch. Empty: not checked.
    QString version;
    MoneyBillEntry entry;   // save: the entries (their own version is not used)
    QString userName;       // the auditor (audit); whose audits are his own (reversal)
    QString userId;         // the own-audits restriction is read for him
    bool admin = false;     // administrators are bound by no restriction
    // The user is the calling thread's session's (Session.h), taken again once the read ran (a
    // login in place during the read may have renamed him).
    bool ofTheSession = false;
    static MoneyPressInput ofSession(MoneyPress press, const QString &id);
};

struct MoneyPressPlan {
    QString refusal;          // what to show instead of sending; empty: the batch is complete
    QStringList statements;   // the batch
    // Save: the id, number and save count the document has once the batch ran; whether it is new.
    // A new one's id and number are those the batch's answer names (DrawnDocumentFrom): id is
    // empty here and billNo only the candidate; typedNumber: its number was typed, not drawn.
    QString id, billNo, version;
    bool isNew = false;
    bool typedNumber = false;
    // Reversal: MissingAccountText when no account row has the stored account any more.
    QString notice;
    QString userName;   // the user it was composed for (an audit's auditor)
    // Audit or reversal: refused because the stored document was saved elsewhere since the window
    // read it (the refusal is ChangedElsewhereOnPressText); the window shows the stored one again.
    bool stale = false;
    bool ok() const { return refusal.isEmpty(); }
    QString batch() const;
};

// The statement of a stored row as MoneyBillStoredFrom takes it; no value when the id is not whole.
std::optional<QString> MoneyBillStoredSQL(const MoneyBillSpec &spec, const QString &id);
// The stored row of those rows; no value unless there is exactly one.
std::optional<MoneyBillStored> MoneyBillStoredFrom(const MoneyBillSpec &spec, const QString &id, const DataSet &rows);

// The statements a press reads (one call), text for text as PlanMoneyPress reads them:
//   save of a new document: its number (its id is drawn by the batch);
//   save of a stored one: the stored row (status and save count);
//   audit: the stored row and, for receipt and payment, the mirror's journal number;
//   reversal: the stored row, the count of accounts of its name and (not an administrator) the
//     own-audits restriction.
QStringList MoneyPressReads(const MoneyBillSpec &spec, const MoneyPressInput &in);
// Reads those in one call and composes the batch, or the refusal: a read that failed
// (msg::kReadFailed); not saved; the save count changed elsewhere (ChangedElsewhereText for a save,
// msg::ChangedElsewhereOnPressText for an audit or reversal, marked stale); already
// audited, locked, not audited; audited by another user under the own-audits restriction; a
// mirror row; numbering settings that cannot number a new document none was typed for.
// A new document's number is drawn definitively here (a number typed stays when the settings
// cannot number the kind).
MoneyPressPlan PlanMoneyPress(int kind, const MoneyPressInput &in);

} // namespace tavrin

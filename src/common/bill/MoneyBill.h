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
// The Compose functions build statements from explicit inputs (tested without a server); the
// others read what they need, build and send.
#include "common/BillKinds.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin {

struct BillKindInfo;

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
    // A stored document: the save count (FVersion) read when it was opened, or as its last save
    // here left it; empty: not checked. A successful save sets it to the count now stored.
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
    QString sourceId;   // income / expense: FSHOUKUANID / FFUKUANID, "0" when empty
    bool isMirror() const;
};

inline const QString kAudited = QStringLiteral("已审核");
inline const QString kUnaudited = QStringLiteral("未审核");

// ---- Building (no server) ----

// The save: for a stored document (id not "0") the update of its row in place (the entries, the
// status 未审核 and the save count FVersion up by one; the other columns stay as stored), for a new
// one the insert under newId; then logSql when not empty. Stored documents carry a guard that they
// are still unaudited (LockedText) and, when entry.version is given, that their save count still
// equals it (ChangedElsewhereText). False with a reason when an id, the version, the merchant or
// the amount cannot be written.
bool ComposeMoneyBillSave(const MoneyBillSpec &spec, const QString &id, const QString &newId,
                          const MoneyBillEntry &entry, const QString &logSql, QStringList &out,
                          QString *error = nullptr);
// The audit of a stored row by userName; for receipt and payment the mirror row takes mirrorBillNo
// (a number of the journal's kind) and an id drawn inside the batch.
bool ComposeMoneyBillAudit(const MoneyBillSpec &spec, const MoneyBillStored &row, const QString &userName,
                           const QString &mirrorBillNo, const QString &logSql,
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

// ---- Against the server ----

struct MoneyBillResult {
    bool ok = false;
    QString text;     // on failure: what to show (a refusal, the server's hint, a standard failure text)
    QString notice;   // on success: what the user must also be told (MissingAccountText), else empty
    // A new document's number or id was stored by another computer meanwhile (the text is
    // msg::NumberTakenText): nothing was saved, and the next save draws them again.
    bool numberTaken = false;
    // The write's reply was lost and asking after it failed too: it may be stored. Its key and
    // batch, to be sent again as they were (empty key: not so); for a save, what the id, the number
    // and the save count are once it turns out stored.
    QString unsettledKey, unsettledBatch;
    QString savedId, savedBillNo, savedVersion;
};

// Reads the stored row; false when the read failed or no such row exists.
bool ReadMoneyBill(const MoneyBillSpec &spec, const QString &id, MoneyBillStored &row);

// Saves the entries. A new document (id "0") draws its definitive number into entry.billNo and its
// id into id; both stay as they were when the save fails. A stored document saved by another computer
// since entry.version was read fails with ChangedElsewhereText and nothing written; a successful save
// leaves the stored save count in entry.version. A new document whose number or id another
// computer stored at the same instant fails with numberTaken and msg::NumberTakenText.
MoneyBillResult SaveMoneyBill(int kind, QString &id, MoneyBillEntry &entry);
// Audits the stored row of id (refusals: not saved, already audited; a failed read refuses). When
// version (the save count of the state the window shows) is given, the batch runs only while the
// stored count still equals it, else it fails with ChangedElsewhereText and nothing written.
MoneyBillResult AuditMoneyBill(int kind, const QString &id, const QString &version = QString());
// Whether the stored row may be reversed by this user: not saved, not audited, audited by another
// user under the own-audits restriction, a mirror row; a failed read refuses.
MoneyBillResult CheckMoneyBillReversal(int kind, const QString &id);
// Reverses the stored row of id (the checks above run again first). The account need not exist any
// more (it may have been deleted since the audit): then no balance moves and notice says so.
// version as for the audit.
MoneyBillResult ReverseMoneyBill(int kind, const QString &id, const QString &version = QString());

} // namespace tavrin

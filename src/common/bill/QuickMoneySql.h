#pragma once
// The quick receipt of a delivery note (source kind 104) and the quick payment of a purchase bill
// (113): one row per source kind with its tables, texts and rights, the entry's checks, and its one
// batch, built without a window.
//
// The batch, in this order (all or nothing):
//   1. the guard: an account of the given name exists (else the batch is refused with
//      "结算账户【<name>】不存在！", so success is never reported while no balance moved);
//   2. the receipt / payment row, already audited;
//   3. the merchant's arrears (BuildArrearsAuditSQL with the source kind);
//   4. the journal's mirror row (BuildFinanceMirrorSQL), tied to the new row's id;
//   5. the account balance (BuildAccountAuditSQL with 150 / 151);
//   6. when the note is given, its paid mark, set only when the note is audited and nothing of it
//      is left open once this receipt is counted (so the mark goes with its receipt, or not at all);
//   7. the log row "保存+审核" (absent while the log is suppressed).
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin::quickmoneysql {

struct QuickMoneyKind {
    int sourceKind = 0;       // 104 receipt, 113 payment
    int noteKind = 0;         // 103 delivery note, 112 purchase bill
    int journalKind = 0;      // 150 income, 151 expense
    QString table;            // cqsaleshoukuan / cqcgfukuan
    QString linkColumn;       // FOutStockNo / FInStockNo
    QString view;             // V_SHOUKUAN / V_FUKUAN
    int templateId = 0;       // history display template: 81 / 86
    int openRight = 0;        // 110410 / 120410
    int addRight = 0;         // 110411 / 120411
    int printRight = 0;       // 110413 / 120413 (toolbar switch of the history)
    int auditRight = 0;       // 110430 / 120430
    QString paidMark;         // FSHFLAG of a settled note: 已收款 / 已付款
    QString word;             // 收款 / 付款
    QString noteName;         // 发货单 / 进货单
    QString merchantWord;     // 客户名称 / 供方名称
    QString merchantShort;    // 客户 / 供应商
    // "快捷收款" / "快捷付款"
    QString quickWord() const { return QStringLiteral("快捷") + word; }
};

// The row of a source kind; nullptr for anything but 104 and 113.
const QuickMoneyKind *FindQuickMoneyKind(int sourceKind);

// ---- Statements of the windows ----
// " select * from V_SHOUKUAN where FOutStockNo='<no>' order by FDate DESC " (the history).
QString QuickMoneyHistorySQL(const QuickMoneyKind &k, const QString &noteNo);
// The account names offered: "select fname from cqcwaccount where IfNull(FVALID,1)=1".
QString QuickMoneyAccountsSQL();
// The pay styles already used on the kind's rows.
QString QuickMoneyPayStylesSQL(const QuickMoneyKind &k);
// "update cqStockBill set FSHFLAG='已收款' where FInterID=<id>"; empty when the id is not whole.
QString QuickMoneyPaidMarkSQL(const QuickMoneyKind &k, const QString &noteInterId);
// The paid mark followed by the log statement when it is not empty: the delivery note's own
// "set paid" action. Empty when the id is not whole.
QStringList QuickMoneyPaidMarkBatch(const QuickMoneyKind &k, const QString &noteInterId, const QString &logStatement);
// The paid mark of an audited note that nothing is left open of (its open amount, as mode 11 of the
// arrears figures reads it, at most 0 when the statement runs); empty when the id is not whole.
QString QuickMoneySettledMarkSQL(const QuickMoneyKind &k, const QString &noteInterId, const QString &noteNo);

// ---- Reads (through the data server) ----
// What the save reads before its batch, in one call: the note's stored FBillStatus (trimmed; empty
// when the note is missing), its open amount as mode 11 of the arrears shows it (for the
// over-payment question of an audited note), and the next numbers of the receipt (payment) and of
// its journal row (candidates: the batch draws them again when taken meanwhile, and draws the id).
struct QuickMoneySaveRead {
    QString noteStatus;
    std::optional<QString> openAmount;   // none when the note's number gives no figure
    QString billNo, journalNo;
    std::optional<QString> billNoHead, journalNoHead;
};
// The statements of that call.
QStringList QuickMoneySaveReadSQL(const QuickMoneyKind &k, const QString &noteInterId, const QString &noteNo);
// The call; no value when it or a read failed, a number cannot be drawn, or the note's id is not
// whole.
std::optional<QuickMoneySaveRead> ReadQuickMoneySave(const QuickMoneyKind &k, const QString &noteInterId,
                                                     const QString &noteNo);
// The merchant's figure: Key a note number with mode 11 (open amount of the note), a merchant id
// with mode 5 (balance); customer arrears for 104, supplier arrears for 113. False when the key is
// not valid or a read failed. It reads QuickMoneyArrearsReads, one value each: within a
// ReadAheadScope of them it costs no call of its own.
bool QuickMoneyArrears(const QuickMoneyKind &k, const QString &key, int mode, QString &amount);
// The statements of that figure (none when the key is not valid or the mode reads nothing).
QStringList QuickMoneyArrearsReads(const QuickMoneyKind &k, const QString &key, int mode);

// ---- The entry's checks, in order ----
enum class QuickMoneyField { None, Merchant, Number, Account, Amount };
struct QuickMoneyCheck {
    QString message;                        // empty: the entry passes
    QuickMoneyField focus = QuickMoneyField::None;
    QString amount;                         // the amount as it goes into SQL ("1,250.50" -> "1250.50")
    bool ok() const { return message.isEmpty(); }
};
// Merchant id "0" or empty, number empty, account empty, amount empty / not a number / zero.
QuickMoneyCheck CheckQuickMoneyEntry(const QuickMoneyKind &k, const QString &merchantId, const QString &number,
                                     const QString &account, const QString &amountText);
// The over-payment question when amount > open (both texts, "," removed, open empty = 0); empty
// when the amount does not exceed it. No value when the open amount is not a number.
std::optional<QString> QuickMoneyOverpayQuestion(const QuickMoneyKind &k, const QString &amount,
                                                 const QString &openAmount);
// True when the open amount (text as read, "," removed, empty = 0) is at most 0; no value when it
// is not a number.
std::optional<bool> QuickMoneySettled(const QString &openAmount);

// ---- The save batch ----
struct QuickMoneyInput {
    int sourceKind = 104;
    // The new row's id is drawn as the batch runs (NewIdInBatchSQL, BillNo.h), its number too from
    // the candidate read ahead; the batch ends with DrawnAnswerSQL, whose answer names them.
    QString billNo;        // its number as numbering composed it (kind 104 / 113)
    std::optional<QString> billNoHead;
    QString journalNo;     // the mirror row's number (kind 150 / 151), drawn likewise
    std::optional<QString> journalNoHead;
    QString date;          // yyyy-MM-dd
    QString noteNo;        // the note's stored number
    QString noteId;        // the note's FInterID: its paid mark goes in the batch (empty: none)
    QString csId;          // the merchant id
    QString amount;        // as typed ("," allowed)
    QString userName;      // maker, handler and auditor
    QString salesman;
    QString account;
    QString payStyle;
    QString memo;
    QString logModule;     // BillName_sk / BillName_fk
};
struct QuickMoneyBatch {
    QStringList statements;
    QString refusal;       // empty when complete; otherwise nothing may be sent
    bool ok() const { return refusal.isEmpty(); }
    QString text() const;
};
QuickMoneyBatch BuildQuickMoneySQL(const QuickMoneyInput &in);

} // namespace tavrin::quickmoneysql

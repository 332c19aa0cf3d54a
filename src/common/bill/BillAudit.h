#pragma once
// The audit and reversal batches of a goods document (delivery note 103, purchase bill 112): what
// they are built from is read in one call (ReadGoodsBillAudit), the batch is composed from it without
// a server (ComposeGoodsBillAuditBatch). The batch, in this order:
//   1. the guard: the stored status must still not be "已审核" (audit) / "未审核" (reversal) when the
//      server runs the batch, else the whole batch is refused with the lock text as its hint;
//   1a. when the window's save count is given, that the stored count still equals it, else refused
//       with ChangedElsewhereText() (a window showing an older state audits nothing);
//   1b. a second guard: the merchant and the lines are still those the effects were composed from,
//      else refused with ChangedDocumentText();
//   1c. on audit, a third: every line's product still exists, else refused naming the row;
//   2. the stock, arrears and points effects (ComposeStockBillEffects);
//   3. the status update ("已审核" and the auditor, or "未审核" and an empty auditor);
//   4. for the delivery note, the delivered and open quantities of the order lines it came from
//      (ComposeOrderOutQty with 1 / -1);
//   5. the log row ("审核" / "反审") with the stored number.
// A refusal means nothing may be sent: the window shows the refusal's text for the user, or else the
// write-failure text.
#include "common/AuditEffects.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin {

class DataSet;

struct BillAuditInput {
    int kind = 103;        // 103 or 112
    bool reversal = false;
    QString interId;       // the stored document's id
    QString csId;          // the merchant id the window holds ("0" when none)
    QString billNo;        // the stored number (log row), never the editable number box
    QString userName;      // the auditor
    QString logModule;     // the kind's display name (BillName_ss ...)
    QString version;       // the save count (FVersion) of the state the window shows; empty: not checked
};

struct BillAuditBatch {
    QStringList statements;
    QString refusal;       // why nothing could be built; empty when the batch is complete
    QString userText;      // the refusal as the user reads it; empty: the write-failure text
    bool ok() const { return refusal.isEmpty(); }
    QString text() const;  // the statements as batch text (every line ended by "\r\n")
};

// The lock texts the guard returns as the batch's hint.
QString AuditedLockText();     // "本单已在【已审核】状态，不能重复审核！"
QString UnauditedLockText();   // "本单还在【未审核】状态，不能反审！"
QString ChangedDocumentText(); // "本单已被其他用户修改，请重新打开本单后再操作！"

// What the audit or reversal of a goods document is composed from, as one call read it.
struct GoodsBillAuditRead {
    bool stored = false;          // the document's head row exists (else the status guard refuses)
    QString status;               // its FBillStatus, trimmed
    QString auditor;              // its FAuditor, trimmed
    QString version;              // its save count (FVersion)
    QString csId;                 // its merchant (FCSID)
    QString fingerprint;          // merchant and lines as one text (the guard compares it again)
    QList<StockBillLine> lines;   // in row order, with their products
    QString netAmount;
    QList<OrderLineGroup> orderGroups;   // delivery notes
};

// The statements of that read; empty when the kind is no goods kind or the id is not whole.
QStringList GoodsBillAuditReadSQL(int kind, const QString &interId);
// Their rows (one data set per statement, in order) as the composer takes them; no value when they
// do not match the statements.
std::optional<GoodsBillAuditRead> GoodsBillAuditReadFrom(int kind, const QList<DataSet> &rows);
// The read itself: one call. No value when the call failed (or the id is not whole).
std::optional<GoodsBillAuditRead> ReadGoodsBillAudit(int kind, const QString &interId);

// The batch from what was read and the points settings. On audit a line whose
// product is gone refuses with a text naming its row.
BillAuditBatch ComposeGoodsBillAuditBatch(const BillAuditInput &in, const GoodsBillAuditRead &read,
                                          const PointsParas &points);
// Read and compose, with the session's settings; a failed read refuses.
BillAuditBatch BuildGoodsBillAuditBatch(const BillAuditInput &in);

struct BillKindInfo;
// One stored field of a document of the kind ("select <field> from <head table> where <id>"),
// trimmed; empty when the row is missing; no value when the read failed or the id is not whole.
// field is the program's own column name, never typed text.
std::optional<QString> ReadBillField(const BillKindInfo &kind, const QString &interId, const QString &field);
// The statement ReadBillField reads; no value when the id is not a whole number.
std::optional<QString> BillFieldSQL(const BillKindInfo &kind, const QString &interId, const QString &field);

} // namespace tavrin

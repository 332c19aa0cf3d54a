#pragma once
// The audit and reversal batches of a goods document (delivery note 103, purchase bill 112), built
// without a window. The batch, in this order:
//   1. the guard: the stored status must still not be "已审核" (audit) / "未审核" (reversal) when the
//      server runs the batch, else the whole batch is refused with the lock text as its hint;
//   1b. a second guard: the merchant and the lines are still those the effects were computed from
//      (read before building), else refused with ChangedDocumentText();
//   2. the stock, arrears and points effects (BuildStockBillAuditSQL / BuildStockBillUnauditSQL);
//   3. the status update ("已审核" and the auditor, or "未审核" and an empty auditor);
//   4. for the delivery note, the delivered and open quantities of the order lines it came from
//      (BuildOrderOutQtySQL with 1 / -1);
//   5. the log row ("审核" / "反审") with the stored number.
// The builder reads the document's lines and order links through the data server (blocking: run it
// off the window thread). A refusal means nothing may be sent: the window shows the write-failure
// text.
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin {

struct BillAuditInput {
    int kind = 103;        // 103 or 112
    bool reversal = false;
    QString interId;       // the stored document's id
    QString csId;          // the merchant id the window holds ("0" when none)
    QString billNo;        // the stored number (log row), never the editable number box
    QString userName;      // the auditor
    QString logModule;     // the kind's display name (BillName_ss ...)
};

struct BillAuditBatch {
    QStringList statements;
    QString refusal;       // why nothing could be built; empty when the batch is complete
    bool ok() const { return refusal.isEmpty(); }
    QString text() const;  // the statements as batch text (every line ended by "\r\n")
};

// The lock texts the guard returns as the batch's hint.
QString AuditedLockText();     // "本单已在【已审核】状态，不能重复审核！"
QString UnauditedLockText();   // "本单还在【未审核】状态，不能反审！"
QString ChangedDocumentText(); // "本单已被其他用户修改，请重新打开本单后再操作！"

BillAuditBatch BuildGoodsBillAuditBatch(const BillAuditInput &in);

struct BillKindInfo;
// One stored field of a document of the kind ("select <field> from <head table> where <id>"),
// trimmed; empty when the row is missing; no value when the read failed or the id is not whole.
// field is the program's own column name, never typed text.
std::optional<QString> ReadBillField(const BillKindInfo &kind, const QString &interId, const QString &field);

} // namespace tavrin

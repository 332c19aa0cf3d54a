#pragma once
// Statements of the effects of audited documents: stock, receivables and payables, account
// balances, member points and the delivered quantities of customer-order lines. The builders only
// build text and read nothing: a goods document's audit reads its inputs in one call (the read
// statements below, BillAudit.h) and composes its batch from them.
//
// Every builder reports whether it could build all of its statements. On false the caller must
// send nothing (the audit fails with the write-failure text): a document is never marked audited
// without its effects. An empty text with true means "no effect for this kind" (for example the
// arrears of an income document).
//
// Batch text: one statement a line, every line ended by "\r\n".
#include "common/SqlText.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavrin {

class DataSet;

// ---- Money documents (nothing to read; one statement, no line break) ----

// BillType 104 (sales receipt: receivable) or 113 (purchase payment: payable); empty for others.
bool BuildArrearsAuditSQL(const QString &CSID, const QString &Amount, int BillType, QString &sql,
                          QString *error = nullptr);
bool BuildArrearsUnauditSQL(const QString &CSID, const QString &Amount, int BillType, QString &sql,
                            QString *error = nullptr);
// JournalType 150 (money in) or 151 (money out); empty for others. Receipts post as 150, payments
// as 151.
bool BuildAccountAuditSQL(const QString &AccountName, const QString &Amount, int JournalType, QString &sql,
                          QString *error = nullptr);
bool BuildAccountUnauditSQL(const QString &AccountName, const QString &Amount, int JournalType, QString &sql,
                            QString *error = nullptr);

// ---- Goods documents: the effects composed from what the audit read ----

// One line of a goods document as StockBillLinesSQL reads it (texts as read; empty for NULL).
struct StockBillLine {
    QString billNo;
    QString modelId;
    QString qty;
    QString cpJifen;    // points per unit of the product
    QString entryId{};      // the line's row (FEntryID)
    bool productExists = true;
    QString productLabel{}; // the product's name and model text (规格)
};

// The points settings of the system parameters.
struct PointsParas {
    QString manage;     // IFJIFENGUANLI: "1" = points are managed
    QString style;      // JIFENSTYLE: "1" by amount, "2" by product
    QString perAmount;  // HOWMUCHJIFEN: amount that earns one point
    static PointsParas fromSysParas();   // of the calling thread's session (Session.h)
};

struct StockBillEffectInputs {
    int billType = 0;        // 103 or 112
    bool reversal = false;
    QString interId;
    QString csId;
    QList<StockBillLine> lines;
    QString netAmount;       // as read; empty counts as "0.00"
    PointsParas points;
    QString userName;
    // The precisions the stored stock and arrears are kept at (the system's display patterns).
    QString qtyPattern = QtyPattern();
    QString amountPattern = JinePattern();
};

// The goods statements; false (with a reason) when any of them cannot be built.
bool ComposeStockBillEffects(const StockBillEffectInputs &in, QStringList &statements, QString *error = nullptr);
// The points of a delivery note (n of the audit and of the reversal); false when a needed value is
// not a number. Points are 0 unless managed (manage "1").
bool ComputeBillPoints(const QList<StockBillLine> &lines, const QString &netAmount, const PointsParas &points,
                       qint64 &points_out, QString *error = nullptr);

// One group of a delivery note's lines by the order line they came from (texts as read).
struct OrderLineGroup {
    QString orderInterId;
    QString orderEntryId;
    QString qty;
};
bool ComposeOrderOutQty(const QList<OrderLineGroup> &groups, int Sign, QStringList &statements,
                        QString *error = nullptr);

// Statements as batch text: every statement followed by "\r\n".
QString JoinBatchLines(const QStringList &statements);

// The read statements, for a given document id (already checked as an integer): the lines in row
// order with their products (FInterID, FEntryID, FBillNo, FModelID, FQty, FCPJIFEN, FProductID (NULL
// when the product is gone), FCPName, FCPXHGG), the net amount, the lines grouped by their order line.
QString StockBillLinesSQL(const QString &interId);
QString StockBillNetAmountSQL(const QString &interId);
QString OrderOutQtyGroupsSQL(const QString &interId);
// Their rows as the builders take them.
QList<StockBillLine> StockBillLinesOf(const DataSet &rows);
QList<OrderLineGroup> OrderLineGroupsOf(const DataSet &rows);

} // namespace tavrin

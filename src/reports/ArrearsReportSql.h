#pragma once
// Statements of the receivables and payables reports (windows TfrmRPT_4301 / TfrmRPT_4302): the
// batches that rebuild the summary and detail work tables, and the reads of their views. Both
// reports are one build; ArrearsSide holds everything in which they differ.
//
// Typed text enters only through ListQuery's word conditions and SqlQuote; ids and amounts are
// written only after a strict parse. Dates are yyyy-MM-dd texts.
#include <QString>
#include <QStringList>

namespace tavrin::arrearssql {

struct ArrearsSide {
    bool receivables = true;
    QString totalTable;        // R_YSK_TOTAL
    QString detailTable;       // R_YSK_DETAIL
    QString totalView;         // V_RPT_YSK_TOTAL
    QString detailView;        // V_RPT_YSK_DETAIL
    QString merchantType;      // 客户 / 供应商
    QString currentColumn;     // FCQIANKUAN
    QString initialColumn;     // FCINIQIANKUAN
    int invoiceKind = 103;     // 103 delivery note / 112 purchase bill
    QString inColumn;          // FAMOUNT_FAHUO / FAMOUNT_JINHUO
    QString payTable;          // cqsaleshoukuan / cqcgfukuan
    QString payView;           // V_SHOUKUAN / V_FUKUAN
    QString outColumn;         // FAMOUNT_SHOUKUAN / FAMOUNT_FUKUAN
    int payKind = 104;         // 104 receipt / 113 payment
    QString payName;           // 收款单 / 付款单
};

const ArrearsSide &ReceivablesSide();
const ArrearsSide &PayablesSide();

// The merchant filter of the summary: every merchant of the report's side (no type counts as that
// side's default) and every other one with a non-zero current balance of that side.
QString ArrearsMerchantFilter(const ArrearsSide &side);
// The summary batch, one statement a line (CR LF), each ending with ";". `condition` is the search
// condition (already built through ListQuery), `filter` the merchant filter.
QString ArrearsTotalBatch(const ArrearsSide &side, const QString &condition, const QString &filter,
                          const QString &from, const QString &to);
// The detail batch of one merchant; empty when the id is not a whole number or the opening
// amount not a number.
QString ArrearsDetailBatch(const ArrearsSide &side, const QString &merchantId, const QString &opening,
                           const QString &from, const QString &to);
QString ArrearsTotalRead(const ArrearsSide &side);
QString ArrearsDetailRead(const ArrearsSide &side);

// ---- Account report ----------------------------------------------------------------------------

// Summary batch; an empty account text lists every account.
QString AccountTotalBatch(const QString &account, const QString &from, const QString &to);
QString AccountTotalRead();
// Detail batch of one account; empty when the opening amount is not a number.
QString AccountDetailBatch(const QString &account, const QString &opening, const QString &from, const QString &to);
QString AccountDetailRead();
QString AccountNames();

// ---- Income and expense item report ------------------------------------------------------------

enum class ItemClass { All, Income, Expense };
// The summary read: items containing `item`, with the status ticks and the class.
QString ItemTotalRead(const QString &item, const QStringList &tickedStatus, ItemClass cls, const QString &from,
                      const QString &to);
// The documents of exactly `item`.
QString ItemDetailRead(const QString &item, const QStringList &tickedStatus, ItemClass cls, const QString &from,
                       const QString &to);
QString ItemNames();

} // namespace tavrin::arrearssql

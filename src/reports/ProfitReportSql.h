#pragma once
// Statements of the sales profit analysis (window TfrmRPT_4403).
//
// Tab 1 compares, per product, what was delivered (kind 103) with what was purchased (kind 112) in a
// date range: the batch rebuilds the work table R_CALCLIRUN_TOTAL in one grouped pass over the
// document lines and the view V_RPT_CALCLIRUN_TOTAL reads it. Tab 2 lists the delivery lines, whose
// templates set each line's amount against its cost price. The recompute batch copies the
// products' current cost prices into the delivery lines of a range.
//
// `status` is the status condition of the list rules (ListQuery.h: StatusCondition). Dates are
// yyyy-MM-dd texts and ids whole numbers: a statement whose date or id does not pass the strict
// parse is empty, so nothing is sent.
#include <QString>

namespace tavrin::profitsql {

// The statement that reads tab 1's work table view (ordered by the product name).
QString ProfitTotalRead();

// Tab 1 batch, one statement a line (CR LF), each ending with ";": empty the work table, one row per
// product with a delivery or purchase line in the range (net amounts and quantities of each side,
// 0.00 when a side has none), the balances, then drop the products whose two amounts are both 0.
QString ProfitTotalBatch(const QString &status, const QString &from, const QString &to);

// Tab 1 details: the delivery (103) or purchase (112) lines of one product, in document order.
QString ProfitCompareLines(int kind, const QString &modelId, const QString &status, const QString &from,
                           const QString &to);

// Tab 2: the delivery lines of the range (the templates group them), and those of one customer or
// one product.
enum class ProfitGrouping { ByCustomer, ByProduct };
QString ProfitCostLines(const QString &status, const QString &from, const QString &to);
QString ProfitCostDetail(ProfitGrouping grouping, const QString &id, const QString &status, const QString &from,
                         const QString &to);

// The recompute: every delivery line (all: true) or every line without a cost price (all: false)
// of every delivery note dated in the range, of any status, takes its product's current cost
// price (0.00 when the product's is empty). Lines whose product no longer exists keep theirs. The
// operation-log row follows when the log writes one (BuildOperationLogSQL).
QString ProfitRecomputeBatch(bool all, const QString &from, const QString &to);
// The menu items' captions, which are also the log's operation.
QString ProfitRecomputeCaption(bool all);
// The question before the recompute, its lines broken by line feeds.
QString ProfitRecomputeQuestion(bool all);

} // namespace tavrin::profitsql

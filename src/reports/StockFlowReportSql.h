#pragma once
// Statements of the product receipts and issues report (商品收发汇总表, TfrmRPT_4401): the batch that
// rebuilds the summary work table R_SHOUFACUN_TOTAL (one row per product matching the name and
// model text boxes), the batch of one product's detail R_SHOUFACUN_DETAIL, and the reads of
// their views. Only audited delivery notes (103) and purchase bills (112) move a quantity.
//
// Typed text enters only through SqlQuote; ids and quantities are written only after a strict
// parse. Dates are yyyy-MM-dd texts: before the start is FDate < start, the range includes both days.
#include <QString>

namespace tavrin::stockflowsql {

// The product filter of the summary: name and model text contain the typed texts; an absent
// name or model text counts as empty text, so an empty box matches every product.
QString StockProductFilter(const QString &name, const QString &spec);
// The summary batch, one statement a line (CR LF), each ending with ";". The movements are summed
// per product in one grouped pass over the documents (not one subquery per product).
QString StockTotalBatch(const QString &name, const QString &spec, const QString &from, const QString &to);
QString StockTotalRead();
// The detail batch of one product: the opening row "上期结存" with `opening` (the quantity as of
// the start date), then every audited line in the range, each its own row. Empty when the id is
// not a whole number or the opening no number.
QString StockDetailBatch(const QString &modelId, const QString &opening, const QString &from, const QString &to);
// The detail read: the opening row first, then the lines in document order (date, document, line),
// so that the running quantity reads as the documents do.
QString StockDetailRead();
// The names and model texts offered in the two search boxes (visible products).
QString StockProductNames();
QString StockProductSpecs();

} // namespace tavrin::stockflowsql

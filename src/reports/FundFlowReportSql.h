#pragma once
// Statements of the fund flow report (资金流水汇总表, TfrmRPT_4402): the batch that rebuilds the
// work table R_ZIJINLIU (the opening row "期初余额", then the audited income and expense documents
// of one account, or of all accounts, in the date range) and the read of its view.
//
// The account name enters only through SqlQuote; the opening amount only after a strict parse.
// Dates are yyyy-MM-dd texts, both days of the range included.
#include <QString>

namespace tavrin::fundflowsql {

// One statement a line (CR LF), each ending with ";". An empty account lists every account.
// Empty when the opening amount is no number.
QString FundFlowBatch(const QString &account, const QString &opening, const QString &from, const QString &to);
// The opening row first, then the documents by date; the template runs the balance in that order.
QString FundFlowRead();

} // namespace tavrin::fundflowsql

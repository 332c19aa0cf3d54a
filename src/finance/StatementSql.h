#pragma once
// The customer and supplier statements built without a window: which work table, columns,
// documents and view each side uses, the rebuild batch of one merchant and range, and the query of
// the statement view.
#include <QString>

namespace tavrin::statementsql {

struct StatementSide {
    QString workTable;        // R_SALE_STATEMENT
    QString view;             // V_RPT_SALE_STATEMENT
    QString titleAmount;      // FTITLEYSAMOUNT
    QString lineAmount;       // FYSAMOUNT
    QString paidAmount;       // FSKAMOUNT
    int documentKind = 0;     // 103
    QString counterView;      // V_SHOUKUAN
    QString counterKind;      // 104
    QString counterName;      // 收款单
};

const StatementSide &SaleStatementSide();
const StatementSide &ProcureStatementSide();

// The rebuild batch, one statement a line ending in ";": empty the work table, the opening row
// (balance at the start date), the audited document lines of the range, the audited receipts or
// payments of the range as negative amounts. Empty when the merchant id is not a whole number, the
// opening balance is not a number (thousands separators are removed first) or a date is not
// yyyy-MM-dd.
QString StatementBatch(const StatementSide &side, const QString &merchantId, const QString &openingBalance,
                       const QString &from, const QString &to);

// " select * from <view> order by FINDEX,FBILLDATE " (byIndex), or the view's columns ordered by
// FBILLTYPE, FBILLDATE with the running balance FAMOUNT_GUNDONG summed in that order.
QString StatementQuery(const StatementSide &side, bool byIndex);
// The statement as it is printed: the rows of StatementQuery in the same order, where a note's
// memo stands on its first row only and a receipt's or payment's amount only under the paid column
// (FAMOUNT is empty on those rows).
QString StatementPrintQuery(const StatementSide &side, bool byIndex);
// The visible merchants of one type (客户 or 供应商) by name, for the name box.
QString StatementMerchantNamesSQL(bool customers);
// The id of the merchant of that name.
QString StatementMerchantIdSQL(const QString &name);

} // namespace tavrin::statementsql

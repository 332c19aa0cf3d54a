#pragma once
// Statements of the order progress report (客户订货发货进度表, TfrmRPT_4404): the audited customer
// order lines of a date range with their delivered quantities, filtered by completion, and the
// audited delivery lines made from one order or one order line.
//
// Typed text enters only through the search parts (ListQuery.h); order and line ids are written
// only after a strict integer parse. Dates are yyyy-MM-dd texts inside the search parts.
#include "common/ListQuery.h"

#include <QString>
#include <QStringList>

namespace tavrin::orderprogresssql {

// The completion choice: every line, completed lines (order marked complete or nothing left to
// deliver), lines still open (order open and something left to deliver).
enum class OrderCompletion { All, Completed, Open };

// The words of the search box are tried against these columns, first column first.
QStringList OrderProgressSearchColumns();

// " 1=1 ", or the completed / open condition over FCLOSED, FQty and FOutQty (empty counts as 0).
QString OrderCompletionCondition(OrderCompletion completion);

// The order lines: the date range, the completion, the text and user conditions of `parts`,
// audited orders only; oldest orders first, or newest first with newestFirst (the lines of one
// order always in line order). Empty without a date range.
QString OrderProgressQuery(const SearchParts &parts, OrderCompletion completion, bool newestFirst);

// The audited delivery lines made from order `orderId` (every line of it), or with oneLine only
// from its line `entryId`. Empty unless both ids are whole numbers.
QString OrderDeliveryQuery(const QString &orderId, const QString &entryId, bool oneLine);

// The heading of the delivery panel after a double-click on an order line.
QString OrderDeliveryHeading(bool oneLine, const QString &billNo, const QString &productName, const QString &model);

} // namespace tavrin::orderprogresssql

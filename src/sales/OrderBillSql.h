#pragma once
// The statements of the customer order (kind 102) and its import into a delivery note, built without
// a window. Ids are whole numbers (strictly parsed) before they reach a statement; typed text only
// through SqlQuote.
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin::ordersql {

// The audit ("已审核" and the auditor) or reversal ("未审核", no auditor) batch of a stored order:
// the status guard first (refused with the lock text when another client got there first), the
// status update and the log row ("审核" / "反审") with the stored number. No value when the id is no
// whole number.
std::optional<QStringList> BuildOrderAuditBatch(bool reversal, const QString &interId, const QString &userName,
                                                const QString &billNo, const QString &logModule);

// The delivery note (audited or not) that takes lines from the order, as its order id; empty when
// none references it. No value when the id is no whole number.
std::optional<QString> OrderReferenceSQL(const QString &interId);

// The import picker's list: open lines of audited, not completed orders dated from .. to, with the
// search condition (ListQuery: exact customer name or word groups over OrderSearchColumns()) and
// the maker condition of users who see only their own orders.
QString ImportOrderListSQL(const QString &from, const QString &to, const QString &condition, const QString &user);
// "select distinct(FCSID) ..." of the ticked orders (counted for the one-customer check); no value
// when an id is no whole number or there is none.
std::optional<QString> OrderCustomersSQL(const QStringList &interIds);
// The numbers of the given orders.
std::optional<QString> OrderNumbersSQL(const QStringList &interIds);
// One order line with its open quantity as the first column.
std::optional<QString> OrderLineSQL(const QString &interId, const QString &entryId);

// ---- The order list ----
// The list's statement: dates, status, search text and maker as the list's search parts give them;
// oldest first when ascending, else newest first.
QString OrderListSQL(const QString &dates, const QString &status, const QString &text, const QString &user,
                     bool ascending);

// ---- The completion flag ----
// Audited orders with their ordered, net, delivered and open sums, newest first, at most 100. An
// empty text is one empty word: rows where any order column is not null.
QString OrderFlagListSQL(const QString &dates, const QString &text, const QString &user);
// One update of FCLOSED per order (flag "1" completed, "0" open) and the log row "更改标识"; no
// value when an id is no whole number or there is none.
std::optional<QStringList> BuildOrderFlagBatch(const QStringList &interIds, bool completed,
                                               const QString &logModule);

// The 15 columns the word search of the order lists runs over.
QStringList OrderSearchColumns();

} // namespace tavrin::ordersql

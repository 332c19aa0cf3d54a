#pragma once
// The statements of the document lists (delivery notes, purchase bills, receipts, payments, income
// and expense documents), built without a window: the list query from a search and the delete batch
// of one document.
#include "common/ListQuery.h"

#include <QString>
#include <QStringList>

namespace tavrin::doclistsql {

// The list query: head (ending in " and fdate between "), the quoted dates, " and ", the status
// condition, the text condition, the own-rows condition and the order (oldestFirst picks the
// second). Empty when there is no head or the search has no dates.
QString DocumentListSQL(const QString &head, const SearchParts &parts, const QString &orderNewestFirst,
                        const QString &orderOldestFirst, bool oldestFirst);

// The head of a kind's list query: its view (BillKinds) with the kind's condition, then
// " and fdate between ". Empty for an unknown kind.
QString DocumentListHead(int kind);

// The delete batch of a stored document of a kind (BillKinds): a status guard (the batch runs only
// while the document exists and is not audited), its lines' and header's deletes, then the log row
// (module, "删除", memo; none while the log writes none). Lines separated by CR LF. Empty when the
// kind is unknown or id is not a whole number.
QString DocumentDeleteSQL(int kind, const QString &id, const QString &logModule, const QString &memo);

// The word-search columns of the delivery-note and purchase-bill lists, in search order.
QStringList GoodsListColumns();

// The refusal of deleting an audited document (the status read and the batch guard).
QString AuditedNoDeleteText();

} // namespace tavrin::doclistsql

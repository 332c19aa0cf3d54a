#pragma once
// Statements of the settlement-account and income/expense-item windows, built without a window.
// Typed text enters only through SqlQuote; ids only when they are whole numbers.
#include "common/RecordSql.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin::financesql {

// ---- Settlement accounts (cqcwaccount) ----

// Every account, valid or not, in the server's order.
QString AccountListSQL();
// The tables whose documents name an account in FAccount.
QStringList AccountNamingTables();
// Carries a renamed account into every document that names the old name: one update per table.
// Empty when the name did not change (or either name is blank).
QStringList AccountRenameStatements(const QString &oldName, const QString &newName);
// The save of an account: the insert of a new one (itemId "0"), or the update of the changed columns
// followed, when the name changed, by the rename carried into the documents. All statements belong
// in one batch. No value when the id is not a whole number or a value cannot be written.
// An update with nothing changed gives an empty list.
std::optional<QStringList> AccountSaveStatements(const QString &itemId, const QList<recordsql::ColumnValue> &values,
                                                 const QString &oldName);
// The delete of one account; no value when the id is not a whole number.
std::optional<QString> AccountDeleteSQL(const QString &itemId);
// The system's fixed account, which is never deleted.
inline constexpr int kFixedAccountId = 1;

// ---- Income and expense items (cqcwszitem) ----

// The items of one type ("收入" or "支出"), valid or not, in the server's order.
QString ItemListSQL(const QString &type);
// The insert (itemId "0") or the update of the changed columns of an item (none: an empty list);
// no value when the id is not a whole number.
std::optional<QStringList> ItemSaveStatements(const QString &itemId, const QList<recordsql::ColumnValue> &values);
std::optional<QString> ItemDeleteSQL(const QString &itemId);

} // namespace tavrin::financesql

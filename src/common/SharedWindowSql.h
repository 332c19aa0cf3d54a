#pragma once
// Statements of the shared windows beside the bases: the WeChat user picker, the class name
// dialog and the module tree.
#include <QString>

#include <optional>

namespace tavrin::sharedsql {

// The valid WeChat users matching filter (a condition starting with " and ", built by the picker
// from quoted text), in id order.
QString WxUsersSQL(const QString &filter);

// The other classes of table (one of the three class tables) with this name: the duplicate check
// of the class dialog. An empty text for another table or no class id (the check cannot be made).
QString ClassNameCountSQL(const QString &table, const QString &name, std::optional<qint64> classId);

// The visible modules of the module tree (the top level has parent 0), by parent, then in index order.
QString ModuleTreeSQL();

} // namespace tavrin::sharedsql

#pragma once
// The statements of the operation-log viewer (TfrmOperationRecord), tested without its window.
#include <QDate>
#include <QString>
#include <QStringList>

namespace tavrin::oplogsql {

// The rows of piOperation from the start of `from` to the end of `to`, newest first, with the word
// groups of the search and the row-limit text (" limit 0,<n>" or empty).
QString OperationLogSearchSQL(const QDate &from, const QDate &to, const QString &wordGroups, const QString &limitText);
// The delete of the rows with these ids (each must be a whole number; others are left out); empty
// without any.
QString OperationLogDeleteSQL(const QStringList &ids);
// Stores the retention in days (a whole number, else "30") as the parameter "操作日志保留天数".
QString OperationLogRetentionSQL(const QString &days);
// The user names the search box offers.
QString OperationLogUserNamesSQL();

} // namespace tavrin::oplogsql

#pragma once
// Statements of the administration windows: the system settings (parameters, company row), the
// document kinds' names and prefixes, the grid settings, data clearing and carry-over. Ids enter
// bare only after a strict parse by the caller; typed text only through SqlQuote.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin::adminsql {

// ---- System settings ----
QString ParameterUpdateSQL(const QString &key, const QString &value);
// The company row (cqcompanyinfo row 1) and its update with (column, value) pairs, values trimmed.
QString CompanyRowSQL();
QString CompanyUpdateSQL(const QList<QPair<QString, QString>> &columnValues);
// The settings window's save: one update per (name, value) parameter, then the company row's
// update of the given columns (none when no column is given).
QStringList SettingsSaveStatements(const QList<QPair<QString, QString>> &parameters,
                                   const QList<QPair<QString, QString>> &companyColumnValues);

// ---- Document kinds ----
QString BillKindsSQL();                       // the visible kinds, in kind order
QString BillKindSQL(const QString &typeId);   // one kind's row
// Other kinds with this display name / prefix (counted before a save).
QString BillKindNameCountSQL(const QString &typeId, const QString &name);
QString BillKindPrefixCountSQL(const QString &typeId, const QString &prefix);
QString BillKindUpdateSQL(const QString &typeId, const QString &name, const QString &prefix, const QString &memo);
// The save of one kind: both counts, then the update.
struct BillKindSave {
    QString nameCount;
    QString prefixCount;
    QString update;
};
BillKindSave BillKindSaveSQL(const QString &typeId, const QString &name, const QString &prefix, const QString &memo);

// ---- Data clearing and carry-over ----
// Clears documents, balances, points, prices, logs and report work rows; without keepMasterData
// also the products, customers and staff with their classes (root classes stay).
QStringList ClearStatements(bool keepMasterData);
// The parameters a cleared data set starts with again.
QStringList ResetStatements();
// The carry-over: balances and stock become the opening figures, documents and logs go.
QStringList CarryOverStatements();

} // namespace tavrin::adminsql

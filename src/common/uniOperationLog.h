#pragma once
// The operation log (table piOperation): who did what, in which module, from which computer. A
// window writes a row at once (AddOperationLog) or puts its insert into the batch of the change it
// records (BuildOperationLogSQL), so that both travel in one call. Old rows are purged once per run.
// Nothing here shows a message or reports an error; while the cloud login's special flag is set,
// nothing is written at all.
#include <QDate>
#include <QString>

namespace tavrin {

// One value between double quotes, as the log's insert writes them: double quotes inside doubled,
// a CR LF written so that it cannot split the batch.
QString OperationLogValue(const QString &text);

// The insert of one row: "insert into piOperation(FUserName,FModule,FOperation,FDeviceName,
// FDeviceIP,FMemo)Values( " + the user's name (untrimmed), Module, Operation (trimmed), the
// computer's name and IPv4 address, Memo (trimmed), each between double quotes, + ")". The user,
// the computer and the special flag are those of the calling thread's session (Session.h): a
// press composed on a write thread names the press's user. Empty while the special flag is set.
QString BuildOperationLogSQL(const QString &module, const QString &operation, const QString &memo);
// The same with the memo as an SQL expression of one value (a number the batch draws itself).
QString BuildOperationLogSQLOf(const QString &module, const QString &operation, const QString &memoSql);

// Writes one row; a row that cannot be written is lost silently. From the window thread the row
// waits as DeferOperationLog's do (nobody waits for it); from another thread it is written now.
void AddOperationLog(const QString &module, const QString &operation, const QString &memo);

// The row of an action whose window reads next (a document window opened): it waits, built now, and
// goes with the next reads gathered in one call (ReadBatch), so that it costs no round trip of its
// own. Rows nobody took go in one batch when the event loop runs again (FlushDeferredOperationLog),
// so none is lost; a module button's row goes so too. Window thread only.
void DeferOperationLog(const QString &module, const QString &operation, const QString &memo);
// The waiting rows as one batch text (empty when none), taken: the caller sends them. On another
// thread than the window thread: none (the rows are the window thread's).
QString TakeDeferredOperationLog();
// Sends the waiting rows in one batch on the background lane (WriteThreads.h), under the session as it is
// now: the window thread does not wait for them.
void FlushDeferredOperationLog();

// Sends a write nobody waits for (log rows, the log's purge and retention) on the background lane under
// the session as it is now; a failure is only logged (what names it). From the window thread.
void SendUnwaited(const char *what, const QString &batch);

// Days the log keeps its rows, from the retention parameter: 30 when it is empty, not a 32-bit
// integer, 0 or negative.
int OperationLogRetentionDays(const QString &parameter);

// "delete from piOperation where FDateTime<='yyyy-MM-dd'" with the server date minus the retention;
// empty when the date is invalid.
QString BuildOperationLogPurgeSQL(const QDate &serverDate, const QString &retentionParameter);

// Deletes the rows older than the retention (gSysParas.RIZHISTAYDAYS(), counted back from
// gServerDate), on the background lane (window thread only). Any failure is swallowed; the old rows then
// wait for the next run.
void DeleteOldOperationLog();

} // namespace tavrin

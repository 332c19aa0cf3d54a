#include "common/uniOperationLog.h"

#include "common/SessionWork.h"
#include "common/SqlText.h"
#include "platform/Guarded.h"
#include "server/Session.h"
#include "server/WriteThreads.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <utility>

namespace tavrin {

QString OperationLogValue(const QString &text)
{
    return SqlDoubleQuote(text);
}

QString BuildOperationLogSQL(const QString &module, const QString &operation, const QString &memo)
{
    return BuildOperationLogSQLOf(module, operation, OperationLogValue(memo.trimmed()));
}

QString BuildOperationLogSQLOf(const QString &module, const QString &operation, const QString &memoSql)
{
    // The calling thread's session: a press decided on a write thread names its own user and computer.
    if (SessionSpecialFlag())
        return {};
    const Session session = CurrentSession();
    const TSysParas &sys = SessionSysParas();
    const QChar comma = QLatin1Char(',');
    return QStringLiteral("insert into piOperation(FUserName,FModule,FOperation,FDeviceName,FDeviceIP,FMemo)"
                          "Values( ")
        + OperationLogValue(session.userName) + comma + OperationLogValue(module.trimmed()) + comma
        + OperationLogValue(operation.trimmed()) + comma + OperationLogValue(sys.DS_COMPUTERNAME()) + comma
        + OperationLogValue(sys.DS_INTERNALIP()) + comma + memoSql + QLatin1Char(')');
}

namespace {

bool onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void AddOperationLog(const QString &module, const QString &operation, const QString &memo)
{
    // Nobody waits for a log row: from the window thread it goes with the next reads or on a write
    // thread, so that a slow or silent server never holds the window for it.
    if (onWindowThread()) {
        DeferOperationLog(module, operation, memo);
        return;
    }
    guarded("AddOperationLog", [&] {
        const QString sql = BuildOperationLogSQL(module, operation, memo);
        if (sql.isEmpty())
            return;
        QString hint;
        DATASRV_ExecSQL(sql, hint);
    });
}

namespace {

QStringList &deferredRows()
{
    static QStringList rows;
    return rows;
}

} // namespace

void DeferOperationLog(const QString &module, const QString &operation, const QString &memo)
{
    const QString sql = BuildOperationLogSQL(module, operation, memo);
    if (sql.isEmpty())
        return;
    QStringList &rows = deferredRows();
    if (rows.isEmpty() && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { FlushDeferredOperationLog(); });
    rows << sql;
}

QString TakeDeferredOperationLog()
{
    // The rows are the window thread's: a read batch run on another thread takes none.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        return QString();
    const QStringList rows = std::exchange(deferredRows(), {});
    return rows.isEmpty() ? QString() : rows.join(QStringLiteral("\r\n"));
}

void FlushDeferredOperationLog()
{
    const QString batch = TakeDeferredOperationLog();
    if (batch.isEmpty())
        return;
    SendUnwaited("FlushDeferredOperationLog", batch);
}

void SendUnwaited(const char *what, const QString &batch)
{
    // The background lane, under the session as it is now: a slow or silent server holds neither
    // the window nor a call the user waits for; a failure is only logged.
    RunInBackgroundLane(InStartersSession([what, batch] {
        guarded(what, [&] {
            QString hint;
            DATASRV_ExecBatch(batch, hint);
        });
    }));
}

int OperationLogRetentionDays(const QString &parameter)
{
    const std::optional<int> days = ParseInt32(parameter.trimmed());
    if (!days || *days <= 0)
        return 30;
    return *days;
}

QString BuildOperationLogPurgeSQL(const QDate &serverDate, const QString &retentionParameter)
{
    if (!serverDate.isValid())
        return {};
    const QDate cutOff = serverDate.addDays(-qint64(OperationLogRetentionDays(retentionParameter)));
    if (!cutOff.isValid())
        return {};
    return QStringLiteral("delete from piOperation where FDateTime<='")
        + cutOff.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
}

void DeleteOldOperationLog()
{
    // Built here, from the window thread's parameters; sent on the background lane.
    const QString sql = guardedValue("DeleteOldOperationLog", QString(), [] {
        return BuildOperationLogPurgeSQL(gServerDate.date(), gSysParas.RIZHISTAYDAYS());
    });
    if (!sql.isEmpty())
        SendUnwaited("DeleteOldOperationLog", sql);
}

} // namespace tavrin

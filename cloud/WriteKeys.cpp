/*
 * Answers of keyed writes are looked up in and recorded to cq_write_key on the caller's Db, and
 * calls under the same data set and key are made to run one at a time within this process.
 * Flight's constructor waits on m_done until its id leaves m_running or its deadline passes; its
 * destructor removes the id and wakes every waiter.
 */
#include "WriteKeys.h"

#include <QDateTime>
#include <QDeadlineTimer>

namespace tavrin::cloud {

QString WriteKeys::notAppliedText()
{
    return QStringLiteral("本次保存未能送达数据服务，数据未作任何改动，请重新操作！");
}

std::optional<WriteKeys::Answer> WriteKeys::applied(Db &db, const QString &key)
{
    Db::Trusted trusted(db);
    // A NULL FHint reads as an empty hint. A stored FResult of 1 gives Answer{true, hint}, and a
    // missing row gives nullopt.
    const QVariantList row = db.row(QStringLiteral("select FResult,IfNull(FHint,'') from cq_write_key where FKey=?"), {key});
    if (row.isEmpty())
        return std::nullopt;
    return Answer{row[0].toLongLong() != 0, row[1].toString()};
}

void WriteKeys::record(Db &db, const QString &key, const Answer &answer)
{
    Db::Trusted trusted(db);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Rows older than kKeepSeconds are pruned before each insert, so the table only shrinks as
    // writes are recorded.
    db.exec(QStringLiteral("delete from cq_write_key where FTime<?"), {now - kKeepSeconds});
    db.exec(QStringLiteral("insert into cq_write_key(FKey,FTime,FResult,FHint) values(?,?,?,?)"),
            {key, now, answer.result ? 1 : 0, answer.hint});
}

WriteKeys::Flight::Flight(WriteKeys &keys, const QString &dataSet, const QString &key, qint64 waitMs)
    : m_keys(keys), m_id(dataSet + QLatin1Char('\n') + key)
{
    // The deadline is fixed once, so repeated wakeups for other ids never stretch the total wait
    // past waitMs.
    QDeadlineTimer deadline(waitMs);
    QMutexLocker lock(&keys.m_lock);
    while (keys.m_running.contains(m_id))
        if (!keys.m_done.wait(&keys.m_lock, deadline))
            return;
    keys.m_running.insert(m_id);
    m_held = true;
}

WriteKeys::Flight::~Flight()
{
    if (!m_held)
        return;
    QMutexLocker lock(&m_keys.m_lock);
    m_keys.m_running.remove(m_id);
    // All waiters are woken because waiters for different ids share one condition, and each
    // rechecks its own id.
    m_keys.m_done.wakeAll();
}

} // namespace tavrin::cloud

#include "WriteKeys.h"

#include <QDateTime>
#include <QDeadlineTimer>

namespace tavrin::cloud {

QString WriteKeys::notAppliedText()
{
    return QStringLiteral("本次保存未能送达数据服务，数据未作任何改动，请重新操作！");
}

QString WriteKeys::otherWriteText()
{
    return QStringLiteral("本次保存的编号已用于另一笔不同的数据，本次数据未作任何改动，请重新操作！");
}

std::optional<WriteKeys::Answer> WriteKeys::applied(Db &db, const QString &key, const Write &write)
{
    Db::Trusted trusted(db);
    const QVariantList row = db.row(
        QStringLiteral("select FResult,IfNull(FHint,''),IfNull(FMethod,''),IfNull(FDigest,'') from cq_write_key where FKey=?"),
        {key});
    if (row.isEmpty())
        return std::nullopt;
    // A key kept without its write (fenced by an ask-after, or kept before keys named their write)
    // answers every write the same.
    const QString method = row[2].toString();
    const QByteArray digest = row[3].toString().toLatin1();
    const bool named = !method.isEmpty() && !write.method.isEmpty();
    if (named && (method != write.method || digest != write.digest))
        return Answer{false, otherWriteText()};
    return Answer{row[0].toLongLong() != 0, row[1].toString()};
}

void WriteKeys::record(Db &db, const QString &key, const Answer &answer, const Write &write)
{
    Db::Trusted trusted(db);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    db.exec(QStringLiteral("delete from cq_write_key where FTime<?"), {now - kKeepSeconds});
    db.exec(QStringLiteral("insert into cq_write_key(FKey,FTime,FResult,FHint,FMethod,FDigest) values(?,?,?,?,?,?)"),
            {key, now, answer.result ? 1 : 0, answer.hint, write.method.isEmpty() ? QVariant() : QVariant(write.method),
             write.method.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(write.digest))});
}

WriteKeys::Flight::Flight(WriteKeys &keys, const QString &dataSet, const QString &key, qint64 waitMs)
    : m_keys(keys), m_id(dataSet + QLatin1Char('\n') + key)
{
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
    m_keys.m_done.wakeAll();
}

} // namespace tavrin::cloud

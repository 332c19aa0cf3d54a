#include "common/UnsettledWrites.h"

#include "server/Session.h"

#include "common/Messages.h"
#include "common/Settings.h"
#include "platform/PrivateFiles.h"
#include "platform/UiSeam.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tavrin {

namespace {

QString filePath() { return DataFolder() + QStringLiteral("unsettled-writes.json"); }

void writeAll(const QList<KeptWrite> &writes)
{
    if (writes.isEmpty()) {
        QFile::remove(filePath());
        return;
    }
    QJsonArray a;
    for (const KeptWrite &w : writes)
        a.append(QJsonObject{{QStringLiteral("dataSet"), w.dataSet},
                             {QStringLiteral("key"), w.key},
                             {QStringLiteral("what"), w.what},
                             {QStringLiteral("time"), w.time}});
    // Only this user reads which writes of the shop's data set are pending (0600, whatever the umask).
    QSaveFile f(filePath());
    if (f.open(QIODevice::WriteOnly)) {
        platform::MakePrivateFile(f);
        f.write(QJsonDocument(a).toJson());
        f.commit();
    }
}

} // namespace

QList<KeptWrite> KeptWrites()
{
    QFile f(filePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<KeptWrite> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).array()) {
        const QJsonObject o = v.toObject();
        KeptWrite w{o.value(QStringLiteral("dataSet")).toString(), o.value(QStringLiteral("key")).toString(),
                    o.value(QStringLiteral("what")).toString(), o.value(QStringLiteral("time")).toInteger()};
        if (!w.key.isEmpty())
            out << w;
    }
    return out;
}

void KeepUnsettledWrite(const QString &key, const QString &what)
{
    if (key.isEmpty())
        return;
    QList<KeptWrite> writes = KeptWrites();
    for (const KeptWrite &w : writes)
        if (w.key == key && w.dataSet == gDBName)
            return;
    writes << KeptWrite{gDBName, key, what, QDateTime::currentSecsSinceEpoch()};
    writeAll(writes);
}

void ForgetKeptWrite(const QString &key)
{
    if (key.isEmpty())
        return;
    QList<KeptWrite> writes = KeptWrites();
    const qsizetype before = writes.size();
    writes.removeIf([&key](const KeptWrite &w) { return w.key == key && w.dataSet == gDBName; });
    if (writes.size() != before)
        writeAll(writes);
}

void SettleOrKeepWrite(const QString &key, const QString &what, const QString &action)
{
    QString hint;
    const std::optional<bool> ran = DATASRV_AskAfterWrite(key, hint);
    if (!ran) {
        KeepUnsettledWrite(key, what);
        ui::information(msg::caption(),
                        QStringLiteral("仍无法确认本单是否已%1；下次登录时系统将自动确认，并告诉您结果。").arg(action));
        return;
    }
    ForgetKeptWrite(key);
    ui::information(msg::caption(), *ran ? QStringLiteral("经确认，本单已%1。").arg(action)
                                         : QStringLiteral("经确认，本单未能%1，数据未作任何改动。").arg(action));
}

QStringList SettleKeptWrites()
{
    // The data set of the calling thread's session (a worker's copy, else the window thread's).
    const QString dataSet = CurrentSession().dataSet;
    QList<KeptWrite> writes = KeptWrites();
    QStringList lines;
    for (qsizetype i = 0; i < writes.size();) {
        const KeptWrite &w = writes[i];
        if (w.dataSet == dataSet && QDateTime::currentSecsSinceEpoch() - w.time > kKeptWriteAskableSeconds) {
            lines << QStringLiteral("%1：已无法确认，请在单据列表中查看是否已完成。").arg(w.what);
            writes.removeAt(i);
            continue;
        }
        QString hint;
        const std::optional<bool> ran = w.dataSet == dataSet ? DATASRV_AskAfterWrite(w.key, hint) : std::nullopt;
        if (!ran) {
            ++i;
            continue;
        }
        lines << (*ran ? QStringLiteral("%1：已完成。").arg(w.what)
                       : QStringLiteral("%1：未完成，数据未作任何改动，请重新操作。").arg(w.what));
        writes.removeAt(i);
    }
    if (!lines.isEmpty())
        writeAll(writes);
    return lines;
}

QString SettledWritesText(const QStringList &lines)
{
    return QStringLiteral("上次因网络中断而未能确认的操作，现已确认：\r\r") + lines.join(QStringLiteral("\r"));
}

} // namespace tavrin

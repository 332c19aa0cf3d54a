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

QString &folderOverride()
{
    static QString folder;
    return folder;
}

QString filePath()
{
    const QString folder = folderOverride().isEmpty() ? DataFolder() : folderOverride();
    return folder + QStringLiteral("unsettled-writes.json");
}

// False when the file could not be written whole (what it held before stays).
bool writeAll(const QList<KeptWrite> &writes)
{
    if (writes.isEmpty())
        return QFile::remove(filePath()) || !QFile::exists(filePath());
    QJsonArray a;
    for (const KeptWrite &w : writes)
        a.append(QJsonObject{{QStringLiteral("dataSet"), w.dataSet},
                             {QStringLiteral("key"), w.key},
                             {QStringLiteral("what"), w.what},
                             {QStringLiteral("time"), w.time}});
    // Only this user reads which writes of the shop's data set are pending (0600, whatever the umask).
    QSaveFile f(filePath());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    platform::MakePrivateFile(f);
    const QByteArray bytes = QJsonDocument(a).toJson();
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace

void SetUnsettledWritesFolder(const QString &folder)
{
    folderOverride() = folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString NotKeptText(const QString &action)
{
    return QStringLiteral("无法在数据文件夹中记下本次%1（磁盘已满或没有写入权限）。\r\r本次%1仍将进行；"
                          "若网络中断而未能确认结果，请不要关闭本窗口，待网络恢复后再按一次%1确认，"
                          "否则下次登录时系统将无法自动确认。").arg(action);
}

QString StillUnknownNotKeptQuestion(const QString &action)
{
    return QStringLiteral("仍无法确认本单是否已%1，且无法在数据文件夹中记下它（磁盘已满或没有写入权限），"
                          "关闭后系统将无法自动确认。\r\r建议不要关闭，待网络恢复后再按一次%1。是否仍要关闭？").arg(action);
}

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

bool KeepUnsettledWrite(const QString &key, const QString &what)
{
    if (key.isEmpty())
        return false;
    QList<KeptWrite> writes = KeptWrites();
    for (const KeptWrite &w : writes)
        if (w.key == key && w.dataSet == gDBName)
            return true;
    writes << KeptWrite{gDBName, key, what, QDateTime::currentSecsSinceEpoch()};
    return writeAll(writes);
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

bool SettleOrKeepAnswered(const QString &key, const QString &what, const QString &action, std::optional<bool> ran)
{
    if (!ran) {
        if (!KeepUnsettledWrite(key, what))
            return false;
        ui::information(msg::caption(),
                        QStringLiteral("仍无法确认本单是否已%1；下次登录时系统将自动确认，并告诉您结果。").arg(action));
        return true;
    }
    ForgetKeptWrite(key);
    ui::information(msg::caption(), *ran ? QStringLiteral("经确认，本单已%1。").arg(action)
                                         : QStringLiteral("经确认，本单未能%1，数据未作任何改动。").arg(action));
    return true;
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

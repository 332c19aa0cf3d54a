/*
 * Keeps a JSON index beside the cached print-template files. The index maps each file id to the
 * name and kind of the template it was downloaded for, so a reused id never prints another
 * template's layout. readIndex and writeIndex load and rewrite the whole index on every call, and
 * record, recorded and forget all go through them. ensure is the print-time path: needsFetch
 * compares the cached file and its record with the current row, and fetch downloads through the
 * data server and records the entry only after a successful download.
 */
#include "common/PrintTemplateCache.h"

#include "platform/PrivateFiles.h"
#include "server/uniComDataSrv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tavrin::printcache {

namespace {

QString indexPath()
{
    // The index sits in the folder of the template files, found from the directory of the path for
    // id "0"; no file of that id needs to exist.
    return QFileInfo(printTemplatePath(QStringLiteral("0"))).absolutePath() + QStringLiteral("/index.json");
}

QJsonObject readIndex()
{
    QFile f(indexPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    // A missing, unreadable or non-object index reads as empty, so every id then looks unrecorded
    // and is fetched again.
    return doc.isObject() ? doc.object() : QJsonObject();
}

bool writeIndex(const QJsonObject &index)
{
    const QString path = indexPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary and replaces the index only on commit, so a short or failed
    // write leaves the previous index in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    platform::MakePrivateFile(f);
    const QByteArray bytes = QJsonDocument(index).toJson(QJsonDocument::Compact);
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool usable(const QString &path)
{
    // A missing path, a folder, or a file whose localFileSizeKB is 0 is not usable and forces a
    // fetch.
    return QFileInfo(path).isFile() && localFileSizeKB(path) != 0;
}

} // namespace

QString TemplateSql(const QString &fileId)
{
    return QStringLiteral("select FName,FContent from cq_doc_template where FItemID=") + fileId;
}

std::optional<Entry> recorded(const QString &fileId)
{
    const QJsonValue v = readIndex().value(fileId);
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    return Entry{o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("kind")).toInt()};
}

bool record(const QString &fileId, const Entry &entry)
{
    QJsonObject index = readIndex();
    index.insert(fileId, QJsonObject{{QStringLiteral("name"), entry.name}, {QStringLiteral("kind"), entry.kind}});
    return writeIndex(index);
}

void forget(const QString &fileId)
{
    QFile::remove(printTemplatePath(fileId));
    QJsonObject index = readIndex();
    if (index.contains(fileId)) {
        index.remove(fileId);
        writeIndex(index);
    }
}

bool fetch(const QString &fileId, const Entry &entry, bool force)
{
    if (!DATASRV_DownloadPrintTemplate(TemplateSql(fileId), fileId, force))
        return false;
    // record's result is not checked: the download still counts, and an index that could not be
    // written makes the next needsFetch fetch again.
    record(fileId, entry);
    return true;
}

bool needsFetch(const QString &fileId, const Entry &entry)
{
    if (!usable(printTemplatePath(fileId)))
        return true;
    const std::optional<Entry> was = recorded(fileId);
    // Both name and kind must match; a record {"A",1} against the row {"A",2} differs in kind, so
    // the file is fetched again.
    return !was || !(*was == entry);
}

bool ensure(const QString &fileId, const Entry &entry)
{
    if (!needsFetch(fileId, entry))
        return true;
    const QString path = printTemplatePath(fileId);
    // A file fetched for another template (a reused id) or before the index existed is replaced.
    if (usable(path))
        return fetch(fileId, entry, true);
    // Without a usable file the download is not forced, and success is judged by the file existing
    // afterwards, not by fetch's result.
    fetch(fileId, entry, false);
    return QFileInfo::exists(path);
}

} // namespace tavrin::printcache

/*
 * Keeps a JSON list of writes whose outcome is unknown in one file, in the data folder or in a
 * folder a test sets; each entry holds a data set, a key, a text for the user and a time. Every
 * public call that touches the file takes g_fileLock. readAll then loads the whole list, and
 * writeAll replaces the whole file, so each change is a read-modify-write under that one lock.
 * KeepUnsettledWrite adds an entry before a write goes out, ForgetKeptWrite and
 * SettleOrKeepAnswered remove it once the outcome is known, and SettleKeptWrites asks the server
 * about the entries still kept. Entries are matched by key together with the calling thread's
 * session data set, so several data sets share the file without touching each other's keys.
 */
#include "common/UnsettledWrites.h"
#include "platform/BlockingCall.h"

#include "server/Session.h"

#include "common/BillNo.h"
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

#include <atomic>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace tavrin {

namespace {

// The file is read and rewritten by the window thread and the write threads: one at a time.
std::mutex g_fileLock;
// A nonzero errno that makes every writeBytes call fail at once; set by SetUnsettledWritesFault
// and atomic because it is set and read without g_fileLock.
std::atomic<int> g_fault{0};

// A function-local static. Empty means DataFolder(). It is changed only under g_fileLock and is
// read by filePath from writeAll and readAll, which run under that lock.
QString &folderOverride()
{
    static QString folder;
    return folder;
}

QString filePath()
{
    const QString folder = folderOverride().isEmpty() ? DataFolder() : folderOverride();
    // Plain concatenation, so the folder must end in a slash; SetUnsettledWritesFolder appends one
    // to an override that lacks it.
    return folder + QStringLiteral("unsettled-writes.json");
}

// The folder's reason in the user's words.
QString reasonOf(int error)
{
    // Maps errno to one of three user texts: a full disk or quota; no permission or a read-only
    // file system; and every other error, including EINVAL from an empty key.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘已满");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("没有写入权限");
    default:
        return QStringLiteral("数据文件夹无法写入");
    }
}

bool writeBytes(int fd, const QByteArray &bytes)
{
    // The test fault fails before any byte is written, so writeAll is left with an empty temporary
    // file, which it unlinks.
    if (const int fault = g_fault.load()) {
        errno = fault;
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write may accept fewer bytes than asked, so the loop resumes from done until every byte
        // has gone.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A zero return would loop forever, so it is turned into EIO and gets the generic
            // text.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// Under g_fileLock. Writes the file whole: a temporary file beside it (0600, only this user reads
// which writes of the shop's data set are pending), on the disk before it takes the file's place.
// Empty when written; else the reason, and what the file held before stays as it was.
QString writeAll(const QList<KeptWrite> &writes)
{
    const QByteArray target = QFile::encodeName(filePath());
    // An empty list removes the file instead of writing an empty array; a file that is already
    // gone counts as success.
    if (writes.isEmpty()) {
        if (::unlink(target.constData()) != 0 && errno != ENOENT)
            return reasonOf(errno);
        return QString();
    }
    QJsonArray a;
    for (const KeptWrite &w : writes)
        a.append(QJsonObject{{QStringLiteral("dataSet"), w.dataSet},
                             {QStringLiteral("key"), w.key},
                             {QStringLiteral("what"), w.what},
                             {QStringLiteral("time"), w.time}});
    const QByteArray bytes = QJsonDocument(a).toJson();
    // mkstemp replaces the six X's in place, so temp holds the unique name afterwards. The file
    // sits beside the target, so the rename stays within one directory.
    QByteArray temp = target + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0 && errno == ENOENT) {
        // The data folder not made yet: made as the program makes it (0700).
        const QString path = filePath();
        platform::MakePrivateFolder(path.left(path.lastIndexOf(QLatin1Char('/'))));
        // The template is rebuilt so that the second call starts from the six X's again.
        temp = target + ".XXXXXX";
        fd = ::mkstemp(temp.data());
    }
    if (fd < 0)
        return reasonOf(errno);
    // The write and the sync count as one bounded blocking call for as long as blocking lives,
    // which is until writeAll returns.
    const BlockingCall blocking("file sync", BlockingCall::Bounded, QString::fromLocal8Bit(target));
    // fdatasync runs only after every byte is written, so the data is on the disk before the
    // rename can make it the file.
    const bool written = writeBytes(fd, bytes) && ::fdatasync(fd) == 0;
    // errno is saved before close can overwrite it, so the reason given is the one from the write
    // or the sync.
    const int error = errno;
    // A close failure after a good write still fails the call; the temporary file is removed and
    // the previous file stays.
    if (::close(fd) != 0 && written) {
        const int closeError = errno;
        ::unlink(temp.constData());
        return reasonOf(closeError);
    }
    if (!written) {
        ::unlink(temp.constData());
        return reasonOf(error);
    }
    // rename replaces the target in one step, so a reader sees either the old list or the new one.
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int renameError = errno;
        ::unlink(temp.constData());
        return reasonOf(renameError);
    }
    // The rename itself reaches the disk with the folder.
    const qsizetype slash = target.lastIndexOf('/');
    // A target with no slash lies in the current directory.
    const QByteArray folder = slash > 0 ? target.left(slash) : QByteArray(".");
    // A folder that cannot be opened or synced is not reported, because the file is already
    // written and renamed.
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return QString();
}

// Under g_fileLock.
QList<KeptWrite> readAll()
{
    QFile f(filePath());
    // A missing or unreadable file reads as no kept writes.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<KeptWrite> out;
    // Text that is not a JSON array yields an empty array here, so a damaged file reads as empty.
    for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).array()) {
        const QJsonObject o = v.toObject();
        KeptWrite w{o.value(QStringLiteral("dataSet")).toString(), o.value(QStringLiteral("key")).toString(),
                    o.value(QStringLiteral("what")).toString(), o.value(QStringLiteral("time")).toInteger()};
        // Entries without a key are dropped, in line with KeepUnsettledWrite's refusal of an empty
        // key.
        if (!w.key.isEmpty())
            out << w;
    }
    return out;
}

} // namespace

void SetUnsettledWritesFolder(const QString &folder)
{
    const std::lock_guard<std::mutex> l(g_fileLock);
    // A nonempty folder gets a trailing slash so that filePath can append the file name; an empty
    // folder restores the data folder.
    folderOverride() = folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

void SetUnsettledWritesFault(int error) { g_fault = error; }

QString NewDocumentWriteWhat(const QString &kindName, const QString &action)
{
    return QStringLiteral("%1 %2 的%3").arg(kindName, QString::fromUtf16(kUnknownNewNumber), action);
}

QString NotKeptText(const QString &action, const QString &reason)
{
    return QStringLiteral("无法在数据文件夹中记下本次%1（%2），本次%1没有进行，数据未作任何改动。\r\r"
                          "请腾出磁盘空间或检查数据文件夹的写入权限后，再按一次%1。").arg(action, reason);
}

QString StillUnknownNotKeptQuestion(const QString &action)
{
    return QStringLiteral("仍无法确认本单是否已%1，且无法在数据文件夹中记下它（磁盘已满或没有写入权限），"
                          "关闭后系统将无法自动确认。\r\r建议不要关闭，待网络恢复后再按一次%1。是否仍要关闭？").arg(action);
}

QList<KeptWrite> KeptWrites()
{
    const std::lock_guard<std::mutex> l(g_fileLock);
    return readAll();
}

bool KeepUnsettledWrite(const QString &key, const QString &what, QString *reason)
{
    // An empty key could never be matched later, so it is refused with the generic folder text
    // (EINVAL).
    if (key.isEmpty()) {
        if (reason)
            *reason = reasonOf(EINVAL);
        return false;
    }
    // The data set comes from the calling thread's session and is read before the lock is taken.
    const QString dataSet = CurrentSession().dataSet;
    const std::lock_guard<std::mutex> l(g_fileLock);
    QList<KeptWrite> writes = readAll();
    // A key already kept for this data set succeeds without rewriting the file; the first entry's
    // text and time stay.
    for (const KeptWrite &w : writes)
        if (w.key == key && w.dataSet == dataSet)
            return true;
    writes << KeptWrite{dataSet, key, what, QDateTime::currentSecsSinceEpoch()};
    const QString failed = writeAll(writes);
    if (reason)
        *reason = failed;
    return failed.isEmpty();
}

void ForgetKeptWrite(const QString &key)
{
    if (key.isEmpty())
        return;
    const QString dataSet = CurrentSession().dataSet;
    const std::lock_guard<std::mutex> l(g_fileLock);
    QList<KeptWrite> writes = readAll();
    const qsizetype before = writes.size();
    // Only the entry with this key and this data set is removed; the same key under another data
    // set stays.
    writes.removeIf([&](const KeptWrite &w) { return w.key == key && w.dataSet == dataSet; });
    // The file is rewritten only when an entry was removed.
    if (writes.size() != before)
        writeAll(writes);
}

bool SettleOrKeepAnswered(const QString &key, const QString &what, const QString &action, std::optional<bool> ran)
{
    // No answer from the server: the write is kept for the next login. False means it could not be
    // kept, and then nothing is shown.
    if (!ran) {
        if (!KeepUnsettledWrite(key, what))
            return false;
        ui::information(msg::caption(),
                        QStringLiteral("仍无法确认本单是否已%1；下次登录时系统将自动确认，并告诉您结果。").arg(action));
        return true;
    }
    // An answer, yes or no, settles the write, so its entry leaves the file before the user is
    // told.
    ForgetKeptWrite(key);
    ui::information(msg::caption(), *ran ? QStringLiteral("经确认，本单已%1。").arg(action)
                                         : QStringLiteral("经确认，本单未能%1，数据未作任何改动。").arg(action));
    return true;
}

QStringList SettleKeptWrites()
{
    // The data set of the calling thread's session (a worker's copy, else the window thread's).
    const QString dataSet = CurrentSession().dataSet;
    // The list is copied under the lock, and the lock is released before the server calls, so a
    // write thread can keep or forget entries meanwhile.
    const QList<KeptWrite> kept = KeptWrites();
    QStringList lines, settled;
    // Asked after without the lock: a write thread keeps its write meanwhile.
    for (const KeptWrite &w : kept) {
        if (w.dataSet != dataSet)
            continue;
        // Example: an entry kept at time 1000 and checked at 1000 + 82801 is 82801 seconds old,
        // more than 23 × 3600 = 82800. It is settled with a look-it-up line and never asked.
        if (QDateTime::currentSecsSinceEpoch() - w.time > kKeptWriteAskableSeconds) {
            lines << QStringLiteral("%1：已无法确认，请在单据列表中查看是否已完成。").arg(w.what);
            settled << w.key;
            continue;
        }
        QString hint;
        const std::optional<bool> ran = DATASRV_AskAfterWrite(w.key, hint);
        // No answer: the entry stays for a later login and adds no line.
        if (!ran)
            continue;
        if (!*ran)
            lines << QStringLiteral("%1：未完成，数据未作任何改动，请重新操作。").arg(w.what);
        else if (const std::optional<DrawnDocument> drawn = DrawnDocumentFrom(hint); drawn && !drawn->billNo.isEmpty())
            lines << QStringLiteral("%1：已完成，单号 %2。").arg(w.what, drawn->billNo);   // the number the batch drew
        else
            lines << QStringLiteral("%1：已完成。").arg(w.what);
        // Only a yes or a no marks the key as settled.
        settled << w.key;
    }
    if (!settled.isEmpty()) {
        const std::lock_guard<std::mutex> l(g_fileLock);
        // The file is read again under the lock because it may have changed while the server was
        // asked; only the settled keys of this data set are removed.
        QList<KeptWrite> writes = readAll();
        writes.removeIf([&](const KeptWrite &w) { return w.dataSet == dataSet && settled.contains(w.key); });
        writeAll(writes);
    }
    return lines;
}

QString SettledWritesText(const QStringList &lines)
{
    // The lines are joined with carriage returns, like the other box texts here.
    return QStringLiteral("上次因网络中断而未能确认的操作，现已确认：\r\r") + lines.join(QStringLiteral("\r"));
}

} // namespace tavrin

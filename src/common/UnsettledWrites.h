#pragma once
// Writes whose outcome is not known yet: kept in the data folder (unsettled-writes.json, only the
// user's to read: 0600) from before they are sent until their outcome is known (the server's answer,
// or the key asked after), each with its data set, its key (WritePress.h) and what it was as the
// user reads it. One still kept when the program ends (quit while it was on its way, closed while
// its outcome stayed unknown, killed or crashed) is asked after at the next login to that data set,
// the user told what became of it.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin {

struct KeptWrite {
    QString dataSet;
    QString key;
    QString what;   // e.g. "发货单 XS20170109001 的保存"
    qint64 time = 0;   // when it was kept (seconds since the epoch)
};
// The data server keeps a write's key a day: a write kept longer can no longer be asked after.
inline constexpr qint64 kKeptWriteAskableSeconds = 23 * 3600;

// A new document's save whose batch draws the number (BillNo.h) as the user reads it while its
// outcome is unknown: the number read ahead may be another computer's by then, so the write names
// its kind and no number ("发货单 新单 的保存"); once settled, the answer names the number drawn
// (SettleKeptWrites).
QString NewDocumentWriteWhat(const QString &kindName, const QString &action);
// What a new document's window shows in place of its number while its save is unknown.
inline constexpr const char16_t *kUnknownNewNumber = u"新单";

// Keeps the write of the data set of the calling thread's session (any thread); a key kept already
// stays as it is. The file is written whole to a temporary file, flushed to the disk and put in
// place by a rename, so that it is never left empty or half written: what it held before stays
// when it cannot be written. False when it could not be written (the disk full, the folder not
// writable): nothing is kept, and *reason (when given) says why in the user's words.
bool KeepUnsettledWrite(const QString &key, const QString &what, QString *reason = nullptr);
// What the user is told when a write cannot be kept before it goes (action: 保存, 审核, 反审;
// reason: KeepUnsettledWrite's): the write does not go, nothing changed.
QString NotKeptText(const QString &action, const QString &reason);
// The folder the file is kept in (empty: the data folder); a test points it where it cannot be written.
void SetUnsettledWritesFolder(const QString &folder);
// Test seam: the file's writes fail with this errno (ENOSPC: the disk full) while it is not 0.
void SetUnsettledWritesFault(int error);
// The write of that key is settled (its outcome known): it leaves the file (any thread).
void ForgetKeptWrite(const QString &key);
// Every thread reads and rewrites the file under one lock.
QList<KeptWrite> KeptWrites();

// A window with a write whose outcome is unknown leaves (closed, the program quits), once the server
// was asked after it off the window thread (ran: what it answered, none when it could not be asked):
// tells the user what became of it (a write settled so leaves the file); one still unknown is kept
// (what names it) and he is told it is settled at the next login. action: 保存, 审核, 反审. False
// when it is still unknown and cannot be kept in the data folder either: nothing is said then (the
// window asks whether to leave it all the same, StillUnknownNotKeptQuestion).
bool SettleOrKeepAnswered(const QString &key, const QString &what, const QString &action, std::optional<bool> ran);
QString StillUnknownNotKeptQuestion(const QString &action);

// Asks after the kept writes of the data set logged in to (of the calling thread's session: any
// thread); those settled leave the file. One line
// for each settled write saying what became of it (empty: none was kept, or none could be asked).
// One kept too long to be asked after leaves it too, the line saying to look it up.
QStringList SettleKeptWrites();
// The box text of those lines.
QString SettledWritesText(const QStringList &lines);

} // namespace tavrin

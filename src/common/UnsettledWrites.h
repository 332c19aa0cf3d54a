#pragma once
// Writes whose outcome stayed unknown (the reply lost, and asking after it failed too): kept in the
// data folder (unsettled-writes.json, only the user's to read: 0600) from the moment the outcome
// became unknown until it is settled, each with its data set, its key (WritePress.h) and what it
// was as the user reads it. One still kept when the program ends (closed, killed or crashed) is
// asked after at the next login to that data set, the user told what became of it.
#include <QList>
#include <QString>
#include <QStringList>

namespace tavrin {

struct KeptWrite {
    QString dataSet;
    QString key;
    QString what;   // e.g. "发货单 XS20170109001 的保存"
    qint64 time = 0;   // when it was kept (seconds since the epoch)
};
// The data server keeps a write's key a day: a write kept longer can no longer be asked after.
inline constexpr qint64 kKeptWriteAskableSeconds = 23 * 3600;

// Keeps the write of the data set logged in to (gDBName); a key kept already stays as it is.
void KeepUnsettledWrite(const QString &key, const QString &what);
// The write of that key is settled (its outcome known): it leaves the file.
void ForgetKeptWrite(const QString &key);
QList<KeptWrite> KeptWrites();

// A window with a write whose outcome is unknown leaves (closed, the program quits): asks after it
// and tells the user what became of it (a write settled so leaves the file); one still unknown is
// kept (what names it) and he is told it is settled at the next login. action: 保存, 审核, 反审.
void SettleOrKeepWrite(const QString &key, const QString &what, const QString &action);

// Asks after the kept writes of the data set logged in to (of the calling thread's session: any
// thread); those settled leave the file. One line
// for each settled write saying what became of it (empty: none was kept, or none could be asked).
// One kept too long to be asked after leaves it too, the line saying to look it up.
QStringList SettleKeptWrites();
// The box text of those lines.
QString SettledWritesText(const QStringList &lines);

} // namespace tavrin

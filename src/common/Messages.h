#pragma once
// The message-box caption and the standard texts that almost every window shows. Use these, never a
// copy: a window captions its boxes with caption() and shows the three standard failures through
// the show functions (or, where its box must be a warning, ui::warning(caption(), kReadFailed)).
#include "platform/MessageTexts.h"

#include <QString>
#include <QStringList>

namespace tavrin::msg {

// The account's message-box caption, kProgramName before the cloud login gave one. While a
// BoxOwnerScope lives on the calling thread, the caption also names the window the box belongs to.
QString caption();
// The boxes of a window's late answer (the window waited for it, and others may wait too) name
// that window: caption() gives "<caption> - <window>" while the scope lives. Scopes nest.
class BoxOwnerScope {
public:
    explicit BoxOwnerScope(const QString &window);
    ~BoxOwnerScope();
    BoxOwnerScope(const BoxOwnerScope &) = delete;
    BoxOwnerScope &operator=(const BoxOwnerScope &) = delete;

private:
    QString m_outer;
};

// The display template of a list is missing or too small to be one.
inline const QString kNoTemplate = QStringLiteral("显示格式文件不存在！无法显示数据！");
// The forced download of a list's display templates.
inline const QString kTemplateRefreshed = QStringLiteral("显示样式更新成功。");
inline const QString kTemplateRefreshFailed = QStringLiteral("显示样式更新失败！请稍后再尝试！");
// A batch action of a list found no ticked row.
inline const QString kTickFirst = QStringLiteral("请在列表中打勾选择！");

// A save batch refused by a key of the data set (a number the user typed that another document
// holds): the database's hint names the key.
bool IsKeyClash(const QString &hint);
// Such a refusal by the key of the document's number (its FBillNo).
bool IsNumberClash(const QString &hint);
// A document's number that the user typed (a new document's when numbering could not draw one, a
// stored document's edited) and another document holds: his to change (a drawn number and the id
// are drawn by the batch itself and never clash).
QString TypedNumberTakenText(const QString &billNo);
// A new document stored whose batch did not name the id and number it drew (a server that does
// not answer what it stored): the user is told to find it in the list.
QString StoredUnnamedText(const QString &kindName);

// A call the data server took and did not answer within the read time-out (it stopped answering):
// said in place of the standard read or write failure, since trying again at once would only wait
// as long. The bound in seconds is the data connection's read time-out, or while a SilentWaitScope
// lives the time the call actually waited (a call carrying a write is asked after once more).
QString serverSilentText();
class SilentWaitScope {
public:
    explicit SilentWaitScope(qint64 waitedMs);
    ~SilentWaitScope();
    SilentWaitScope(const SilentWaitScope &) = delete;
    SilentWaitScope &operator=(const SilentWaitScope &) = delete;

private:
    qint64 m_outer;
};

// A write whose answer was lost and could not be asked after (action: 保存, 审核, 反审): it may
// be stored; the window keeps it and its next press of the button sends it again, stored once.
QString UnknownOutcomeText(const QString &action);
// The same write sent again by a later press, and again no answer (it could not connect, timed out
// or was cut): its outcome is still unknown, and it stays kept.
QString StillUnknownOutcomeText(const QString &action);
// A refusal a save decided, as its box shows it: the read-failure text becomes the save's own
// (kSaveReadFailed).
QString saveRefusalText(const QString &refusal);
// A write's failure hint as the press that sent it names itself: the server's texts speak of a
// save ("本次保存…"), an audit's box says 审核 and a reversal's 反审 (action, the press's word).
QString hintFor(const QString &hint, const QString &action);

// An audit or reversal (action: 审核, 反审) refused because another computer saved the document
// since this window read it (the save-count guard, ChangedElsewhereText of BatchGuard.h, refused
// it): the press's own words, and that the window now shows the stored document.
// shown false: the window could not show the stored document (its load failed), and the text
// says to open it again instead.
bool IsChangedElsewhere(const QString &hint);
QString ChangedElsewhereOnPressText(const QString &action, bool shown = true);

// A window's fixed failure text with the server's reason for the refusal on a line of its own
// below it; the text alone when the server gave none.
QString withReason(const QString &text, const QString &reason);

// Information boxes with the account's caption.
void showReadFailure();
// The server's hint when it gave one, else the write-failure text.
void showWriteFailure(const QString &hint = QString());
void showNoPermission();

} // namespace tavrin::msg

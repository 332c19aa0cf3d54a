#pragma once
// WeChat auto-notice of documents: after a save or an audit, as the document kind's FWX_CONTROL
// says, the template bound to the kind is sent to the WeChat users bound to the kind and, when the
// customer asks for it (FWX_AUTOMSG "1"), to the users named on the customer; the users who received
// it are logged in wx_POSTMSGRecord, a failed send only in the program's log (qWarning) with its
// reason. The sending runs on a thread of its own; the window never waits for it.
#include <QString>
#include <QStringList>

namespace tavrin {

inline constexpr const char *kWxOnSave = "保存时发送微信通知";
inline constexpr const char *kWxOnAudit = "审核时发送微信通知";
inline constexpr const char *kWxAutoMemo = "自动发送微信通知";
// Memo of the failed-send rows that earlier versions wrote into the send log (never counted).
inline constexpr const char *kWxAutoFailedMemo = "自动发送微信通知失败";

// After a save (event 1) or an audit (event 2) of a stored document: starts the notice of the
// document (condition " FInterID=" + id) on a background thread when WX_SWITCH is not "0" and the
// kind's FWX_CONTROL asks for that event. Returns at once. The notice goes under a copy of the
// calling thread's session and names its user, as they were when it started.
void WX_NotifyBill(int billType, const QString &billNo, const QString &billId, const QString &csId, int event);

// The kind's FWX_CONTROL ("" when none or the read fails).
void WX_GetBillTypeControl(const QString &billType, QString &control);

// wx_user_list ids to notify: those bound to the kind (in order, duplicates kept), then the users
// named on the customer when its FWX_AUTOMSG is "1" (each once, not when already listed).
QStringList WX_GetBillRecipients(const QString &billType, const QString &csId);

// One wx_template_list row; all empty for "", "0" or a failed read.
void WX_GetTemplate(const QString &itemId, QString &templateId, QString &url, QString &content,
                    QString &tableName);

// The message JSON for one recipient: the template with [#OPENID#], [#TEMPLATEID#], [#URL#] and
// the WX_fieldMAP markers of the kind filled. Values go in through a JSON writer, so quotes and
// line breaks arrive intact. Empty when the template has no content or the document's read failed.
void WX_BuildTemplateMessage(const QString &userItemId, const QString &templateItemId, const QString &billType,
                             const QString &interId, const QString &csId, const QString &where, QString &json);

// Who a wx_POSTMSGRecord row names: the user of the session and this computer's name and address.
// Taken where a send starts (the window thread, or a thread under a SessionCopy), so that the
// sending thread reads no global.
struct WxPostAuthor {
    QString userName, computerName, internalIp;
};
WxPostAuthor WX_SessionAuthor();

// The insert of one wx_POSTMSGRecord row (recipient names of the ids, content, number, memo, the
// author); empty when WX_SWITCH is "0" or an id is not a whole number.
void WX_BuildPostRecordSQL(const QString &userIds, const QString &content, const QString &billNo,
                           const QString &memo, const WxPostAuthor &author, QString &sql);

// Logged successful notices of a document number (rows of failed sends are not counted).
int WX_GetBillPostCount(const QString &billNo);
// "from ... where ..." of those rows, the number given as SQL (a quoted text or a column).
QString WX_BillPostRowsSQL(const QString &billNoSql);

// "保存时微信通知: " or "审核时微信通知: " and the names that will be notified; empty when the switch
// is off or the kind notifies on no event.
void WX_GetBillNoticeHint(const QString &billType, const QString &csId, QString &hint);
// What WX_GetBillNoticeHint may read off the window thread, text for text (none when the switch is
// off): read ahead together (ReadAheadScope), the hint costs one call.
QStringList WX_BillNoticeHintReads(const QString &billType, const QString &csId);

// Waits until every started notice has finished (tests and shut-down); false on time-out.
bool WX_WaitForNotices(int msecs);

} // namespace tavrin

#pragma once
// SMS gateway client: balance and send requests (signed form POSTs with XML replies), the send log
// of the data set, the per-document send count and the default document template.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tavrin {

// Balance request. True when the gateway answered with a readable XML reply; the outs are emptied
// first and filled from the reply's root children "returnstatus", "message", "payinfo", "overage",
// "sendTotal" (a missing node leaves its out empty).
bool SMS_GetBalance(const QString &userId, const QString &account, const QString &password,
                    QString &returnStatus, QString &message, QString &payInfo, QString &overage,
                    QString &sendTotal);

// Send request: mobile is the comma-joined numbers. True when the gateway answered with a readable
// reply; outs from "returnstatus", "message", "remainpoint", "taskID", "successCounts".
bool SMS_Send(const QString &userId, const QString &account, const QString &password,
              const QString &mobile, const QString &content, const QString &sendTime,
              const QString &extNo, QString &returnStatus, QString &message, QString &remainPoint,
              QString &taskID, QString &successCounts);

// One SMS_SendDuanxin row (send time now, date today, the user of the calling thread's session as
// FJINGSHOU). When the session ended meanwhile and the login in place renews it, the row goes under
// the renewed session. Failures are ignored; hint is not written. Returns whether the row was stored.
bool SMS_AddSendRecord(const QString &phone, const QString &content, const QString &result,
                       const QString &billNo, const QString &memo, QString &hint);

// Number of SMS_SendDuanxin rows of a document number (0 when the read fails).
int SMS_GetBillSendCount(const QString &billNo);
// "from ... where ..." of those rows, the number given as SQL (a quoted text or a column).
QString SMS_BillSendRowsSQL(const QString &billNoSql);

// The default document SMS template's FItemID: the lowest id marked default, else the lowest id,
// else "0".
void SMS_GetDefaultTemplateID(QString &id);

// The SMS account of the system parameters, taken on the window thread when a send starts: the
// sending thread gets it as a value.
struct SmsAccount {
    QString userId, account, password;
};
SmsAccount SMS_SessionAccount();

// A send of the per-document and bulk windows: gateway reply "Success"/"ok" counts as sent.
enum class SmsOutcome { Sent, Refused, Unreachable };
struct SmsSendReport {
    SmsOutcome outcome = SmsOutcome::Unreachable;
    QString message;      // the gateway's message (the refusal reason)
    bool recorded = false;
};
// Sends text to the numbers with the given SMS account and records the attempt (under the calling
// thread's session) when the gateway answered: result "短信提交成功" or "发送失败：" + message. An
// unreachable gateway is not recorded. The record keeps recordedPhones as its numbers (the bulk send
// keeps the number box's text), or the numbers sent when that is empty. The send is a press of the
// user (WritePress.h): a session that ended during the gateway's wait asks for the login in place
// before the record goes.
SmsSendReport SMS_SendAndRecord(const SmsAccount &account, const QString &mobiles, const QString &text,
                                const QString &billNo, const QString &memo, const QString &recordedPhones = QString());
// The sends of SMS_SendAndRecord running now, from the gateway's request to the stored record (the
// main window does not end the program in between).
int SMS_SendsRunning();

// A balance request with the SMS account of the system parameters (or the given one): the outcome as
// the windows show it.
struct SmsBalanceReport {
    bool answered = false;   // the gateway gave a readable reply
    QString status;          // "Sucess" (so spelled) means the balance is in overage
    QString message;
    QString overage;
};
SmsBalanceReport SMS_QueryBalance(const QString &userId, const QString &account, const QString &password);

namespace sms {

// Gateway base address ("http://host:port"), from setting.ini [SMS] GATEWAY.
QString gatewayAddress();
QString defaultGatewayAddress();
constexpr const char *kGatewayPath = "/v2sms.aspx";

// The text in the Chinese ANSI code page (GBK); a character GBK lacks becomes "?".
QByteArray toGbk(const QString &text);
// Lower-case hex MD5 of the GBK bytes of account + password + timestamp.
QString sign(const QString &account, const QString &password, const QString &timestamp);
// 14 digits yyyyMMddHHmmss of the local time.
QString timeStamp();
// application/x-www-form-urlencoded body with the fields in the given order (UTF-8).
QByteArray formBody(const QList<QPair<QString, QString>> &fields);
// Trimmed texts of the named children of the root element; false when the XML is not readable.
bool parseReply(const QByteArray &xml, const QStringList &names, QStringList &values);

} // namespace sms
} // namespace tavrin

#pragma once
// What the SMS windows share: their texts and the balance query that the send window and the SMS
// window both offer.
#include "common/SmsGateway.h"

#include <QString>

class QPushButton;

namespace tavrin::sms {

// No SMS account set: the send window, the bulk send of the SMS window.
inline const QString kNoAccount = QStringLiteral("您还没有设置短信用户名或者密码！短信是付费增值服务，\r\n"
                                                 "如需开通或充值短信，请联系您的软件服务商。");
inline const QString kUnreachable = QStringLiteral("网络通讯失败，请检查资料是否正确，或请稍后再试！");
inline const QString kSent = QStringLiteral("短信提交成功！");
inline const QString kSendFailed = QStringLiteral("发送失败！失败原因：");
// Added to a send's box when its record could not be stored (the user cancelled the login in place).
inline const QString kNotRecorded = QStringLiteral("\r\r注意：本次发送未能记入短信发送历史。");
inline const QString kQueryFailed = QStringLiteral("设置失败，请稍后再试！失败原因：");
// Where SMS credit is bought (the settings window's last line).
inline const QString kWhereToBuy = QStringLiteral("购买短信条数或开通短信服务，请联系您的软件服务商。");

// "余额查询": the right 180018 (read on the waiting road), an account, then the gateway's answer on a
// worker thread while the button stays disabled; the balance or the reason in a box. Nothing when a
// query of this button is still running.
void QueryBalanceFrom(QPushButton *button);

// A send of the SMS windows, run on a worker thread: SMS_SendAndRecord, and whether its record went
// to a data server that did not answer.
struct WindowSend {
    SmsSendReport report;
    bool silent = false;
};
WindowSend SendAndRecord(const SmsAccount &account, const QString &numbers, const QString &text, const QString &billNo,
                         const QString &memo, const QString &recordedPhones = QString());
// What a send's box adds about its record: nothing when it was stored; else kNotRecorded and, when
// the data server did not answer, why (the text went out all the same).
QString RecordNote(const WindowSend &sent);

} // namespace tavrin::sms

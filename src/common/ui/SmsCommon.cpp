/*
 * Runs the balance query only after a right check and an account check, then shows the gateway's
 * answer on the window thread. It also wraps a send so the window learns whether the data server
 * left the send's record call unanswered. RecordNote turns that into the extra text of the send's
 * box.
 */
#include "common/ui/SmsCommon.h"

#include "common/Messages.h"
#include "common/SmsGateway.h"
#include "common/ui/BackgroundCall.h"
#include "common/ui/WaitingCall.h"
#include "common/uniPermission.h"
#include "platform/UiSeam.h"
#include "server/RpcTransport.h"
#include "server/uniType.h"

#include <QPointer>

namespace tavrin::sms {

namespace {

void queryBalance(QPushButton *button)
{
    // The account is captured by value, so the worker lambda holds its own copy and reads no
    // session state itself.
    const SmsAccount a = SMS_SessionAccount();
    RunFromButton<SmsBalanceReport>(
        button, [a] { return SMS_QueryBalance(a.userId, a.account, a.password); },
        [button](const SmsBalanceReport &r) {
            const msg::BoxOwnerScope named(WaitingWindowName(button));   // a late answer names its window
            // The gateway spells its success "Sucess"; anything else is a refusal.
            if (r.status == QLatin1String("Sucess"))
                ui::information(msg::caption(), QStringLiteral("您的短信余额：") + r.overage + QStringLiteral("条"));
            else if (!r.status.isEmpty())
                ui::error(msg::caption(), kQueryFailed + r.message);
            else
                ui::error(msg::caption(), kUnreachable);
        });
}

} // namespace

void QueryBalanceFrom(QPushButton *button)
{
    // While a query of this button is still running, a second press does nothing.
    if (CallRunning(button))
        return;
    // The right is read off the window thread; the query follows when the user holds it.
    RequirePermissionWaiting(button, 180018, [button = QPointer<QPushButton>(button)] {
        // The right may be answered late, when the button is gone or another query has begun, so
        // both are tested again here.
        if (!button || CallRunning(button))
            return;
        // Without an SMS account name the gateway is not called at all.
        if (gSysParas.SMS_ACCOUNT().isEmpty()) {
            ui::error(msg::caption(), kNoAccount);
            return;
        }
        queryBalance(button);
    });
}

WindowSend SendAndRecord(const SmsAccount &account, const QString &numbers, const QString &text, const QString &billNo,
                         const QString &memo, const QString &recordedPhones)
{
    // Comparing the unanswered-call count before and after tells whether the send met a silent
    // server: for example, 3 before and 4 after sets silent.
    const int unanswered = unansweredCalls();
    WindowSend sent{SMS_SendAndRecord(account, numbers, text, billNo, memo, recordedPhones)};
    sent.silent = unansweredCalls() != unanswered;
    return sent;
}

QString RecordNote(const WindowSend &sent)
{
    // A stored record needs no note; an unstored one gets the silent-server reason after a blank
    // line only when silent was set.
    if (sent.report.recorded)
        return QString();
    return kNotRecorded + (sent.silent ? QStringLiteral("\r\r") + msg::serverSilentText() : QString());
}

} // namespace tavrin::sms

#include "common/uniWXToken.h"

#include "common/SessionWork.h"
#include "common/Settings.h"
#include "common/uniReachability.h"
#include "platform/Guarded.h"
#include "server/SqlConnection.h"
#include "server/WX_ServerMethodsClient.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QDate>
#include <QThreadPool>
#include <atomic>

namespace tavrin {

namespace {

std::atomic<bool> g_fetchRunning{false};

QThreadPool &tokenPool()
{
    // Lives for the whole run: a fetch may still be running when the program ends.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}

// customerId: the shop's WeChat customer id as the parameters held it when the fetch started.
void fetchToken(const QString &customerId)
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (!WX_InternetReachable())
        return;
    TfrmData *data = frmData;
    if (!data)
        return;
    if (!guarded("fetchToken", [&] {
        int interval = 0;
        bool ok = false;
        QString token;
        {
            ConnectionCall call(data->WX_SQLCONN);
            TQZ_ServerMethodsClient proxy(data->WX_SQLCONN);
            gWxServiceID = QString();
            QString weixinId, unused1, unused2;
            int unused3 = 0;
            ok = proxy.WX_GET_SERVER_ACCESS_TOKEN_20160708(customerId, today, token, interval, weixinId, unused1,
                                                           unused2, unused3);
            gWxServiceID = weixinId;
        }
        if (ok) {
            gWxAccessToken = token;
            if (interval > 0)
                data->startTokenTimer(interval);
            else
                data->setTokenTimerInterval(0);   // 0 stops the timer: no refresh in this run
        } else {
            gSysParas.WX_SWITCH = QStringLiteral("0");
        }
    }))
        gSysParas.WX_SWITCH = QStringLiteral("0");
}

} // namespace

bool WX_InternetReachable()
{
    return InternetReachable();
}

void WX_GetTokenFromYUN()
{
    if (IsOff(gSysParas.WX_SWITCH.trimmed()))
        return;
    bool expected = false;
    if (!g_fetchRunning.compare_exchange_strong(expected, true))
        return;   // a fetch is still running: no second one on the connection
    // The fetch goes under the session as it is now and with the customer id as it is now: the
    // settings windows may change them while it runs.
    const QString customerId = gSysParas.CUSTOMERID().trimmed();
    const bool started = tokenPool().tryStart(InStartersSession([customerId] {
        guarded("WX_GetTokenFromYUN", [&] {
            fetchToken(customerId);
        });
        g_fetchRunning.store(false);
    }));
    if (!started)
        g_fetchRunning.store(false);
}

void WX_InstallTokenFetcher()
{
    if (frmData)
        frmData->setTokenFetcher([] { WX_GetTokenFromYUN(); });
}

bool WX_WaitForTokenFetch(int msecs)
{
    return tokenPool().waitForDone(msecs);
}

} // namespace tavrin

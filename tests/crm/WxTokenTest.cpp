// The WeChat token fetch against a local fake of this system's WeChat server: the token and the
// service id are stored, the token timer is re-timed (and stopped by an interval of 0), failures
// switch WeChat off, no internet changes nothing, and a tick during a fetch starts no second one.
#include "MessagingFixture.h"

#include "common/uniWXToken.h"
#include "server/uniData.h"
#include "server/uniType.h"

#include <QDate>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Tests the WeChat token fetch against a fake of this system's WeChat server, with the token timer
// held by frmData. SetUp points frmData at the fake, makes the probe address count as online,
// turns the switch on, sets a padded customer id and installs the fetcher before any fetch is
// started. Each test starts a fetch through WX_GetTokenFromYUN or a direct timer tick, waits with
// fetchDone, then reads gWxAccessToken, gWxServiceID, the switch and the timer. TearDown releases
// any call the fake still holds before the base teardown runs.
class WxTokenTest : public MessagingTest {
protected:
    // The base fixture's login is skipped for these tests.
    bool loginOnSetUp() const override { return false; }
    void SetUp() override
    {
        MessagingTest::SetUp();
        ASSERT_TRUE(server.start());
        frmData->setWeChatServerAddress(QStringLiteral("127.0.0.1"), QString::number(server.port()));
        setConfig(QStringLiteral("PROBEADDRESS"), server.hostPort());
        gSysParas.WX_SWITCH = QStringLiteral("1");
        // The padding is trimmed: the fake receives 880001.
        gSysParas.set(SysPara::CUSTOMERID, QStringLiteral(" 880001 "));
        WX_InstallTokenFetcher();
    }
    void TearDown() override
    {
        server.release();
        MessagingTest::TearDown();
    }
    // True once the fetch job has ended, false after 20000 ms.
    bool fetchDone() { return WX_WaitForTokenFetch(20000); }

    FakeWxServer server;
};

} // namespace

TEST_F(WxTokenTest, FetchStoresTheTokenAndRetimesTheTimer)
{
    // Answer fields: success, token, next interval in ms, service id; 7000000 becomes the timer's
    // interval.
    server.setAnswer(true, QStringLiteral("TOKEN-A"), 7000000, QStringLiteral("gh_shop"));
    WX_GetTokenFromYUN();
    ASSERT_TRUE(fetchDone());
    EXPECT_EQ(gWxAccessToken.get(), QStringLiteral("TOKEN-A"));
    EXPECT_EQ(gWxServiceID.get(), QStringLiteral("gh_shop"));
    ASSERT_EQ(server.calls(), 1);
    // The call's parameters are the trimmed customer id and today's date as yyyy-MM-dd.
    const QJsonArray p = server.params().at(0);
    EXPECT_EQ(p.at(0).toString(), QStringLiteral("880001"));
    EXPECT_EQ(p.at(1).toString(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // The timer is re-timed on the main thread.
    EXPECT_TRUE(TAVRIN_WAIT(frmData->TWX_GETTOKEN->isActive() && frmData->TWX_GETTOKEN->interval() == 7000000));
    EXPECT_EQ(gSysParas.WX_SWITCH.get(), QStringLiteral("1"));

    // A tick starts the next fetch, which replaces the token.
    server.setAnswer(true, QStringLiteral("TOKEN-B"), 60000, QStringLiteral("gh_shop"));
    // Calls the timer slot directly, as a tick would.
    frmData->TWX_GETTOKENTimer();
    ASSERT_TRUE(fetchDone());
    EXPECT_EQ(gWxAccessToken.get(), QStringLiteral("TOKEN-B"));
    EXPECT_TRUE(TAVRIN_WAIT(frmData->TWX_GETTOKEN->interval() == 60000));
}

TEST_F(WxTokenTest, IntervalZeroStopsTheTimer)
{
    // The timer runs first, so the stop caused by an interval of 0 can be seen.
    frmData->startTokenTimer(300000);
    server.setAnswer(true, QStringLiteral("TOKEN-Z"), 0, QStringLiteral("gh"));
    WX_GetTokenFromYUN();
    ASSERT_TRUE(fetchDone());
    EXPECT_EQ(gWxAccessToken.get(), QStringLiteral("TOKEN-Z"));
    EXPECT_TRUE(TAVRIN_WAIT(!frmData->TWX_GETTOKEN->isActive()));
}

TEST_F(WxTokenTest, FailedFetchSwitchesWeChatOffForTheRun)
{
    struct Case {
        const char *name;
        std::function<void(FakeWxServer &)> arrange;
    };
    const Case cases[] = {
        {"server answers false", [](FakeWxServer &s) { s.setAnswer(false, QString(), 0, QString()); }},
        {"error reply", [](FakeWxServer &s) { s.setFailure(500); }},
    };
    for (const Case &c : cases) {
        gSysParas.WX_SWITCH = QString();   // empty is on: only "0" stops the fetch
        gWxAccessToken = QStringLiteral("OLD");
        c.arrange(server);
        // Counted per case, since the fake keeps its call count across cases.
        const int before = server.calls();
        WX_GetTokenFromYUN();
        ASSERT_TRUE(fetchDone()) << c.name;
        EXPECT_EQ(server.calls(), before + 1) << c.name;
        EXPECT_EQ(gSysParas.WX_SWITCH.get(), QStringLiteral("0")) << c.name;
        EXPECT_EQ(gWxAccessToken.get(), QStringLiteral("OLD")) << c.name;   // the last token stays
        // Later ticks start nothing.
        frmData->TWX_GETTOKENTimer();
        ASSERT_TRUE(fetchDone());
        EXPECT_EQ(server.calls(), before + 1) << c.name;
    }
}

TEST_F(WxTokenTest, NoInternetChangesNothing)
{
    // A closed port as probe address reads as no internet: no call, switch and timer left as they
    // were.
    setConfig(QStringLiteral("PROBEADDRESS"), closedHostPort());
    frmData->startTokenTimer(300000);
    WX_GetTokenFromYUN();
    ASSERT_TRUE(fetchDone());
    EXPECT_EQ(server.calls(), 0);
    EXPECT_EQ(gSysParas.WX_SWITCH.get(), QStringLiteral("1"));
    EXPECT_TRUE(frmData->TWX_GETTOKEN->isActive());
    EXPECT_EQ(frmData->TWX_GETTOKEN->interval(), 300000);
}

TEST_F(WxTokenTest, SwitchOffStartsNoFetch)
{
    // The padded " 0 " still counts as off.
    gSysParas.WX_SWITCH = QStringLiteral(" 0 ");
    WX_GetTokenFromYUN();
    frmData->TWX_GETTOKENTimer();
    ASSERT_TRUE(fetchDone());
    EXPECT_EQ(server.calls(), 0);
}

TEST_F(WxTokenTest, TickDuringAFetchStartsNoSecondOne)
{
    // The fake keeps the first call open, so the tick and the second request land while it is in
    // flight.
    server.holdCalls(true);
    WX_GetTokenFromYUN();
    ASSERT_TRUE(TAVRIN_WAIT(server.calls() == 1));
    frmData->TWX_GETTOKENTimer();
    WX_GetTokenFromYUN();
    server.release();
    ASSERT_TRUE(fetchDone());
    EXPECT_EQ(server.calls(), 1);
    // Only the held call was answered, and its token is the one stored.
    EXPECT_EQ(gWxAccessToken.get(), QStringLiteral("TOKEN-1"));
}

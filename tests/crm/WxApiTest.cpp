// The WeChat API client against a local fake of the API: the template send with its retry, the
// switch and token guards, replies that are not usable, the follower's nickname.
#include "FakeServers.h"
#include "MessagingEnv.h"

#include "common/uniWXApi.h"
#include "server/uniType.h"
#include "support/FixtureCalls.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

TAVRIN_TEST_FILE_CALLS_OWN()

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Each test starts the fake API and points the WXAPI setting at it, with the switch on and a token
// set. TearDown empties the switch and the token again, so the globals do not carry over into
// other tests of the process.
class WxApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(api.start());
        setConfig(QStringLiteral("WXAPI"), api.url());
        gSysParas.WX_SWITCH = QStringLiteral("1");
        gWxAccessToken = QStringLiteral("ACCESS-1");
    }
    void TearDown() override
    {
        gSysParas.WX_SWITCH = QString();
        gWxAccessToken = QString();
    }
    FakeWxApi api;
};

// The value holds an escaped quote and a newline inside a JSON string. The test below checks that
// both come through the post and the fake's JSON decoding unchanged.
const QString kMessage = QStringLiteral(R"({"touser":"o1","template_id":"T","data":{"k":{"value":"a\"b\nc"}}})");

} // namespace

TEST_F(WxApiTest, TemplateMessageIsPostedAsUtf8JsonWithTheToken)
{
    QString err;
    WX_SendTemplateMessage(kMessage, err);
    // On success err receives the API's errmsg, here "ok".
    EXPECT_EQ(err, QStringLiteral("ok"));
    const auto reqs = api.requests();
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].token, QStringLiteral("ACCESS-1"));
    // Compared byte for byte with the UTF-8 form: the message is posted as given, not rebuilt.
    EXPECT_EQ(reqs[0].body, kMessage.toUtf8());
    EXPECT_TRUE(reqs[0].contentType.startsWith(QStringLiteral("application/json")));
    EXPECT_EQ(api.messages()[0]["data"].toObject()["k"].toObject()["value"].toString(), QStringLiteral("a\"b\nc"));
}

TEST_F(WxApiTest, SwitchOffOrNoTokenSendsNothing)
{
    struct Case {
        const char *name;
        QString sw;
        QString token;
    };
    // The blanks around the 0 still count as off.
    const Case cases[] = {{"switch 0", " 0 ", "ACCESS-1"}, {"no token", "1", ""}};
    for (const Case &c : cases) {
        gSysParas.WX_SWITCH = c.sw;
        gWxAccessToken = c.token;
        // err starts non-empty, so an empty result shows the call cleared it rather than leaving
        // it alone.
        QString err = QStringLiteral("stale");
        WX_SendTemplateMessage(kMessage, err);
        EXPECT_TRUE(err.isEmpty()) << c.name;
    }
    // An empty switch is not "0": the message goes out.
    gSysParas.WX_SWITCH = QString();
    gWxAccessToken = QStringLiteral("ACCESS-1");
    QString err;
    WX_SendTemplateMessage(kMessage, err);
    EXPECT_EQ(err, QStringLiteral("ok"));
    // Only this send reached the fake. Neither guarded case made a request, so the count is 1.
    EXPECT_EQ(api.requests().size(), 1);
}

TEST_F(WxApiTest, SecondAttemptIsUsedWhenTheFirstFails)
{
    // A 502 and then an ok reply: the client tries a second time and takes the second answer.
    api.queueReplies({{502, "bad gateway"}, {200, R"({"errcode":0,"errmsg":"ok"})"}});
    QString err;
    WX_SendTemplateMessage(kMessage, err);
    EXPECT_EQ(err, QStringLiteral("ok"));
    EXPECT_EQ(api.requests().size(), 2);
}

TEST_F(WxApiTest, RepliesThatAreNotOkCountAsNotSent)
{
    struct Case {
        const char *name;
        QList<FakeWxApi::Reply> replies;
        QString err;
        int requests;
    };
    // Only a reply with a non-zero errcode puts its errmsg into err. Every other unusable reply
    // leaves err empty. "both attempts fail" shows that two attempts are made and no more.
    const Case cases[] = {
        {"api error", {{200, R"({"errcode":40003,"errmsg":"invalid openid"})"}}, "invalid openid", 1},
        {"both attempts fail", {{500, "x"}, {500, "y"}}, "", 2},
        {"not json", {{200, "<html>hello</html>"}}, "", 1},
        {"json without errmsg", {{200, R"({"errcode":0})"}}, "", 1},
        {"empty object", {{200, "{}"}}, "", 1},
    };
    // The fake's request list grows across cases, so before holds the count so far and each case
    // checks only the requests it caused.
    int before = 0;
    for (const Case &c : cases) {
        api.queueReplies(c.replies);
        QString err = QStringLiteral("stale");
        WX_SendTemplateMessage(kMessage, err);
        EXPECT_EQ(err, c.err) << c.name;
        EXPECT_EQ(api.requests().size() - before, c.requests) << c.name;
        before = int(api.requests().size());
    }
}

TEST_F(WxApiTest, UnreachableApiGivesAnEmptyReplyAfterTheAttempts)
{
    // Starting and then stopping a fake gives an address nothing listens on.
    FakeWxApi gone;
    ASSERT_TRUE(gone.start());
    const QString url = gone.url();
    gone.stop();
    setConfig(QStringLiteral("WXAPI"), url);
    QString reply = QStringLiteral("stale");
    WX_HttpPost(url + QStringLiteral("/cgi-bin/message/template/send?access_token=x"), kMessage, 2, reply);
    // The old value of reply is cleared, not kept.
    EXPECT_TRUE(reply.isEmpty());
    QString err;
    WX_SendTemplateMessage(kMessage, err);
    // Through the configured but unreachable address, the template send also ends quietly with an
    // empty err.
    EXPECT_TRUE(err.isEmpty());
}

TEST_F(WxApiTest, NicknameOfAFollower)
{
    // The nickname holds a quote, to check the JSON reply is decoded.
    api.setNickname(QStringLiteral("o-1"), QStringLiteral("小王\"的店"));
    QString nick;
    WX_GetNickname(QStringLiteral("o-1"), nick);
    EXPECT_EQ(nick, QStringLiteral("小王\"的店"));
    const auto reqs = api.requests();
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].openId, QStringLiteral("o-1"));
    EXPECT_EQ(reqs[0].token, QStringLiteral("ACCESS-1"));

    WX_GetNickname(QStringLiteral("nobody"), nick);
    // An open id the fake does not know yields an empty nickname.
    EXPECT_TRUE(nick.isEmpty());

    gWxAccessToken = QString();
    WX_GetNickname(QStringLiteral("o-1"), nick);
    EXPECT_TRUE(nick.isEmpty());
    // Without a token nothing is sent, so the count stays at the 2 from before.
    EXPECT_EQ(api.requests().size(), 2);   // no token: no request
}

TEST_F(WxApiTest, NicknameRequestFailureReachesTheCaller)
{
    FakeWxApi gone;
    ASSERT_TRUE(gone.start());
    setConfig(QStringLiteral("WXAPI"), gone.url());
    gone.stop();
    QString nick;
    // Unlike the template send, a transport failure of the nickname request is thrown to the
    // caller as WxTransportError.
    EXPECT_THROW(WX_GetNickname(QStringLiteral("o-1"), nick), WxTransportError);
}

TEST(WxApiAddress, DefaultIsThePublicApiOverHttps)
{
    EXPECT_TRUE(wxapi::defaultBaseAddress().startsWith(QStringLiteral("https://")));
    setConfig(QStringLiteral("WXAPI"), QStringLiteral("http://127.0.0.1:1/"));
    // The base comes from the WXAPI setting without its trailing slash, and the token is appended
    // unchanged.
    EXPECT_EQ(wxapi::templateSendAddress(QStringLiteral("A-b_1")),
              QStringLiteral("http://127.0.0.1:1/cgi-bin/message/template/send?access_token=A-b_1"));
    // The open id is percent-encoded ("&" becomes "%26"), so it cannot add a query field of its
    // own.
    EXPECT_EQ(wxapi::userInfoAddress(QStringLiteral("t"), QStringLiteral("o&x")),
              QStringLiteral("http://127.0.0.1:1/cgi-bin/user/info?access_token=t&openid=o%26x&lang=zh_CN"));
}

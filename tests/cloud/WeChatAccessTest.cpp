// The WeChat server answers a shop's own session only: the access token of a customer id and the
// follower of a service account go to sessions of the shop the account is set up for, whose data
// set names that customer id; every other ask is refused with nothing about the account, and an
// address whose asks keep being refused is slowed as failed logins are. What it takes from the
// WeChat API is bounded in time and size, and a signed callback is taken once. Shop B works from
// its own address (127.0.0.2) throughout.
#include "ShopPair.h"

#include "CloudHostImpl.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QUrlQuery>

#include <httplib.h>

#include <atomic>
#include <future>
#include <thread>

using namespace cloudtest;

namespace wechataccesstest {

// Shop A has customer id 880001 and the service account gh_shopa, shop B 880002 and gh_shopb.
class WeChatAccess : public ShopPair {
protected:
    void SetUp() override
    {
        ShopPair::SetUp();
        QString error;
        ASSERT_TRUE(host->setWeChatAccount("880001", "TOKEN-A", 7200000, "gh_shopa", "JQLKHL", &error)) << error.toStdString();
        ASSERT_TRUE(host->setWeChatAccount("880002", "TOKEN-B", 7200000, "gh_shopb", "shopB", &error)) << error.toStdString();
        ASSERT_TRUE(setCustomerId("127.0.0.1", "JQLKHL", sessionA, "880001"));
        ASSERT_TRUE(setCustomerId("127.0.0.2", "shopB", sessionB, "880002"));
        ASSERT_TRUE(host->recordWeChatMessage("gh_shopa", "oFollowerA", "ID"));
    }
    bool setCustomerId(const char *source, const QString &dataSet, const QString &session, const QString &id) const
    {
        const Reply r = callFrom(source, host->ports().data, kDataClass, "DATASRV_SET_SIMPLEVALUE",
                                 {1, dataSet, "update pisysparameter set fparameter='" + id + "' where fname='CUSTOMERID'"},
                                 session);
        return r.status == 200 && r.result().toBool();
    }
    Reply token(const char *source, const QString &session, const QString &customerId) const
    {
        return callFrom(source, host->ports().wechat, kWxClass, "WX_GET_SERVER_ACCESS_TOKEN_20160708",
                        {customerId, "2026-12-13"}, session);
    }
    Reply follower(const char *source, const QString &session, const QString &serviceId) const
    {
        return callFrom(source, host->ports().wechat, kWxClass, "WX_GET_LASTEST_OPENID", {serviceId}, session);
    }
    // Shop B's own token, from its address, within 5 s.
    void expectShopBsTokenServed() const
    {
        QElapsedTimer t;
        t.start();
        const Reply r = token("127.0.0.2", sessionB, "880002");
        EXPECT_LT(t.elapsed(), 5000);
        ASSERT_EQ(r.status, 200) << r.error().toStdString();
        EXPECT_EQ(r.outs().at(0).toString(), "TOKEN-B");
    }
};

// The WeChat API's token method as a stranger's stand-in could answer it: dripping one byte every
// 200 ms, or an answer of 300 KB.
class BadApi {
public:
    enum class Mode { Drip, Huge };
    explicit BadApi(Mode mode)
    {
        m_server.Get("/cgi-bin/token", [this, mode](const httplib::Request &, httplib::Response &res) {
            ++m_calls;
            if (mode == Mode::Huge) {
                res.set_content(std::string(300 * 1024, ' ') + "{}", "application/json");
                return;
            }
            res.set_chunked_content_provider("application/json", [this](size_t offset, httplib::DataSink &sink) {
                (void)offset;   // drips until the server stops: only a deadline for the whole answer ends it
                if (m_stop)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return sink.write(" ", 1);
            });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BadApi()
    {
        m_stop = true;
        m_server.stop();
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    int calls() const { return m_calls; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_calls{0};
    std::atomic<bool> m_stop{false};
};

// What a refusal may say: nothing of the account it was about.
void expectNothingAbout(const Reply &r, const char *name)
{
    EXPECT_EQ(r.status, 403) << name;
    const QByteArray body = QJsonDocument(r.body).toJson();
    for (const char *secret : {"TOKEN-A", "gh_shopa", "oFollowerA", "JQLKHL"})
        EXPECT_FALSE(body.contains(secret)) << name << ": " << body.toStdString();
}


TEST_F(WeChatAccess, TokenAndFollowerGoToTheShopsOwnSessionOnly)
{
    // Shop A asks for its own.
    Reply r = token("127.0.0.1", sessionA, "880001");
    ASSERT_EQ(r.status, 200) << r.error().toStdString();
    EXPECT_EQ(r.outs().at(0).toString(), "TOKEN-A");
    EXPECT_EQ(r.outs().at(1).toInteger(), 7200000);
    EXPECT_EQ(r.outs().at(2).toString(), "gh_shopa");
    r = follower("127.0.0.1", sessionA, "gh_shopa");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.outs().at(0).toString(), "oFollowerA");

    struct Case {
        const char *name;
        QString session;
        const char *method;   // "token" or "follower"
        QString param;
    };
    const Case refused[] = {
        {"token without a session", QString(), "token", "880001"},
        {"token with a forged session", "eyJ4IjoxfQ.AAAA", "token", "880001"},
        {"another shop's customer id", sessionB, "token", "880001"},
        {"a customer id of no shop", sessionA, "token", "123456"},
        {"follower without a session", QString(), "follower", "gh_shopa"},
        {"another shop's follower", sessionB, "follower", "gh_shopa"},
        {"a service account of no shop", sessionA, "follower", "gh_nobody"},
    };
    for (const Case &c : refused) {
        const bool isToken = QLatin1String(c.method) == QLatin1String("token");
        const Reply a = isToken ? token("127.0.0.3", c.session, c.param) : follower("127.0.0.3", c.session, c.param);
        expectNothingAbout(a, c.name);
        expectShopBsTokenServed();
    }

    // A shop that writes another shop's customer id into its own data set gets nothing either: the
    // account serves the shop it was set up for.
    ASSERT_TRUE(setCustomerId("127.0.0.2", "shopB", sessionB, "880001"));
    expectNothingAbout(token("127.0.0.2", sessionB, "880001"), "customer id copied");
    expectNothingAbout(follower("127.0.0.2", sessionB, "gh_shopa"), "customer id copied, follower");
    // Its own account now is not its customer id's: refused too, until it is set back.
    EXPECT_EQ(token("127.0.0.2", sessionB, "880002").status, 403);
    ASSERT_TRUE(setCustomerId("127.0.0.2", "shopB", sessionB, "880002"));
    expectShopBsTokenServed();

    // A shop whose own customer id has no account here is told so (false), as before.
    ASSERT_TRUE(setCustomerId("127.0.0.1", "JQLKHL", sessionA, "880009"));
    r = token("127.0.0.1", sessionA, "880009");
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(r.result().toBool());
}

TEST_F(WeChatAccess, RefusedAsksSlowTheirAddressLikeFailedLogins)
{
    // A stranger's shop tries 300 customer ids from one address (10 refusals cost nothing here).
    int slowed = 0;
    QElapsedTimer t;
    t.start();
    for (int id = 880100; id < 880400; ++id) {
        const Reply r = token("127.0.0.6", sessionA, QString::number(id));
        ASSERT_EQ(r.status, 403);
        if (r.error().contains("请") && r.error().contains("秒后再试"))
            ++slowed;
        if (id % 50 == 0)
            expectShopBsTokenServed();
    }
    EXPECT_GE(slowed, 280);
    // Slowed means refused at once, whatever it asks, until the delay is over: its own token too.
    EXPECT_TRUE(token("127.0.0.6", sessionA, "880001").error().contains("秒后再试"));
    EXPECT_EQ(token("127.0.0.1", sessionA, "880001").outs().at(0).toString(), "TOKEN-A");
    expectShopBsTokenServed();
    EXPECT_LT(t.elapsed(), 10000);
}

// A shop without an account set up asks for its own customer id's token at every start: those
// answers ("no account", false) are not refusals, however many; its address is still slowed by
// asks for another shop's account.
TEST_F(WeChatAccess, OwnCustomerIdWithoutAnAccountIsNoRefusedCall)
{
    ASSERT_TRUE(setCustomerId("127.0.0.7", "JQLKHL", sessionA, "880009"));
    for (int i = 0; i < 40; ++i) {
        const Reply r = token("127.0.0.7", sessionA, "880009");
        ASSERT_EQ(r.status, 200) << i << ": " << r.error().toStdString();
        ASSERT_FALSE(r.result().toBool());
    }
    expectShopBsTokenServed();
    int slowed = 0;
    for (int i = 0; i < 20; ++i)
        if (token("127.0.0.7", sessionA, "880002").error().contains("秒后再试"))
            ++slowed;
    EXPECT_GE(slowed, 5);
    ASSERT_TRUE(setCustomerId("127.0.0.1", "JQLKHL", sessionA, "880001"));
}

// The API fetch has one deadline for the whole answer and takes at most 64 KB of it; shop B's
// token comes meanwhile.
TEST_F(WeChatAccess, ApiAnswerIsBoundedInTimeAndSize)
{
    for (const BadApi::Mode mode : {BadApi::Mode::Drip, BadApi::Mode::Huge}) {
        BadApi api(mode);
        host->impl().options.wechatApi = api.url();
        host->impl().wxApiTimeoutMs = 300;
        tavrin::cloud::WeChatServiceAccount a{"880001", "wx0123456789abcdef", "0123456789abcdef0123456789ABCDEF",
                                              "gh_shopa", "cbToken42", "JQLKHL"};
        QString error;
        ASSERT_TRUE(host->setWeChatServiceAccount(a, nullptr, &error)) << error.toStdString();
        auto ask = std::async(std::launch::async, [&] { return token("127.0.0.1", sessionA, "880001"); });
        while (api.calls() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        expectShopBsTokenServed();
        // The drip never ends by itself: the answer comes only because the fetch's deadline covers
        // the whole answer.
        const Reply r = ask.get();
        ASSERT_EQ(r.status, 200);
        EXPECT_FALSE(r.result().toBool());
    }
    host->impl().options.wechatApi = QString::fromLatin1(tavrin::cloud::kDefaultWeChatApi);
    host->impl().wxApiTimeoutMs = 10000;
}

// A follower's signed message is taken once: the same request again within its five minutes
// changes nothing.
TEST_F(WeChatAccess, SignedCallbackIsTakenOnce)
{
    tavrin::cloud::WeChatServiceAccount a{"880001", "wx0123456789abcdef", "0123456789abcdef0123456789ABCDEF",
                                          "gh_shopa", "cbToken42", "JQLKHL"};
    QString error;
    ASSERT_TRUE(host->setWeChatServiceAccount(a, nullptr, &error)) << error.toStdString();
    std::atomic<qint64> clock{QDateTime::currentMSecsSinceEpoch()};
    host->setWeChatClock([&] { return clock.load(); });
    const QString ts = QString::number(clock / 1000);
    QStringList parts{"cbToken42", ts, "n0nce"};
    parts.sort();
    const QString signature =
        QString::fromLatin1(QCryptographicHash::hash(parts.join(QString()).toUtf8(), QCryptographicHash::Sha1).toHex());
    const QByteArray message = "<xml><ToUserName>gh_shopa</ToUserName><FromUserName>oVisitor</FromUserName>"
                               "<MsgType>text</MsgType><Content>ID</Content></xml>";
    auto post = [&] {
        httplib::Client cli("127.0.0.1", host->ports().wechat);
        const std::string path = ("/wechat/gh_shopa?signature=" + signature + "&timestamp=" + ts + "&nonce=n0nce").toStdString();
        const auto res = cli.Post(path, message.toStdString(), "text/xml");
        return res ? res->status : 0;
    };
    EXPECT_EQ(post(), 200);
    EXPECT_EQ(follower("127.0.0.1", sessionA, "gh_shopa").outs().at(0).toString(), "oVisitor");
    // The follower's two minutes pass; the same message again would name him for two more.
    clock += 121 * 1000;
    EXPECT_EQ(post(), 403);
    EXPECT_EQ(follower("127.0.0.1", sessionA, "gh_shopa").outs().at(0).toString(), "");
    expectShopBsTokenServed();
    host->setWeChatClock(nullptr);
}

} // namespace wechataccesstest

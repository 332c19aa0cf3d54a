// Many shops on one cloud, and strangers among them: sign-ups are bounded per address and in all;
// a shop with no call running is served however many signed-up shops keep the workers busy;
// guesses from many addresses slow the answers of an account but never lock its owner out; idle
// pooled connections close and leave their descriptors to work sessions; a connection that carried
// a session outlasts an idle minute. Shop B works from 127.0.0.2 throughout.
#include "TwoShops.h"

#include "PeerAddress.h"
#include "Throttle.h"
#include "server/RpcTransport.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <poll.h>

using namespace cloudtest;
using tavrin::cloud::CloudLimits;

namespace {

Reply cloudLoginFrom(const char *source, int port, const QString &shop, const QString &pwd)
{
    return callFrom(source, port, kCtrlClass, "SERVER_GET_LOGIN", {shop, hexOf(pwd), "1.1", "pc", "1", "", ""});
}

std::string address(int n) { return "127.0.0." + std::to_string(n); }

} // namespace

TEST_F(TwoShops, SignUpsAreBoundedPerAddressAndInAllAndTheRefusalSaysWhy)
{
    CloudLimits l;
    l.signupsPerAddressHour = 2;
    l.signupsPerHour = 3;
    start(l);
    QString hint;
    EXPECT_FALSE(signUpFrom(*host, "127.0.0.3", "甲一商行").isEmpty());
    EXPECT_FALSE(signUpFrom(*host, "127.0.0.3", "甲二商行").isEmpty());
    EXPECT_TRUE(signUpFrom(*host, "127.0.0.3", "甲三商行", &hint).isEmpty());
    EXPECT_EQ(hint, "注册过于频繁：同一网络地址每小时最多注册2个商铺，请稍后再试！");
    EXPECT_FALSE(signUpFrom(*host, "127.0.0.4", "乙一商行").isEmpty());
    EXPECT_TRUE(signUpFrom(*host, "127.0.0.5", "丙一商行", &hint).isEmpty());
    EXPECT_EQ(hint, "新商铺注册繁忙：每小时最多注册3个商铺，请60分钟后再试！");
    // A refused sign-up leaves no account behind; the shops that exist work on.
    EXPECT_FALSE(host->accountExists("甲三商行"));
    EXPECT_FALSE(host->accountExists("丙一商行"));
    EXPECT_TRUE(cloudLoginFrom("127.0.0.3", host->ports().control, "甲一商行", "pass01").outs().at(21).toBool());
    EXPECT_EQ(readB().status, 200);
}

// The hour's count is kept per address range (IPv4 /24) too: one range cannot spend the hour for
// all, and a range that made no sign-up within it still signs up when the others have spent it.
TEST_F(TwoShops, SignUpsAreCountedPerAddressRangeAndARangeWithNoneStillSignsUp)
{
    CloudLimits l;
    l.signupsPerAddressHour = 2;
    l.signupsPerRangeHour = 3;
    l.signupsPerHour = 4;
    start(l);
    const QString address = "注册过于频繁：同一网络地址每小时最多注册2个商铺，请稍后再试！";
    const QString range = "注册过于频繁：同一网段每小时最多注册3个商铺，请稍后再试！";
    // The refusal names the bound that applied: the hour's count, half way to its bound, the bound.
    const QString busy = "新商铺注册繁忙：每小时最多注册4个商铺，请60分钟后再试！";
    const QString busyWide = "新商铺注册繁忙：每小时最多注册6个商铺，请60分钟后再试！";
    const QString busyAll = "新商铺注册繁忙：每小时最多注册8个商铺，请60分钟后再试！";
    const struct {
        const char *source;
        QString refusal;   // empty: signed up
    } steps[] = {
        {"127.0.0.3", ""}, {"127.0.0.3", ""}, {"127.0.0.3", address},
        {"127.0.0.4", ""}, {"127.0.0.5", range},    // the /24 made three
        {"127.0.1.3", ""},                          // four in all
        {"127.0.1.4", busy},                        // its range made one: the hour's count holds it
        {"127.0.2.3", ""}, {"127.0.3.3", ""},       // ranges that made none (their /16 made some)
        {"127.0.2.4", busy},
        {"127.0.4.3", busyWide},                    // half way to the bound: only /16s that made none
        {"127.1.0.3", ""}, {"127.2.0.3", ""},       // /16s that made none, up to twice the hour's count
        {"127.3.0.3", busyAll},                     // the bound: a flood of fresh ranges ends here
    };
    int n = 0;
    for (const auto &s : steps) {
        QString hint;
        const QString shop = QStringLiteral("网段商行%1").arg(++n);
        const QString dataSet = signUpFrom(*host, s.source, shop, &hint);
        EXPECT_EQ(dataSet.isEmpty(), !s.refusal.isEmpty()) << s.source << " " << n;
        EXPECT_EQ(hint, s.refusal) << s.source << " " << n;
        EXPECT_EQ(host->accountExists(shop), s.refusal.isEmpty()) << n;
    }
    // A new shop that has logged in weighs half: room for one more, from a /16 that made none.
    ASSERT_TRUE(cloudLoginFrom("127.0.0.3", host->ports().control, "网段商行1", "pass01").outs().at(21).toBool());
    EXPECT_FALSE(signUpFrom(*host, "127.4.0.3", "网段商行后来").isEmpty());
    EXPECT_EQ(readB().status, 200);
}

// The wide range (IPv4 /16) has a bound of its own; and a sign-up whose data set was never created
// leaves nothing once its ticket has expired: the account goes, and the name may sign up again.
TEST_F(TwoShops, SignUpsAreBoundedPerWideRangeAndAnUnfinishedOneLeavesNothing)
{
    CloudLimits l;
    l.signupsPerRangeHour = 100;
    l.signupsPerWideRangeHour = 2;
    start(l);
    QString hint;
    EXPECT_FALSE(signUpFrom(*host, "127.9.1.3", "宽段一").isEmpty());
    EXPECT_FALSE(signUpFrom(*host, "127.9.2.3", "宽段二").isEmpty());
    EXPECT_TRUE(signUpFrom(*host, "127.9.3.3", "宽段三", &hint).isEmpty());
    EXPECT_EQ(hint, "注册过于频繁：同一地址段每小时最多注册2个商铺，请稍后再试！");

    // Signed up, its data set not created.
    const Reply r = callFrom("127.0.0.7", host->ports().control, kCtrlClass, "SERVER_SET_REGISTER",
                             {"", "半途商行", "老板", "127.0.0.1", "", "", "", "s@x.cn", hexOf("pass01"), "1.1", "pc", "1"});
    ASSERT_TRUE(r.outs().at(5).toBool());
    const QString dataSet = r.outs().at(0).toString();
    EXPECT_TRUE(host->accountExists("半途商行"));
    // Within its time it may finish: signing up again answers so (with a fresh ticket).
    const Reply again = callFrom("127.0.0.7", host->ports().control, kCtrlClass, "SERVER_SET_REGISTER",
                                 {"", "半途商行", "老板", "127.0.0.1", "", "", "", "s@x.cn", hexOf("pass01"), "1.1", "pc", "1"});
    EXPECT_TRUE(again.outs().at(5).toBool());
    EXPECT_EQ(again.outs().at(0).toString(), dataSet);
    // Its time has passed (made so here, as if two hours went by): the next cloud login forgets it,
    // a finished shop of the same hour stays.
    host->impl().controlDb()->exec("update signup_hour set FTIME=FTIME-7200");
    cloudLoginFrom("127.0.0.7", host->ports().control, "宽段一", "pass01");
    EXPECT_FALSE(host->accountExists("半途商行"));
    EXPECT_TRUE(host->accountExists("宽段一"));
    EXPECT_FALSE(store().exists(dataSet));
    EXPECT_FALSE(signUpFrom(*host, "127.0.0.7", "半途商行").isEmpty());
}

// Idle work sessions hold SQL memory (their connections' schemas, caches and work tables). When it
// runs short, the idle sessions of the shop holding most end, each told why at its next call; the
// other shop's session, reads, writes and work tables, and a sign-up, go on.
TEST_F(TwoShops, IdleWorkSessionsOfTheShopHoldingMostGiveWayWhenSqlMemoryIsShort)
{
    CloudLimits l;
    l.sqlMemoryMb = 24;   // for the whole process, while this host runs
    l.sessionsPerUser = l.sessionsPerShop = 500;
    start(l);
    auto touchWorkTable = [&](const char *source, const QString &dataSet, const QString &session) {
        return Caller(source, port()).call("DATASRV_SET_COMPLEXDATA",
                                           {1, dataSet, "insert into R_CHART_TEMP(FXVALUE) select FName from cq_Module"},
                                           session);
    };
    ASSERT_TRUE(touchWorkTable("127.0.0.2", "shopB", sessionB).result().toBool());
    const QString oldest = sessionOf(loginFrom("127.0.0.1", port(), "JQLKHL", "老板", "807293"));
    ASSERT_TRUE(touchWorkTable("127.0.0.1", "JQLKHL", oldest).result().toBool());
    // Shop A's sessions, each left idle, until some have ended for memory (bounded).
    int made = 1;
    for (; made < 400 && store().sessionCount() == made + 1; ++made) {
        const QString s = sessionOf(loginFrom("127.0.0.1", port(), "JQLKHL", "老板", "807293"));
        const Reply r = touchWorkTable("127.0.0.1", "JQLKHL", s);
        ASSERT_TRUE(r.result().toBool()) << r.error().toStdString() << " after " << made;
    }
    ASSERT_LT(store().sessionCount(), made + 1) << "no session ended in " << made;
    const Reply ended = Caller("127.0.0.1", port()).call("DATASRV_GET_RECORDCOUNT", {1, "JQLKHL", "select * from R_CHART_TEMP"}, oldest);
    EXPECT_EQ(ended.status, 403);
    EXPECT_EQ(ended.body.value("reason").toString(), "session-ended");
    EXPECT_TRUE(ended.error().contains("服务器内存紧张")) << ended.error().toStdString();
    // Shop B: its session with its work rows, a read, a write; and a new shop signs up whole.
    const Reply rows = Caller("127.0.0.2", port()).call("DATASRV_GET_RECORDCOUNT", {1, "shopB", "select * from R_CHART_TEMP"}, sessionB);
    EXPECT_EQ(rows.status, 200) << rows.error().toStdString();
    EXPECT_GT(rows.result().toInt(), 0);
    EXPECT_EQ(readB().status, 200);
    const Reply write = Caller("127.0.0.2", port()).call("DATASRV_SET_COMPLEXDATA",
                                                         {1, "shopB", "insert into piOperation(FUserName,FMEMO) values('b','x')"}, sessionB);
    EXPECT_TRUE(write.result().toBool()) << write.error().toStdString();
    const QString c = signUpFrom(*host, "127.0.0.3", "新来商行");
    ASSERT_FALSE(c.isEmpty());
    EXPECT_TRUE(loginFrom("127.0.0.3", port(), c, "老板", "pass01").result().toBool());
}

// Every per-address limit keys an IPv6 peer by its /64: one host given a /64 counts once.
TEST(TenancyPeerKey, AnIpv6PeerIsKeyedByItsSlash64)
{
    auto key = [](const char *text) {
        sockaddr_storage ss {};
        if (std::strchr(text, ':')) {
            auto &a = reinterpret_cast<sockaddr_in6 &>(ss);
            a.sin6_family = AF_INET6;
            inet_pton(AF_INET6, text, &a.sin6_addr);
        } else {
            auto &a = reinterpret_cast<sockaddr_in &>(ss);
            a.sin_family = AF_INET;
            inet_pton(AF_INET, text, &a.sin_addr);
        }
        return tavrin::cloud::peerAddressKey(ss);
    };
    EXPECT_EQ(key("192.0.2.7"), "192.0.2.7");
    EXPECT_EQ(key("::ffff:192.0.2.7"), "192.0.2.7");
    EXPECT_EQ(key("2001:db8:1:2::1"), "2001:db8:1:2::/64");
    EXPECT_EQ(key("2001:db8:1:2:abcd:ef01:2345:6789"), "2001:db8:1:2::/64");
    EXPECT_NE(key("2001:db8:1:3::1"), key("2001:db8:1:2::1"));
    EXPECT_EQ(key("::1"), "::/64");
}

TEST_F(TwoShops, AShopWithNothingRunningIsServedWhileSignedUpShopsKeepEveryWorkerBusy)
{
    CloudLimits l;
    l.workers = 4;            // a share of two per shop: two shops hold them all
    l.idleShopWorkers = 2;
    l.sqlSeconds = 60;        // B must not owe its answers to the time limit
    start(l);
    // Three shops signed up from three addresses run four endless selects each.
    const char *const sources[] = {"127.0.0.3", "127.0.0.4", "127.0.0.5"};
    std::vector<std::pair<QString, QString>> shops;   // data set, session
    for (const char *source : sources) {
        const QString dataSet = signUpFrom(*host, source, QStringLiteral("攻击商行%1").arg(source));
        ASSERT_FALSE(dataSet.isEmpty());
        shops.emplace_back(dataSet, sessionOf(loginFrom(source, port(), dataSet, "老板", "pass01")));
    }
    std::vector<std::unique_ptr<Caller>> attack;
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < 4; ++i) {
            attack.push_back(std::make_unique<Caller>(sources[s], port()));
            ASSERT_TRUE(attack.back()->send("DATASRV_GET_DATASET_SIMPLE", {1, shops[s].first, kEndless}, shops[s].second));
        }
    // B, with nothing running, is served every time, each within 5 s.
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer t;
        t.start();
        const Reply r = readB();
        EXPECT_EQ(r.status, 200) << r.error().toStdString();
        EXPECT_LT(t.elapsed(), 5000);
    }
    for (auto &a : attack)
        a->shutDown();   // the clients go: their statements stop
}

TEST(TenancyThrottle, GuessesDelayTheirAddressAndSlowTheAccountButNeverLockIt)
{
    tavrin::cloud::LoginGuard g({{2, 4, 60, 600}, 4000});
    const qint64 t0 = 1000000;
    // Guesses from one address: free tries, delays, then that address alone is locked out.
    for (int i = 0; i < 4; ++i)
        g.failed("acct", "10.0.0.9", t0);
    bool locked = false;
    EXPECT_EQ(g.wait("acct", "10.0.0.9", t0, &locked), 600);
    EXPECT_TRUE(locked);
    EXPECT_EQ(g.wait("acct", "10.0.0.1", t0, &locked), 0);
    EXPECT_FALSE(locked);
    // Failures of the account from all addresses hold back the answers to new addresses: from a
    // quarter of a second past the free tries, doubling with each failure, up to the most.
    g.succeeded("acct", "10.0.0.1", t0);   // the owner's own computer
    const struct {
        int failures;      // of the account in all
        qint64 delayMs;
    } steps[] = {{4, 500}, {5, 1000}, {6, 2000}, {7, 4000}, {30, 4000}};
    int failures = 4;
    for (const auto &s : steps) {
        for (; failures < s.failures; ++failures)
            g.failed("acct", QStringLiteral("10.0.1.%1").arg(failures), t0);
        EXPECT_EQ(g.delayMs("acct", t0), s.delayMs) << s.failures;
    }
    EXPECT_EQ(g.begin("acct", "10.0.0.1", t0), 0);      // answered at once
    EXPECT_EQ(g.begin("acct", "10.0.0.50", t0), 4000);  // a new computer: after the delay, never locked
    EXPECT_EQ(g.wait("acct", "10.0.0.50", t0, &locked), 4);   // its next try waits for its answer
    EXPECT_FALSE(locked);
    EXPECT_EQ(g.wait("acct", "10.0.0.50", t0 + 4000, &locked), 0);
    EXPECT_EQ(g.delayMs("other", t0), 0);
    // The delay drains with the failures (four per ten minutes here).
    EXPECT_EQ(g.delayMs("acct", t0 + 30 * 150 * 1000), 0);
}

TEST_F(TwoShops, GuessesFromManyAddressesSlowTheAnswersButNeverLockTheOwnerOut)
{
    CloudLimits l;
    l.accountFreeTries = 3;
    l.accountLockoutTries = 4;
    l.accountDelayMs = 150;
    l.workers = 2;            // held answers hold no worker
    l.idleShopWorkers = 0;
    start(l);
    ASSERT_TRUE(host->createAccount("乙店", hexOf("333333"), "shopB", "b@x.cn"));
    const int ctrl = host->ports().control;
    // Two wrong passwords from each of eleven addresses, for the data-set user and the cloud
    // account, all at once; B reads while their answers are held.
    std::vector<std::future<void>> guesses;
    for (int a = 10; a < 21; ++a)
        guesses.push_back(std::async(std::launch::async, [&, a] {
            const std::string source = address(a);
            for (int i = 0; i < 2; ++i) {
                loginFrom(source.c_str(), port(), "shopB", "老板", "wrong");
                cloudLoginFrom(source.c_str(), ctrl, "乙店", "wrong");
            }
        }));
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(readB().status, 200);
        EXPECT_LT(t.elapsed(), 5000);
    }
    for (auto &g : guesses)
        g.get();
    // The owner from a computer that never logged in gets in after the delay, not locked out.
    QElapsedTimer t;
    t.start();
    const Reply owner = loginFrom("127.0.0.30", port(), "shopB", "老板", "222222");
    EXPECT_TRUE(owner.result().toBool()) << owner.outs().at(5).toString().toStdString();
    const qint64 ownerMs = t.elapsed();
    EXPECT_TRUE(cloudLoginFrom("127.0.0.30", ctrl, "乙店", "333333").outs().at(21).toBool());
    // A stranger's guess from a new address hears its answer no sooner than the delay.
    t.restart();
    EXPECT_FALSE(loginFrom("127.0.0.31", port(), "shopB", "老板", "wrong").result().toBool());
    EXPECT_GE(t.elapsed(), 150);
    EXPECT_GE(ownerMs, 150);
    EXPECT_LT(ownerMs, 5000);
    // The owner's usual computer gets in too; B works on.
    EXPECT_TRUE(loginFrom("127.0.0.2", port(), "shopB", "老板", "222222").result().toBool());
    EXPECT_EQ(readB().status, 200);
}

TEST_F(TwoShops, IdlePooledConnectionsCloseAndYieldTheirDescriptorsToWorkSessions)
{
    start(CloudLimits());
    const Reply a = Caller("127.0.0.1", port()).call("DATASRV_GET_ONLYVALUE", {1, "JQLKHL", "select 1"}, sessionA);
    ASSERT_EQ(a.status, 200);
    ASSERT_EQ(readB().status, 200);
    // Idle past idle-seconds, pooled connections close.
    EXPECT_GT(store().pooledCount(), 0);
    store().sweepPool(tavrin::cloud::monotonicMs() + 5001);
    EXPECT_EQ(store().pooledCount(), 0);
    // Room for four connections: idle pooled ones give way to work sessions, none of which ends
    // for lack of room.
    auto limits = store().limits();
    limits.connectionSlots = 4;
    store().setLimits(limits);
    ASSERT_EQ(readB().status, 200);
    ASSERT_EQ(Caller("127.0.0.1", port()).call("DATASRV_GET_ONLYVALUE", {1, "JQLKHL", "select 1"}, sessionA).status, 200);
    ASSERT_GE(store().pooledCount(), 2);
    for (int i = 0; i < 4; ++i) {
        const QString s = sessionOf(loginFrom("127.0.0.1", port(), "JQLKHL", "老板", "807293"));
        const Reply r = Caller("127.0.0.1", port()).call("DATASRV_SET_COMPLEXDATA", {1, "JQLKHL", "insert into R_CHART_TEMP(FXVALUE) values('x')"}, s);
        EXPECT_TRUE(r.result().toBool()) << r.outs().at(0).toString().toStdString();
        EXPECT_LE(store().pooledCount() + store().sessionCount(), 4);
    }
    EXPECT_EQ(store().sessionCount(), 4);
    EXPECT_EQ(readB().status, 200);
}

namespace {
std::atomic<long long> g_clientSkewMs{0};
std::chrono::steady_clock::time_point skewedNow()
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(g_clientSkewMs.load());
}

// The demo shop's owner logged in on this thread's kept connection, as the program does: a read
// of "select 1" with his session.
std::function<QString()> demoShopReader(int port)
{
    const tavrin::RpcReply login = tavrin::rpcCallAt("127.0.0.1", port, 5000, 60000, kDataClass, "DATASRV_GET_LOGIN",
                                                     {1, "JQLKHL", "老板", hexOf("807293"), "pc", "ip", false});
    const tavrin::RpcHeaders session{{"X-Session", login.body.value("session").toString().toUtf8()}};
    return [port, session] {
        return tavrin::rpcCallAt("127.0.0.1", port, 5000, 60000, kDataClass, "DATASRV_GET_ONLYVALUE",
                                 {1, "JQLKHL", "select 1"}, session).outs.at(0).toString();
    };
}

} // namespace

TEST(KeptConnections, AConnectionThatCarriedASessionOutlastsAnIdleMinute)
{
    QTemporaryDir dir;
    CloudLimits l;
    l.pendingConnections = 4;
    auto host = startHost(dir.path(), l);
    ASSERT_TRUE(host);
    const int port = host->ports().data;
    tavrin::cloud::RpcServer &front = *host->impl().data;
    tavrin::dropKeptConnections();
    g_clientSkewMs = 0;
    tavrin::setKeptConnectionClock(&skewedNow);
    // The client logs in and reads on this thread's kept connection, as the program does.
    const auto read = demoShopReader(port);
    ASSERT_EQ(read(), "1");
    const long long opened = front.connectionsAccepted();
    const int plain = connectFrom("127.0.0.1", port);   // a connection that never sends a call
    ASSERT_TRUE(tavrin::test::waitFor([&] { return front.connectionsAccepted() == opened + 1; }));
    // A minute passes at both ends without anyone waiting for it: the plain connection is closed
    // (and with it the sweep is seen), the one that carried the session is kept.
    g_clientSkewMs = 61000;
    front.advanceClock(61000);
    EXPECT_TRUE(closedByServer(plain, 5000));
    ::close(plain);
    // Idle past idle-seconds it counts among the silent connections, where a flood closes its
    // own first.
    std::vector<int> flood;
    for (int i = 0; i < 4; ++i)
        flood.push_back(connectFrom("127.0.0.9", port));
    EXPECT_TRUE(closedByServer(flood.front(), 5000));
    EXPECT_EQ(read(), "1");
    EXPECT_EQ(front.connectionsAccepted(), opened + 5);   // the plain and flooding ones, no other
    for (const int fd : flood)
        ::close(fd);
    // The control server keeps a connection without a session idle-seconds only: past them the
    // client makes a new one rather than send on one the server may be closing.
    tavrin::cloud::RpcServer &control = *host->impl().control;
    auto echo = [&] {
        return tavrin::rpcCallAt("127.0.0.1", host->ports().control, 5000, 60000, kCtrlClass, "EchoString", {"x"}).result;
    };
    echo();
    const long long controlOpened = control.connectionsAccepted();
    echo();
    EXPECT_EQ(control.connectionsAccepted(), controlOpened);
    g_clientSkewMs += 6000;
    echo();
    EXPECT_EQ(control.connectionsAccepted(), controlOpened + 1);
    tavrin::setKeptConnectionClock(nullptr);
    tavrin::dropKeptConnections();
}

TEST(KeptConnections, AConnectionWithASessionServesEveryCallAndOneWithoutAHundred)
{
    QTemporaryDir dir;
    auto host = startHost(dir.path(), CloudLimits{});
    ASSERT_TRUE(host);
    const int port = host->ports().data;
    tavrin::cloud::RpcServer &front = *host->impl().data;
    tavrin::dropKeptConnections();
    const auto read = demoShopReader(port);
    ASSERT_EQ(read(), "1");
    const long long opened = front.connectionsAccepted();
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(read(), "1") << "call " << i;
    EXPECT_EQ(front.connectionsAccepted(), opened);
    // Calls without a session (echoes) get a new connection after a hundred.
    tavrin::dropKeptConnections();
    const long long before = front.connectionsAccepted();
    for (int i = 0; i < 150; ++i)
        ASSERT_EQ(tavrin::rpcCallAt("127.0.0.1", port, 5000, 60000, kDataClass, "EchoString", {"x"}).result.toString(), "x");
    EXPECT_EQ(front.connectionsAccepted(), before + 2);
    tavrin::dropKeptConnections();
}

// Many busy shops on one server: a shop with nothing running is served however many shops keep
// calls running (endless selects, endless writes, several clients each), a shop's clients that
// read nothing of their replies keep only that shop waiting, and one shop's large requests leave
// the others' small calls quick. Shop B works from 127.0.0.2, and a shop C signed up during the
// attack from 127.0.0.9.
#include "tenancy/TwoShops.h"

#include "support/Wait.h"

#include <QElapsedTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <atomic>
#include <thread>

using namespace cloudtest;
using tavrin::cloud::CloudLimits;

namespace {

const char *const kEndlessWrite = "insert into piOperation(FUserName,FMEMO) select 'x', count(*) from "
                                  "(with recursive n(i) as (select 1 union all select i+1 from n) select i from n)";

// A select of the given number of rows of about 130 bytes each.
QString rowsSql(int rows)
{
    return QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<") + QString::number(rows)
        + QStringLiteral(") select i, printf('%0120d', i) as t from n");
}

// A shop that logs in from its address and reads: each call answered, each within the bound.
void logsInAndReads(int port, const char *source, const QString &dataSet, const QString &pwd, int boundMs)
{
    QElapsedTimer t;
    t.start();
    const Reply in = loginFrom(source, port, dataSet, "老板", pwd);
    EXPECT_TRUE(in.result().toBool()) << dataSet.toStdString() << " " << in.status;
    EXPECT_LT(t.elapsed(), boundMs) << dataSet.toStdString() << "'s login";
    for (int i = 0; i < 2; ++i) {
        t.restart();
        const Reply r = Caller(source, port).call("DATASRV_GET_DATASET_SIMPLE",
                                                  {1, dataSet, "select FModuleID from cq_Module"}, sessionOf(in));
        EXPECT_EQ(r.status, 200) << dataSet.toStdString() << " " << r.error().toStdString();
        EXPECT_LT(t.elapsed(), boundMs) << dataSet.toStdString() << "'s read";
    }
}

// A connection that asks for a result and reads nothing of it (a small receive window).
int askAndReadNothing(const char *source, int port, const QString &dataSet, const QString &sql, const QString &session)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int window = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    inet_pton(AF_INET, source, &src.sin_addr);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&src), sizeof src) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&dst), sizeof dst) != 0
        || !sendAll(fd, callRequest(kDataClass, "DATASRV_GET_DATASET_SIMPLE", {1, dataSet, sql}, session))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the request on a connection of its own and reads what comes back, keeping none of it (so
// that the memory a large request makes churn is the server's, not the client's).
void sendAndDrop(const char *source, int port, const QByteArray &request)
{
    const int fd = connectFrom(source, port);
    if (fd < 0)
        return;
    timeval tv{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (sendAll(fd, request)) {
        char buf[65536];
        while (::recv(fd, buf, sizeof buf, 0) > 0) {
        }
    }
    ::close(fd);
}

} // namespace

// Three workers kept, and twelve shops keeping calls running: four an endless select each, four an
// endless write each, four three endless selects each (their clients' calls at once). B and C, a
// shop signed up meanwhile, log in and read at once, long before any of those calls ends.
TEST_F(TwoShops, AShopWithNothingRunningIsServedHoweverManyShopsKeepCallsRunning)
{
    CloudLimits l;
    l.workers = 2;
    l.idleShopWorkers = 1;
    l.sqlSeconds = 120;   // B and C must not owe their answers to the time limit
    l.signupsPerAddressHour = l.signupsPerRangeHour = 100;
    l.signupsPerHour = 1000;
    start(l);
    std::vector<std::unique_ptr<Caller>> busy;
    for (int s = 0; s < 12; ++s) {
        const char *source = s % 2 ? "127.0.0.3" : "127.0.0.4";
        const QString dataSet = signUpFrom(*host, source, QStringLiteral("繁忙商行%1").arg(s));
        ASSERT_FALSE(dataSet.isEmpty());
        const QString session = sessionOf(loginFrom(source, port(), dataSet, "老板", "pass01"));
        for (int c = 0; c < (s < 8 ? 1 : 3); ++c) {
            busy.push_back(std::make_unique<Caller>(source, port()));
            if (s >= 4 && s < 8)
                ASSERT_TRUE(busy.back()->send("DATASRV_SET_COMPLEXDATA", {1, dataSet, kEndlessWrite}, session));
            else
                ASSERT_TRUE(busy.back()->send("DATASRV_GET_DATASET_SIMPLE", {1, dataSet, kEndless}, session));
        }
    }
    const QString c = signUpFrom(*host, "127.0.0.9", QStringLiteral("新来商行"));
    ASSERT_FALSE(c.isEmpty());
    logsInAndReads(port(), "127.0.0.2", "shopB", "222222", 5000);
    logsInAndReads(port(), "127.0.0.9", c, "pass01", 5000);
    for (auto &b : busy)
        b->shutDown();
}

// A's clients ask for results of 6 MB and read nothing (more than the system's socket buffers take),
// twice what the reply memory holds; B's result of 6 MB is answered within 3 s, long before
// the send deadline or the time limit.
TEST_F(TwoShops, RepliesNobodyReadsKeepOnlyTheirOwnShopWaiting)
{
    CloudLimits l;
    l.replyMemoryMb = 64;     // a large result may hold 32 MB
    l.shopReplyMb = 8;        // so A's waiting replies hold 32 MB at most
    l.sendStallSeconds = 120;
    l.sqlSeconds = 60;
    start(l);
    std::vector<int> unread;
    for (int i = 0; i < 24; ++i) {
        const int fd = askAndReadNothing(i % 2 ? "127.0.0.3" : "127.0.0.4", port(), "JQLKHL", rowsSql(45000), sessionA);
        ASSERT_GE(fd, 0);
        unread.push_back(fd);
    }
    // A's replies take what the server lets them (until its further calls wait).
    auto &replies = *host->impl().replyMemory;
    ASSERT_TRUE(TAVRIN_WAIT(replies.waitingOf("shop:JQLKHL") >= (size_t(32) << 20)));
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer t;
        t.start();
        const Reply r = Caller("127.0.0.2", port()).call("DATASRV_GET_DATASET_SIMPLE", {1, "shopB", rowsSql(45000)}, sessionB);
        EXPECT_EQ(r.status, 200) << r.error().toStdString();
        EXPECT_EQ(r.result().toObject().value("rows").toArray().size(), 45000);
        EXPECT_LT(t.elapsed(), 3000);
    }
    // A's unread replies hold its bound and at most one result beyond it.
    EXPECT_LE(replies.waitingOf("shop:JQLKHL"), size_t(38) << 20);
    for (const int fd : unread)
        ::close(fd);
}

// 24 clients of A send echoes of 18 MiB from two addresses, again and again at once: more than the
// request memory takes, so that the server receives large bodies all the while (and refuses those
// it has no room for). B's small calls, each on a connection of its own, are answered within 1 s
// while A's clients send a round more, and B's echoes of 200 KB in between are all answered: A's
// bodies and decodings keep within A's share of the request memory.
TEST_F(TwoShops, LargeRequestsOfOneShopLeaveAnotherShopsSmallCallsQuick)
{
    start(CloudLimits());
    const QByteArray echo = callRequest(kDataClass, "EchoString", {QString(18 << 20, QLatin1Char('e'))}, sessionA);
    constexpr int kClients = 24;
    struct Attack {
        std::atomic<bool> on{true};
        std::atomic<int> sent{0};
        std::vector<std::thread> clients;
        ~Attack()
        {
            on = false;
            for (auto &c : clients)
                c.join();
        }
    } attack;
    for (int t = 0; t < kClients; ++t)
        attack.clients.emplace_back([&, t] {
            while (attack.on) {
                sendAndDrop(t % 2 ? "127.0.0.3" : "127.0.0.4", port(), echo);
                ++attack.sent;
            }
        });
    ASSERT_TRUE(TAVRIN_WAIT(host->impl().requestMemory->used() >= (size_t(64) << 20)));
    const QString text(200 << 10, QLatin1Char('b'));
    const int until = attack.sent + kClients;
    int calls = 0;
    for (; calls < 20 || (attack.sent < until && calls < 2000); ++calls) {
        QElapsedTimer t;
        t.start();
        const Reply r = readB();
        EXPECT_EQ(r.status, 200) << r.error().toStdString();
        EXPECT_LT(t.elapsed(), 1000) << "B's call " << calls;
        if (calls % 2 == 0) {
            const Reply e = callFrom("127.0.0.2", port(), kDataClass, "EchoString", {text}, sessionB);
            EXPECT_EQ(e.status, 200) << "B's echo " << calls << ": " << e.error().toStdString();
            EXPECT_EQ(e.result().toString().size(), text.size());
        }
    }
    EXPECT_GE(attack.sent, until) << calls << " calls of B";
    // Once A stops, and a body of A sent half and dropped, everything taken has been given back.
    attack.on = false;
    for (auto &c : attack.clients)
        c.join();
    attack.clients.clear();
    const int half = connectFrom("127.0.0.3", port());
    ASSERT_GE(half, 0);
    EXPECT_TRUE(sendAll(half, echo.left(echo.size() / 2)));
    EXPECT_TRUE(TAVRIN_WAIT(host->impl().requestMemory->usedBy("shop:JQLKHL") > 0));
    ::close(half);
    EXPECT_TRUE(TAVRIN_WAIT(host->impl().requestMemory->used() == 0)) << host->impl().requestMemory->used();
}

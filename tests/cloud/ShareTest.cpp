// Many busy shops on one server: a shop with nothing running is served however many shops keep
// calls running (endless selects, endless writes, several clients each; more shops than the
// worker ceiling), a shop's clients that read nothing of their replies keep only that shop
// waiting, and one shop's large requests keep within its share of the request memory. Shop B
// works from 127.0.0.2, and a shop C signed up during the attack from 127.0.0.9. How quickly they
// are served is bench_stress's to show (shops24-*, ceiling, slowreaders, bodies).
#include "tenancy/TwoShops.h"
#include "WorkerQueue.h"

#include "support/Wait.h"

#include <future>
#include <netinet/in.h>
#include <netinet/tcp.h>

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

// A shop that logs in from its address and reads: each call answered.
void logsInAndReads(int port, const char *source, const QString &dataSet, const QString &pwd)
{
    const Reply in = loginFrom(source, port, dataSet, "老板", pwd);
    EXPECT_TRUE(in.result().toBool()) << dataSet.toStdString() << " " << in.status;
    for (int i = 0; i < 2; ++i) {
        const Reply r = Caller(source, port).call("DATASRV_GET_DATASET_SIMPLE",
                                                  {1, dataSet, "select FModuleID from cq_Module"}, sessionOf(in));
        EXPECT_EQ(r.status, 200) << dataSet.toStdString() << " " << r.error().toStdString();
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

// Few workers; the time limit out of the way of B's and C's answers, sign-ups unbounded.
CloudLimits fewWorkers()
{
    CloudLimits l;
    l.workers = 2;
    l.idleShopWorkers = 1;
    l.sqlSeconds = 120;
    l.signupsPerAddressHour = l.signupsPerRangeHour = 100;
    l.signupsPerHour = 1000;
    return l;
}

// Busy shop s, signed up from one of two addresses and logged in: its address, data set and session.
struct BusyShop {
    const char *source;
    QString dataSet, session;
};
BusyShop busyShop(const tavrin::cloud::CloudHost &host, int port, int s)
{
    BusyShop b{s % 2 ? "127.0.0.3" : "127.0.0.4", QString(), QString()};
    b.dataSet = signUpFrom(host, b.source, QStringLiteral("繁忙商行%1").arg(s));
    if (!b.dataSet.isEmpty())
        b.session = sessionOf(loginFrom(b.source, port, b.dataSet, "老板", "pass01"));
    return b;
}

} // namespace

// Three workers kept, and twelve shops keeping calls running: four an endless select each, four an
// endless write each, four three endless selects each (their clients' calls at once). B and C, a
// shop signed up meanwhile, log in and read while every one of those calls still runs.
TEST_F(TwoShops, AShopWithNothingRunningIsServedHoweverManyShopsKeepCallsRunning)
{
    start(fewWorkers());
    std::vector<std::unique_ptr<Caller>> busy;
    for (int s = 0; s < 12; ++s) {
        const BusyShop shop = busyShop(*host, port(), s);
        ASSERT_FALSE(shop.dataSet.isEmpty());
        for (int c = 0; c < (s < 8 ? 1 : 3); ++c) {
            busy.push_back(std::make_unique<Caller>(shop.source, port()));
            if (s >= 4 && s < 8)
                ASSERT_TRUE(busy.back()->send("DATASRV_SET_COMPLEXDATA", {1, shop.dataSet, kEndlessWrite}, shop.session));
            else
                ASSERT_TRUE(busy.back()->send("DATASRV_GET_DATASET_SIMPLE", {1, shop.dataSet, kEndless}, shop.session));
        }
    }
    const QString c = signUpFrom(*host, "127.0.0.9", QStringLiteral("新来商行"));
    ASSERT_FALSE(c.isEmpty());
    logsInAndReads(port(), "127.0.0.2", "shopB", "222222");
    logsInAndReads(port(), "127.0.0.9", c, "pass01");
    for (size_t i = 0; i < busy.size(); ++i)
        EXPECT_FALSE(busy[i]->answered()) << "busy call " << i << " ended before B and C were served";
    for (auto &b : busy)
        b->shutDown();
}

// Three workers at most, and six shops keeping an endless select each: B and C, a shop signed up
// meanwhile, log in and read all the same, because the longest-running calls are stopped for
// them, their clients told why (the first shop's call, running longest, goes first).
TEST_F(TwoShops, PastTheWorkerCeilingTheLongestCallsGiveWayToShopsWithNothingRunning)
{
    CloudLimits l = fewWorkers();
    l.workerCeiling = 3;
    start(l);
    std::vector<std::unique_ptr<Caller>> busy;
    for (int s = 0; s < 6; ++s) {
        const BusyShop shop = busyShop(*host, port(), s);
        ASSERT_FALSE(shop.dataSet.isEmpty());
        busy.push_back(std::make_unique<Caller>(shop.source, port()));
        ASSERT_TRUE(busy.back()->send("DATASRV_GET_DATASET_SIMPLE", {1, shop.dataSet, kEndless}, shop.session));
    }
    const QString c = signUpFrom(*host, "127.0.0.9", QStringLiteral("新来商行"));
    ASSERT_FALSE(c.isEmpty());
    logsInAndReads(port(), "127.0.0.2", "shopB", "222222");
    logsInAndReads(port(), "127.0.0.9", c, "pass01");
    const Reply first = busy.front()->reply();
    EXPECT_NE(first.status, 200);
    EXPECT_TRUE(first.error().contains(QString::fromUtf8(tavrin::cloud::WorkerQueue::kStopReason)))
        << first.error().toStdString();
    for (auto &b : busy)
        b->shutDown();
}

// A's clients ask for results of 6 MB and read nothing (more than the system's socket buffers take),
// twice what the reply memory holds; B's results of 6 MB are answered while A's replies still wait
// for their clients (long before the send deadline).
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
        const Reply r = Caller("127.0.0.2", port()).call("DATASRV_GET_DATASET_SIMPLE", {1, "shopB", rowsSql(45000)}, sessionB);
        EXPECT_EQ(r.status, 200) << r.error().toStdString();
        EXPECT_EQ(r.result().toObject().value("rows").toArray().size(), 45000);
    }
    // B was served while A's unread replies still hold its bound (and at most one result beyond it).
    EXPECT_GE(replies.waitingOf("shop:JQLKHL"), size_t(32) << 20);
    EXPECT_LE(replies.waitingOf("shop:JQLKHL"), size_t(38) << 20);
    for (const int fd : unread)
        ::close(fd);
}

// A's large bodies keep within A's share of a small request memory (32 MB: a share of 7 MB): A
// starts echoes of 2 MB on connections of their own and sends a part of each; the fourth is
// refused as its bytes start to come, while B's echo of 200 KB is answered. Once A's connections
// close, everything taken has been given back.
TEST_F(TwoShops, LargeRequestsOfOneShopKeepWithinItsShareAndGiveItBack)
{
    CloudLimits l;
    l.memoryMb = l.sqlMemoryMb + l.replyMemoryMb + CloudLimits::kProgramMb + 32;
    start(l);
    auto &memory = *host->impl().requestMemory;
    const QByteArray echo = callRequest(kDataClass, "EchoString", {QString(2000000, QLatin1Char('e'))}, sessionA);
    const qsizetype head = echo.indexOf("\r\n\r\n") + 4;
    constexpr qsizetype kPart = 100 * 1024;
    std::vector<int> started;
    size_t charged = 0;
    int waiting = -1;
    for (int i = 0; i < 4; ++i) {
        const int fd = connectFrom("127.0.0.3", port());
        ASSERT_GE(fd, 0);
        // The head and a first part, then a second: a body is let in whole once its head is read
        // and its bytes come; one past the shop's share waits, unread, for room.
        ASSERT_TRUE(sendAll(fd, echo.left(head + kPart)));
        if (i == 3) {
            waiting = fd;
            break;
        }
        charged += size_t(head + kPart);
        ASSERT_TRUE(TAVRIN_WAIT(memory.usedBy("shop:JQLKHL") >= charged));
        ASSERT_TRUE(sendAll(fd, echo.mid(head + kPart, kPart)));
        charged += size_t(kPart);
        ASSERT_TRUE(TAVRIN_WAIT(memory.usedBy("shop:JQLKHL") >= charged));
        started.push_back(fd);
    }
    const QString text(200 << 10, QLatin1Char('b'));
    const Reply e = callFrom("127.0.0.2", port(), kDataClass, "EchoString", {text}, sessionB);
    EXPECT_EQ(e.status, 200) << e.error().toStdString();
    EXPECT_EQ(e.result().toString().size(), text.size());
    // The fourth was not refused: once the others' clients leave, it is let in and answered whole.
    auto rest = std::async(std::launch::async, [&] { return sendAll(waiting, echo.mid(head + kPart)); });
    for (const int fd : started)
        ::close(fd);
    const Reply fourth = replyOf(readToClose(waiting, 60000));
    EXPECT_TRUE(rest.get());
    EXPECT_EQ(fourth.status, 200) << fourth.error().toStdString();
    EXPECT_EQ(fourth.result().toString().size(), 2000000);
    EXPECT_TRUE(TAVRIN_WAIT(memory.used() == 0)) << memory.used();
}

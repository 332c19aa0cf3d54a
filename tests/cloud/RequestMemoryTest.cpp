// Large bodies wait for room in the request memory rather than being refused: a shop holding
// nothing is let in before the waiting bodies of shops holding some, a shop over its share waits for
// its own bodies and is refused past the bound with a Chinese reason. And every text the servers
// answer an error with, and the client makes of an error status, is Chinese.
#include "CloudFixture.h"
#include "support/RawHttp.h"

#include "CallContext.h"
#include "HttpServer.h"
#include "Rpc.h"
#include "Sqlite.h"
#include "server/ContentCoding.h"
#include "server/RpcTransport.h"
#include "support/Wait.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <future>
#include <optional>
#include <poll.h>

using namespace cloudtest;
using tavrin::cloud::HttpLimits;
using tavrin::cloud::RpcReply;
using tavrin::cloud::RpcRequest;
using tavrin::cloud::RpcServer;

namespace requestmemorytest {

// Whether a text is said in Chinese: it has Chinese characters and starts with them (a leading
// word such as "SQL" aside).
bool chinese(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i).unicode() >= 0x4e00 && text.at(i).unicode() <= 0x9fff)
            return i <= 3;
    return false;
}

// Echo keyed by its session (the shop), in a request memory of 8 MB: large bodies hold at most
// 3.5 MB in all, one shop 1.75 MB beyond the one body a shop holding nothing may always send.
struct Front {
    explicit Front(HttpLimits l) : memory(l.memory), rpc("Cls", l)
    {
        rpc.add("Echo", [](const RpcRequest &req) {
            RpcReply r;
            r.result = req.args.text(0);
            return r;
        });
        rpc.setQueueKey([](const QString &session) { return session; });
        QString error;
        EXPECT_TRUE(rpc.bind("127.0.0.1", 0, &error)) << error.toStdString();
        rpc.listen();
    }
    // An echo of `bytes` from the shop: the whole request.
    static QByteArray echo(const char *shop, int bytes)
    {
        return callRequest("Cls", "Echo", {QString(bytes, QLatin1Char('e'))}, shop);
    }
    std::shared_ptr<tavrin::cloud::MemoryBudget> memory;
    RpcServer rpc;
};

HttpLimits memoryLimits()
{
    HttpLimits l;
    l.requestMemoryBytes = 8u << 20;
    l.memory = std::make_shared<tavrin::cloud::MemoryBudget>(l.requestMemoryBytes);
    l.openBodyBytes = 64u << 10;
    // The tests hold bodies half sent for as long as they need: the pace counts only after this.
    l.bodyPaceGraceMs = 10 * 60 * 1000;
    return l;
}

QByteArray post(const char *path, const QByteArray &body) { return requestHead(path, body.size()) + body; }

// A request sent in part: its head and first `part` bytes now, the rest when asked.
struct Partial {
    Partial(int port, const QByteArray &request, int part) : whole(request), fd(connectTo(port)), sent(part)
    {
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(sendAll(fd, whole.left(part)));
    }
    // Sends the rest (it may wait for the server to read it) and reads the reply.
    Reply finish()
    {
        auto rest = std::async(std::launch::async, [this] { return sendAll(fd, whole.mid(sent)); });
        const Reply r = replyOf(readToClose(fd, 60000));
        EXPECT_TRUE(rest.get());
        return r;
    }
    QByteArray whole;
    int fd;
    int sent;
};

constexpr int kPart = 100 << 10;

// Shop A over its share: its first body (1.5 MB) is let in, in two steps, and stops short of its
// end; its second (1 MB) would take it past the share and waits, unread beyond its first 64 KB.
struct OverShare {
    explicit OverShare(Front &f) : first(f.rpc.port(), Front::echo("A", 1500 << 10), 1200 << 10)
    {
        EXPECT_TRUE(TAVRIN_WAIT(f.memory->holding("A") > size_t(1400 << 10)));
        second.emplace(f.rpc.port(), Front::echo("A", 1 << 20), kPart);
        EXPECT_TRUE(TAVRIN_WAIT(f.memory->holding("A") > size_t((1500 + 64) << 10)));
    }
    Partial first;
    std::optional<Partial> second;
};

TEST(RequestMemoryWait, AShopHoldingNothingIsReadBeforeTheWaitingBodiesOfShopsHoldingSome)
{
    Front f(memoryLimits());
    const int port = f.rpc.port();
    auto &memory = *f.memory;
    constexpr size_t kb = 1024;
    OverShare a(f);
    // C and D fill the bodies of all shops (3.5 MB) but for about 0.2 MB.
    Partial c1(port, Front::echo("C", 600 << 10), kPart);
    ASSERT_TRUE(TAVRIN_WAIT(memory.holding("C") > 500 * kb));
    Partial d1(port, Front::echo("D", 1200 << 10), 1100 << 10);
    ASSERT_TRUE(TAVRIN_WAIT(memory.holding("D") > 1100 * kb));
    // D's second body (500 KB, within its share) finds no room and waits; then B's, who holds nothing.
    Partial d2(port, Front::echo("D", 500 << 10), kPart);
    ASSERT_TRUE(TAVRIN_WAIT(memory.holding("D") > 1240 * kb));
    Partial b(port, Front::echo("B", 500 << 10), kPart);
    ASSERT_TRUE(TAVRIN_WAIT(memory.holding("B") > 0));
    EXPECT_LT(memory.holding("B"), 100 * kb);
    // C's body comes whole and is answered: the room given back fits one of them, and B is let in,
    // though D asked before; D goes on waiting.
    EXPECT_EQ(c1.finish().status, 200);
    ASSERT_TRUE(TAVRIN_WAIT(memory.holding("B") > 400 * kb));
    EXPECT_LT(memory.holding("D"), 1400 * kb);
    const Reply rb = b.finish();
    EXPECT_EQ(rb.status, 200) << rb.error().toStdString();
    EXPECT_EQ(rb.result().toString().size(), 500 << 10);
    // None was refused: once the others are answered, D's and A's second bodies are let in too.
    EXPECT_EQ(d1.finish().status, 200);
    EXPECT_EQ(d2.finish().status, 200);
    EXPECT_EQ(a.first.finish().status, 200);
    const Reply ra = a.second->finish();
    EXPECT_EQ(ra.status, 200) << ra.error().toStdString();
    EXPECT_EQ(ra.result().toString().size(), 1 << 20);
    EXPECT_TRUE(TAVRIN_WAIT(memory.used() == 0)) << memory.used();
}

TEST(RequestMemoryWait, ABodyOverItsShopsShareIsRefusedInChinesePastTheBound)
{
    HttpLimits l = memoryLimits();
    l.bodyWaitMs = 1000;
    Front f(l);
    const int port = f.rpc.port();
    auto &memory = *f.memory;
    OverShare a(f);
    // Another shop is served meanwhile; A's second body is refused once it waited past the bound.
    EXPECT_EQ(callFrom(nullptr, port, "Cls", "Echo", {QString(300 << 10, QLatin1Char('b'))}, "B").status, 200);
    const Reply refused = replyOf(readToClose(a.second->fd, 30000));
    EXPECT_EQ(refused.status, 503);
    EXPECT_TRUE(chinese(refused.error())) << refused.error().toStdString();
    EXPECT_TRUE(refused.error().contains("本帐套")) << refused.error().toStdString();
    EXPECT_EQ(a.first.finish().status, 200);
    EXPECT_TRUE(TAVRIN_WAIT(memory.used() == 0)) << memory.used();
}

// Bodies that trickle in take only what came of them, never room for what they declare: a shop
// holding nothing sends a body as large as all the room for bodies and is read at once, however
// many trickle meanwhile.
TEST(RequestMemoryPace, TricklingBodiesHoldWhatCameAndAShopHoldingNothingIsReadAtOnce)
{
    HttpLimits l = memoryLimits();
    l.bodyWaitMs = 3000;   // a body that had to wait for the tricklers' room would be refused
    Front f(l);
    auto &memory = *f.memory;
    std::vector<std::unique_ptr<Partial>> trickling;
    for (int i = 0; i < 10; ++i) {
        const QByteArray shop = "T" + QByteArray::number(i);
        trickling.push_back(std::make_unique<Partial>(f.rpc.port(), Front::echo(shop.constData(), 1 << 20), 8 << 10));
        ASSERT_TRUE(TAVRIN_WAIT(memory.holding(shop.toStdString()) > 0)) << i;
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_LT(memory.holding("T" + std::to_string(i)), size_t(64 << 10)) << i;
    const Reply b = callFrom(nullptr, f.rpc.port(), "Cls", "Echo", {QString(3 << 20, QLatin1Char('b'))}, "B");
    EXPECT_EQ(b.status, 200) << b.error().toStdString();
    EXPECT_EQ(b.result().toString().size(), 3 << 20);
    for (auto &t : trickling)
        EXPECT_EQ(t->finish().status, 200);
    EXPECT_TRUE(TAVRIN_WAIT(memory.used() == 0)) << memory.used();
}

// Large bodies are let in a step at a time as they come: sixty shops each sending a 20 MB body,
// some of it slowly or a burst that then stops, hold about what came of them, never the room they
// declare; a shop holding nothing sends 100 KB and is answered while none of theirs is whole.
TEST(RequestMemoryPace, LargeBodiesAreLetInAStepAtATimeAndAShopHoldingNothingGoesBeforeThem)
{
    HttpLimits l = memoryLimits();
    l.requestMemoryBytes = 320u << 20;   // room for one 20 MB body in all, or for seven let in whole
    l.memory = std::make_shared<tavrin::cloud::MemoryBudget>(l.requestMemoryBytes);
    Front f(l);
    auto &memory = *f.memory;
    struct Slow {
        std::string shop;
        int sent;
        int fd;
    };
    std::vector<Slow> slow;
    for (int i = 0; i < 60; ++i) {
        // What 17 KB/s brings in 18 s, or a burst of 600 KB that stops.
        Slow s{"S" + std::to_string(i), i % 2 ? 600 << 10 : 300 << 10, connectTo(f.rpc.port())};
        ASSERT_TRUE(sendAll(s.fd, requestHead("/rpc/Cls/Echo", 20 << 20, QByteArray::fromStdString(s.shop))
                                      + QByteArray(s.sent, 'e')));
        slow.push_back(s);
    }
    for (const Slow &s : slow) {
        ASSERT_TRUE(TAVRIN_WAIT(memory.usedBy(s.shop) >= size_t(s.sent))) << s.shop;
        EXPECT_LE(memory.holding(s.shop), size_t(s.sent) + (1u << 20)) << s.shop;
    }
    const Reply b = callFrom(nullptr, f.rpc.port(), "Cls", "Echo", {QString(100 << 10, QLatin1Char('b'))}, "B");
    EXPECT_EQ(b.status, 200) << b.error().toStdString();
    for (const Slow &s : slow) {
        pollfd p{s.fd, POLLIN | POLLRDHUP, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0) << s.shop;   // still coming: not answered
        ::close(s.fd);
    }
    EXPECT_TRUE(TAVRIN_WAIT(memory.used() == 0)) << memory.used();
}

// Callers without a session take together at most one shop's share of the bodies' room: ten
// addresses each sending most of an echo of 1 MB and stopping leave room for shop B's, read at once.
// A body packed with gzip counts by what it unpacks to: ten sending most of a packed echo that
// unpacks to 1 MB hold no more.
TEST(RequestMemoryPace, CallersWithoutASessionTogetherTakeOneShare)
{
    // Letters in no order: packed to about two thirds, so part of it unpacks to most of the echo.
    QString letters;
    QRandomGenerator random(5);
    while (letters.size() < (1 << 20) - 20)
        letters += QChar(u'a' + int(random.bounded(26)));
    const QByteArray echo = QJsonDocument(QJsonObject{{"params", QJsonArray{letters}}}).toJson(QJsonDocument::Compact);
    std::string packedEcho;
    ASSERT_TRUE(tavrin::packBody(std::string_view(echo.constData(), size_t(echo.size())), tavrin::ContentCoding::Gzip,
                                 tavrin::kPackFast, packedEcho));
    const QByteArray packed = QByteArray::fromStdString(packedEcho);
    for (const bool pack : {false, true}) {
        SCOPED_TRACE(pack ? "packed" : "plain");
        HttpLimits l = memoryLimits();
        l.openBodyBytes = 1u << 20;
        l.bodyWaitMs = 3000;   // a body that had to wait for theirs would be refused
        Front f(l);
        std::vector<int> peers;
        for (int i = 0; i < 10; ++i) {
            const std::string source = "127.0.3." + std::to_string(i + 1);
            peers.push_back(connectFrom(source.c_str(), f.rpc.port()));
            const QByteArray start = pack ? requestHead("/rpc/Cls/Echo", packed.size()).replace(
                                                "\r\n\r\n", "\r\nContent-Encoding: gzip\r\n\r\n")
                                                + packed.left(packed.size() * 9 / 10)
                                          : requestHead("/rpc/Cls/Echo", 1 << 20) + QByteArray(600 << 10, 'e');
            ASSERT_TRUE(sendAll(peers.back(), start));
            ASSERT_TRUE(TAVRIN_WAIT(f.memory->holding("peer:" + source) >= size_t(64 << 10))) << source;
        }
        // Beyond the share, each holds at most its first bytes (and of a packed body some packed ones).
        EXPECT_LE(f.memory->holdingWithPrefix("peer:"), f.memory->keyShare() + 10u * ((64u + 16u) << 10) + (16u << 10));
        const Reply b = callFrom(nullptr, f.rpc.port(), "Cls", "Echo", {QString(1 << 20, QLatin1Char('b'))}, "B");
        EXPECT_EQ(b.status, 200) << b.error().toStdString();
        for (const int fd : peers)
            ::close(fd);
        EXPECT_TRUE(TAVRIN_WAIT(f.memory->used() == 0)) << f.memory->used();
    }
}

// Callers without a session hold at most half of the connections that have sent no whole request,
// however many they are: past it theirs are closed, the one begun earliest first, never the
// connection of a shop whose large body is on its way.
TEST(RequestMemoryPace, CallersWithoutASessionHoldOnePartOfThePendingConnections)
{
    HttpLimits l = memoryLimits();
    l.maxPending = 8;
    l.openBodyBytes = 1u << 20;
    l.headDeadlineMs = 60000;
    Front f(l);
    const int port = f.rpc.port();
    const int shop = connectTo(port);
    ASSERT_TRUE(sendAll(shop, requestHead("/rpc/Cls/Echo", 1 << 20, "A") + QByteArray(100 << 10, 'a')));
    ASSERT_TRUE(TAVRIN_WAIT(f.memory->holding("A") >= size_t(100 << 10)));
    std::vector<int> open;
    for (int i = 0; i < 6; ++i) {
        const std::string source = "127.0.3." + std::to_string(i + 1);
        open.push_back(connectFrom(source.c_str(), port));
        ASSERT_TRUE(sendAll(open.back(), requestHead("/rpc/Cls/Echo", 1 << 20) + QByteArray(10 << 10, 'e')));
        ASSERT_TRUE(TAVRIN_WAIT(f.memory->holding("peer:" + source) >= size_t(10 << 10))) << source;
    }
    EXPECT_TRUE(closedByServer(open[0]));
    EXPECT_TRUE(closedByServer(open[1]));
    for (const int fd : {shop, open[2], open[3], open[4], open[5]}) {
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "closed: " << fd;
    }
    for (const int fd : open)
        ::close(fd);
    ::close(shop);
}

// The pace is judged over a recent window: a body that comes in a burst and then stops is ended
// 408 a window or two later, though its average since its first byte is well above the pace.
TEST(RequestMemoryPace, ABurstThatStopsIsBehindThePace)
{
    HttpLimits l = memoryLimits();
    l.bodyPaceGraceMs = 200;
    Front f(l);
    const int fd = connectTo(f.rpc.port());
    ASSERT_TRUE(sendAll(fd, requestHead("/rpc/Cls/Echo", 1 << 20, "A") + QByteArray(600 << 10, 'e')));
    const Reply r = replyOf(readToClose(fd, 10000));
    EXPECT_EQ(r.status, 408);
    EXPECT_EQ(r.error(), tavrin::cloud::ledgerRow(tavrin::cloud::Resource::RequestMemory).paceReason);
    EXPECT_TRUE(TAVRIN_WAIT(f.memory->used() == 0)) << f.memory->used();
}

// A large body behind the pace is ended 408 with the ledger's Chinese text and gives back what it
// held; one waiting for room meanwhile is not behind (its wait does not count) and is served.
TEST(RequestMemoryPace, ABodyBehindThePaceIsEndedAndOneWaitingForRoomIsNot)
{
    HttpLimits l = memoryLimits();
    l.bodyPaceGraceMs = 1000;
    Front f(l);
    auto &memory = *f.memory;
    OverShare a(f);
    f.rpc.advanceClock(10000);   // nothing more comes: behind the pace a window later
    const Reply slow = replyOf(readToClose(a.first.fd, 10000));
    EXPECT_EQ(slow.status, 408);
    EXPECT_EQ(slow.error(), tavrin::cloud::ledgerRow(tavrin::cloud::Resource::RequestMemory).paceReason);
    EXPECT_TRUE(chinese(slow.error())) << slow.error().toStdString();
    const Reply served = a.second->finish();
    EXPECT_EQ(served.status, 200) << served.error().toStdString();
    EXPECT_TRUE(TAVRIN_WAIT(memory.used() == 0)) << memory.used();
}

// Past the bound of connections that have sent no whole request, the ones that bring theirs behind
// the pace are closed first, the one begun earliest first; not the connections of an address that
// holds more of them but has begun nothing (a shop's kept connections, a client about to send).
TEST(RequestMemoryPace, TricklingConnectionsAreTrimmedFirst)
{
    HttpLimits l = memoryLimits();
    l.maxPending = 5;
    l.headDeadlineMs = 60000;
    Front f(l);
    const int port = f.rpc.port();
    std::vector<int> quiet{connectFrom("127.0.0.2", port), connectFrom("127.0.0.2", port)};
    std::vector<int> trickling;
    for (const char *source : {"127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
        trickling.push_back(connectFrom(source, port));
        ASSERT_TRUE(sendAll(trickling.back(), "POST"));
        ASSERT_TRUE(TAVRIN_WAIT(f.memory->holding("peer:" + std::string(source)) > 0)) << source;
    }
    f.rpc.advanceClock(1000);   // 4 bytes in a second
    const int fresh = connectFrom("127.0.0.6", port);
    EXPECT_TRUE(closedByServer(trickling[0]));
    for (const int fd : {quiet[0], quiet[1], trickling[1], trickling[2], fresh}) {
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "closed: " << fd;
        ::close(fd);
    }
    ::close(trickling[0]);
}

TEST(ChineseTexts, TheFrontsAndTheRpcLayersRefusalsAreChinese)
{
    HttpLimits l;
    l.maxHeaderBytes = 2048;
    l.openBodyBytes = 1024;
    l.maxPerPeer = 3;
    l.headDeadlineMs = 300;
    l.requestDeadlineMs = 600;
    Front f(l);
    const int port = f.rpc.port();
    const struct {
        QByteArray bytes;
        int status;
    } cases[] = {
        {"GARBAGE\r\n\r\n", 400},
        {"POST /rpc/Cls/Echo HTTP/1.1\r\nContent-Length: 5000\r\n\r\n", 413},
        {"POST /rpc/Cls/Echo HTTP/1.1\r\nContent-Length: x\r\n\r\n", 400},
        {"POST /rpc/Cls/Echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"POST /rpc/Cls/Echo HTTP/1.1\r\nX: " + QByteArray(4096, 'a') + "\r\n\r\n", 431},
        {"POST /rpc/Cls/Echo HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"par", 408},
        {"GET /rpc/Cls/Echo HTTP/1.1\r\nConnection: close\r\n\r\n", 405},
        {"POST /elsewhere HTTP/1.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", 404},
        {post("/rpc/Other/Echo", "{}"), 404},
        {post("/rpc/Cls/Nope", "{}"), 500},
        {post("/rpc/Cls/Echo", "{\"params\":"), 400},
        {post("/rpc/Cls/Echo", "{\"params\":[]}"), 500},
    };
    // Each case from an address of its own: the cap of 3 counts only connections the server has not
    // yet seen closed, and it may see those of earlier cases closed late on a busy machine.
    int source = 10;
    for (const auto &c : cases) {
        const int fd = connectFrom(("127.0.0." + std::to_string(source++)).c_str(), port);
        ASSERT_TRUE(sendAll(fd, c.bytes));
        const Reply r = replyOf(readToClose(fd));
        EXPECT_EQ(r.status, c.status) << c.bytes.left(40).toStdString();
        EXPECT_TRUE(chinese(r.error())) << c.status << ": " << r.error().toStdString();
    }
    // One address's connections past the cap.
    std::vector<int> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(connectFrom("127.0.0.9", port));
    const Reply over = replyOf(readToClose(connectFrom("127.0.0.9", port)));
    EXPECT_EQ(over.status, 503);
    EXPECT_TRUE(chinese(over.error())) << over.error().toStdString();
    for (const int fd : held)
        ::close(fd);
}

// SQLite's own messages, as a statement meets them, in Chinese with the detail that helps.
TEST(ChineseTexts, SqliteMessagesAreSaidInChineseWithTheirDetail)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "create table t(a unique, b not null, c check(c > 0)); insert into t values(1, 1, 1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const struct {
        const char *sql;
        QStringList shows;
    } cases[] = {
        {"insert into t values(1, 2, 2)", {"数据重复", "t.a"}},
        {"insert into t(a, c) values(5, 1)", {"不能为空", "t.b"}},
        {"insert into t values(6, 1, -1)", {"检查约束"}},
        {"selec 1", {"语法错误", "selec"}},
        {"select 1 +", {"语法错误", "不完整"}},
        {"select * from nowhere", {"表不存在", "nowhere"}},
        {"select nope from t", {"列不存在", "nope"}},
        {"select nofunc(1)", {"函数不存在", "nofunc"}},
        {"insert into t(zz) values(1)", {"没有名为", "zz"}},
    };
    for (const auto &c : cases) {
        ASSERT_NE(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.sql;
        const QString said = tavrin::cloud::chineseSqlError(QString::fromUtf8(sqlite3_errmsg(db)));
        EXPECT_TRUE(chinese(said)) << c.sql << ": " << said.toStdString();
        for (const QString &part : c.shows)
            EXPECT_TRUE(said.contains(part)) << c.sql << ": " << said.toStdString();
    }
    sqlite3_close(db);
    // Out of memory, an unknown message (a general Chinese sentence) and a Chinese text.
    for (const char *message : {"out of memory", "disk I/O error", "unable to open database file"}) {
        const QString said = tavrin::cloud::chineseSqlError(message);
        EXPECT_TRUE(chinese(said) && !said.contains(QLatin1String(message))) << message << ": " << said.toStdString();
    }
    EXPECT_FALSE(tavrin::cloud::chineseSqlError("something odd").contains(QLatin1String("something odd")));
    EXPECT_EQ(tavrin::cloud::chineseSqlError(QStringLiteral("结果集过大")), QStringLiteral("结果集过大"));
}

// A database that cannot be opened for want of memory is said so in Chinese.
TEST(ChineseTexts, ADatabaseThatCannotBeOpenedForWantOfMemoryIsSaidInChinese)
{
    using tavrin::cloud::Db;
    using tavrin::cloud::DbRole;
    using tavrin::cloud::SqlError;
    ASSERT_TRUE(tavrin::cloud::installSqliteMemory());
    QTemporaryDir dir;
    Db::open(dir.filePath("first.db"), DbRole::Admin, true);   // what SQLite keeps for the process
    tavrin::cloud::setSqliteMemoryLimit(tavrin::cloud::sqliteMemoryUsed() + 1024);
    QString said;
    try {
        Db::open(dir.filePath("x.db"), DbRole::Client, true);
    } catch (const SqlError &e) {
        said = e.message();
    }
    tavrin::cloud::setSqliteMemoryLimit(0);
    EXPECT_TRUE(chinese(said)) << said.toStdString();
    EXPECT_TRUE(said.contains("内存")) << said.toStdString();
}

// The client's text for an error status whose reply carries none is Chinese.
TEST(ChineseTexts, AnErrorStatusWithoutATextIsSaidInChineseByTheClient)
{
    for (const int status : {408, 413, 431, 500, 502, 503}) {
        tavrin::cloud::HttpServer server;
        server.setHandler([status](const tavrin::cloud::HttpRequest &, tavrin::cloud::HttpResponse &res) {
            res.status = status;
            res.body.clear();
        });
        std::string error;
        ASSERT_TRUE(server.bind("127.0.0.1", 0, &error)) << error;
        ASSERT_TRUE(server.start());
        try {
            tavrin::rpcCallAt("127.0.0.1", server.port(), 5000, 10000, "Cls", "Echo", {});
            ADD_FAILURE() << status << ": no error";
        } catch (const tavrin::CallError &e) {
            EXPECT_EQ(e.httpStatus(), status);
            EXPECT_TRUE(chinese(e.text())) << status << ": " << e.text().toStdString();
        }
    }
}

} // namespace requestmemorytest

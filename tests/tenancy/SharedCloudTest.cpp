// Shops share one cloud: one shop's reads, or a stranger's connections, never take what another
// shop needs to be served. A read holds the reply memory of its last result only; large results
// wait their turn for reply memory instead of all failing; request bytes are charged as they
// arrive, heads must come quickly and calls without a session are small; connections that send
// nothing are bounded. Shop B works from another loopback address throughout.
#include "support/RawHttp.h"

#include "CallContext.h"
#include "DataServer.h"
#include "Rpc.h"
#include "Sqlite.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace cloudtest;
using tavrin::cloud::CallContext;
using tavrin::cloud::CloudLimits;
using tavrin::cloud::DataServer;
using tavrin::cloud::Db;
using tavrin::cloud::DbRole;
using tavrin::cloud::HttpLimits;
using tavrin::cloud::ReplyBudget;
using tavrin::cloud::RpcReply;
using tavrin::cloud::RpcRequest;
using tavrin::cloud::RpcServer;
using tavrin::cloud::SqlError;
using tavrin::cloud::WireFormat;
using tavrin::cloud::WireWriter;

namespace {

// About 1.4 MB of rows as JSON (15 MB: 10×).
QString rowsSql(int rows = 12000)
{
    return QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<") + QString::number(rows)
        + QStringLiteral(") select i, printf('%0100d', i) from n");
}

// An HTTP front whose Echo answers its parameter; the session names the caller's key.
struct Front {
    explicit Front(HttpLimits limits) : rpc("Cls", limits)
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
    Reply echo(const char *source, const QString &session, const QString &text = "ok")
    {
        return callFrom(source, rpc.port(), "Cls", "Echo", {text}, session);
    }
    RpcServer rpc;
};

} // namespace

TEST(SharedCloudDb, AReadHoldsTheReplyMemoryOfItsLastResultOnly)
{
    QTemporaryDir dir;
    auto db = Db::open(dir.filePath("x.db"), DbRole::Client, true);
    auto budget = std::make_shared<ReplyBudget>(64u << 20);
    CallContext call("127.0.0.1", budget);
    CallContext::Scope scope(&call);
    std::string buffer;
    std::vector<std::string> parts;
    WireWriter out(WireFormat::MsgPack, buffer);
    out.setChain(&parts);
    // Thirty results of 200 KB before the last one: only the last is sent, and only it is held.
    QString sql;
    for (int i = 0; i < 30; ++i)
        sql += QStringLiteral("select randomblob(200000) as dropped;");
    DataServer::resultSet(*db, sql + "select 1 as kept", out);
    EXPECT_LT(call.reserved(), size_t(300) << 10);
    EXPECT_EQ(budget->used(), call.reserved());
    std::string whole;
    for (const std::string &p : parts)
        whole += p;
    whole += buffer;
    EXPECT_NE(whole.find("kept"), std::string::npos);
    EXPECT_EQ(whole.find("dropped"), std::string::npos);

    // The statements of one read are bounded.
    EXPECT_NO_THROW(DataServer::resultSet(*db, "select 1; select 2", out, tavrin::cloud::kDefaultMaxResultBytes, 2));
    try {
        DataServer::resultSet(*db, "select 1; select 2; select 3", out, tavrin::cloud::kDefaultMaxResultBytes, 2);
        FAIL() << "no refusal";
    } catch (const SqlError &e) {
        EXPECT_TRUE(e.message().contains("语句过多")) << e.message().toStdString();
    }
}

TEST(SharedCloudDb, LargeResultsWaitTheirTurnForReplyMemory)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("x.db");
    Db::open(file, DbRole::Admin, true)->execScript("PRAGMA journal_mode=WAL");
    // 4 MiB: a result may hold 2 MiB, so one result of 1.4 MB is written at a time.
    auto budget = std::make_shared<ReplyBudget>(4u << 20);
    auto write = [&](const QString &sql, int waitMs) {
        auto db = Db::open(file, DbRole::Client);
        CallContext call("127.0.0.1", budget);
        call.setWaitUntil(CallContext::Clock::now() + std::chrono::milliseconds(waitMs));
        CallContext::Scope scope(&call);
        tavrin::cloud::Stmt st(*db, sql);
        std::string buffer;
        WireWriter out(WireFormat::Json, buffer);
        try {
            tavrin::cloud::writeResultSet(st.handle(), out);
            return QString::number(buffer.size());
        } catch (const SqlError &e) {
            return e.message();
        }
    };
    std::vector<std::future<QString>> calls;
    for (int i = 0; i < 6; ++i)
        calls.push_back(std::async(std::launch::async, [&] { return write(rowsSql(), 60000); }));
    for (auto &c : calls) {
        const QString r = c.get();
        EXPECT_GT(r.toLongLong(), 1000000) << r.toStdString();
    }
    EXPECT_EQ(budget->used(), 0u);
    // A result that can never fit is refused at once, not after its wait.
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(write(rowsSql(30000), 60000).contains("服务器正忙"));
    EXPECT_LT(t.elapsed(), 30000);
}

TEST(SharedCloud, ReadsOfManyResultsLeaveTheReplyMemoryToOtherShops)
{
    QTemporaryDir dir;
    CloudLimits l;
    l.replyMemoryMb = 8;
    l.sqlSeconds = 2;
    l.statementsPerRead = 20;
    auto host = startHost(dir.path(), l);
    ASSERT_TRUE(host);
    const int port = host->ports().data;
    ASSERT_TRUE(host->createDataSet("shopB", "老板", hexOf("222222"), "B店", "", "b@x.cn"));
    const QString a = host->issueSessionToken("JQLKHL", 1);
    const QString b = host->issueSessionToken("shopB", 1);
    // Shop A: seven results, then a statement that runs until the time limit.
    QString attack;
    for (int i = 0; i < 7; ++i)
        attack += QStringLiteral("select %1;").arg(i);
    attack += "with recursive n(i) as (select 1 union all select i+1 from n) select count(*) from n";
    auto attacker = std::async(std::launch::async, [&] {
        return callFrom("127.0.0.3", port, kDataClass, "DATASRV_GET_DATASET_SIMPLE", {1, "JQLKHL", attack}, a);
    });
    // Shop B reads results of 1.4 MB from its own address while the attack runs.
    int during = 0;
    while (attacker.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        const Reply r = callFrom("127.0.0.2", port, kDataClass, "DATASRV_GET_DATASET_SIMPLE", {1, "shopB", rowsSql()}, b);
        ASSERT_EQ(r.status, 200) << r.error().toStdString();
        EXPECT_EQ(r.result().toObject().value("rows").toArray().size(), 12000);
        ++during;
    }
    // Each of B's reads began while the attack held its results; on a loaded machine one read may
    // take most of the attack's time.
    EXPECT_GE(during, 1);
    const Reply r = attacker.get();
    EXPECT_EQ(r.status, 500);
    EXPECT_TRUE(r.error().contains("时间限制")) << r.error().toStdString();
    // More statements than a read may hold are refused.
    const Reply many = callFrom("127.0.0.3", port, kDataClass, "DATASRV_GET_DATASET_SIMPLE",
                                {1, "JQLKHL", QString("select 1;").repeated(21)}, a);
    EXPECT_TRUE(many.error().contains("语句过多")) << many.error().toStdString();
}

TEST(SharedCloudFront, DeclaredBodiesTakeNothingUntilTheyArriveAndHeadsMustComeSoon)
{
    HttpLimits l;
    l.requestMemoryBytes = 4u << 20;
    l.openBodyBytes = 64u << 10;
    l.headDeadlineMs = 300;
    l.requestDeadlineMs = 30000;
    Front f(l);
    // A logged-in attacker declares 4 × 1 MiB and sends nothing more.
    std::vector<int> declared;
    for (int i = 0; i < 4; ++i) {
        declared.push_back(connectFrom("127.0.0.3", f.rpc.port()));
        ASSERT_TRUE(sendAll(declared.back(), requestHead("/rpc/Cls/Echo", 1 << 20, "A")));
    }
    // Shop B is served from its address, also with a body over the limit of calls without a session.
    EXPECT_EQ(f.echo("127.0.0.2", "B").result().toString(), "ok");
    const QString large(100 * 1024, 'x');
    EXPECT_EQ(f.echo("127.0.0.2", "B", large).result().toString(), large);
    // Without a session a body is small.
    const Reply open = f.echo("127.0.0.2", QString(), large);
    EXPECT_EQ(open.status, 413);
    EXPECT_TRUE(open.error().contains("请求过大")) << open.error().toStdString();
    // A head without its body is answered 408 at the head deadline, long before the request's.
    for (const int fd : declared) {
        const QByteArray reply = readToClose(fd);
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 408")) << reply.left(60).toStdString();
    }
}

TEST(SharedCloudFront, SilentConnectionsAreBoundedOldestFirstFromTheAddressesHoldingMost)
{
    HttpLimits l;
    l.maxPending = 16;
    l.maxConnections = 40;
    l.maxPerPeer = 10;
    l.headDeadlineMs = l.requestDeadlineMs = 30000;
    Front f(l);
    // Shop B has just connected and not yet sent its call when the flood comes.
    const int b = connectFrom("127.0.0.2", f.rpc.port());
    ASSERT_GE(b, 0);
    // Fifty silent connections from five addresses.
    std::vector<int> silent;
    for (int a = 3; a < 8; ++a) {
        const std::string source = "127.0.0." + std::to_string(a);
        for (int i = 0; i < 10; ++i)
            silent.push_back(connectFrom(source.c_str(), f.rpc.port()));
    }
    for (const int fd : silent)
        ASSERT_GE(fd, 0);
    // Shop B is served; the oldest silent connections were closed for it, the newest are open.
    for (int i = 0; i < 3; ++i) {
        const Reply r = f.echo("127.0.0.2", "B");
        EXPECT_EQ(r.status, 200) << r.error().toStdString();
    }
    EXPECT_TRUE(closedByServer(silent.front()));
    EXPECT_FALSE(closedByServer(silent.back(), 200));
    // The flooding addresses lost their own connections, not the one B opened before them.
    ASSERT_TRUE(sendAll(b, callRequest("Cls", "Echo", {"late"}, "B")));
    const Reply late = replyOf(readToClose(b));
    EXPECT_EQ(late.status, 200);
    EXPECT_EQ(late.body.value("result").toString(), "late");
    ::close(b);
    for (const int fd : silent)
        ::close(fd);
}

// The servers under attack and fault: hostile SQL is refused and the server still answers, values
// and SQL texts beyond the client limits are errors, the shipped tables and views cannot be changed
// by client SQL, a batch cannot commit half of itself, a user's sessions end when his password or
// access changes, writers give up with "busy", large results are capped, guessing is throttled,
// backups are limited, damaged data sets and a missing account store are refused, weak secrets
// too, and a full disk still serves reads and logins.
#include "CloudFixture.h"
#include "ShopPair.h"
#include "support/RawHttp.h"
#include "support/Wait.h"

#include "CallContext.h"
#include "DataServer.h"
#include "Sqlite.h"
#include "Tokens.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <future>

using namespace cloudtest;
using tavrin::cloud::CloudHost;
using tavrin::cloud::CloudLimits;
using tavrin::cloud::CloudOptions;
using tavrin::cloud::Db;
using tavrin::cloud::DbRole;
using tavrin::cloud::SqlError;

namespace {

Reply dataLogin(int port, const QString &dataSet, const QString &user, const QString &pwd)
{
    return call(port, kDataClass, "DATASRV_GET_LOGIN", {1, dataSet, user, hexOf(pwd), "pc", "ip", false});
}

Reply cloudLogin(int port, const QString &shop, const QString &pwd)
{
    return call(port, kCtrlClass, "SERVER_GET_LOGIN", {shop, hexOf(pwd), "1.1", "pc", "1", "", ""});
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

using Hardening = DataSetTest;

TEST_F(Hardening, HostileSqlIsRefusedAndTheServerStillAnswers)
{
    // Reads that must fail (an error reply) and batches that must be refused (result false).
    const char *reads[] = {
        "select fts3_tokenizer('simple')",                        // leaks an address
        "select fts3_tokenizer('simple', x'4141414141414141')",   // takes a raw pointer: a crash
        "select load_extension('libc.so.6')",
        "select json('{}')",                                      // outside the allow-list
        "select sqlite_compileoption_get(0)",
        "select * from dbstat",
        "select * from pragma_journal_mode('delete')",
    };
    for (const char *sql : reads) {
        const Reply r = data("DATASRV_GET_DATASET_SIMPLE", {sql});
        EXPECT_EQ(r.status, 500) << sql;
        EXPECT_TRUE(r.error().contains("无权")) << sql << ": " << r.error().toStdString();
    }
    const char *writes[] = {
        "create virtual table f using fts3(x)",
        "create virtual table r using rtree(id, a, b)",
        "BEGIN",
        "COMMIT",
        "ROLLBACK",
        "SAVEPOINT s",
        "RELEASE s",
        "create temp table t(a)",
        "create temp view v as select 1",
        "create temp trigger tr after insert on w_unit begin select 1; end",
        "attach database ':memory:' as m",
        "PRAGMA trusted_schema=1",
        "insert into main.R_CHART_TEMP(FXVALUE) values('x')",
        "drop table R_CHART_TEMP",
        "alter table R_CHART_TEMP add column x",
        // the shipped tables and views
        "alter table cq_user rename to cq_user_old",
        "alter table cqproduct add column FX text",
        "drop table cq_user",
        "drop view V_STOCKBILL",
        "create index w_i on cq_user(FUserCode)",
        "create trigger w_t before insert on piOperation begin select raise(abort, 'no'); end",
        // what ends a user's sessions is written by the data set's own triggers only
        "update cq_user_epoch set FEpoch=0",
        "insert into cq_user_epoch(FUserID,FEpoch) values(9,0)",
        "delete from cq_user_epoch",
        "create table w_sneak(a)\r\ncreate trigger w_sneak_t after insert on w_sneak begin delete from cq_user_epoch; end\r\n"
        "insert into w_sneak values(1)",
    };
    for (const char *sql : writes) {
        QString hint;
        EXPECT_FALSE(batch(sql, &hint)) << sql;
        EXPECT_TRUE(hint.contains("无权执行此语句")) << sql << ": " << hint.toStdString();
    }
    // The system's own kinds of SQL still run: core, aggregate, date and math functions, DDL of
    // its own tables.
    EXPECT_EQ(value("select abs(-1)||ifnull(null,'x')||substr('abc',2)||strftime('%Y','2026-01-02')||round(1.25,1)"
                    "||(select group_concat(n) from (select 1 n union all select 2))||floor(2.5)||upper('a')"),
              "1xbc20261.31,22.0A");
    ASSERT_TRUE(batch("create table w_more(a)\r\ncreate index w_more_a on w_more(a)\r\ndrop table w_more"));
    EXPECT_EQ(value("select 1"), "1");
}

TEST_F(Hardening, ValuesAndSqlTextsBeyondTheClientLimitsAreErrors)
{
    // The requests are written as bytes: a JSON writer takes seconds over 17 MB of text.
    for (const QByteArray &sql : {QByteArray("select length(zeroblob(40000000))"),
                                  "select '" + QByteArray(17 * 1024 * 1024, 'x') + "'"}) {
        const QByteArray body = "{\"params\":[1,\"" + name.toLatin1() + "\",\"" + sql + "\"]}";
        const int fd = connectTo(CloudEnv::ports().data);
        ASSERT_TRUE(sendAll(fd, requestHead("/rpc/TQZ_DATA_SRV_Methods/DATASRV_GET_ONLYVALUE", body.size(), session.toLatin1())
                                    + body));
        const Reply r = replyOf(readToClose(fd, 60000));
        EXPECT_EQ(r.status, 500) << sql.left(40).toStdString();
        EXPECT_TRUE(r.error().contains("过大") || r.error().contains("过长")) << r.error().toStdString();
    }
    EXPECT_EQ(value("select 1"), "1");
}

TEST_F(Hardening, ABatchThatTriesToEndItsTransactionLeavesNothing)
{
    for (const char *end : {"COMMIT", "END", "ROLLBACK", "SAVEPOINT a", "RELEASE a", "BEGIN"}) {
        QString hint;
        EXPECT_FALSE(batch(QStringLiteral("insert into w_unit(FName) values('a')\r\n%1\r\ninsert into w_unit(FName) values('b')")
                               .arg(QLatin1String(end)),
                           &hint))
            << end;
        EXPECT_EQ(value("select count(*) from w_unit"), "0") << end;
    }
}

TEST_F(Hardening, SessionsEndWhenTheirUsersPasswordOrAccessChangesAndTheUserLogsInAnew)
{
    const QString clerkRow = "(2,'002','店员','" + hexOf("111111") + "',1,0)";
    ASSERT_TRUE(batch("insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) values" + clerkRow));
    ASSERT_TRUE(batch("insert into cq_UserPermission(FUserID,FPermissionID) values(2,101)\r\n"
                      "insert into cq_UserPermission(FUserID,FPermissionID) values(2,102)"));
    auto login = [&](const QString &user, const QString &pwd) {
        return dataLogin(CloudEnv::ports().data, name, user, pwd).body.value("session").toString();
    };
    // Each change, made by the administrator, against the clerk's newest session from before it.
    const struct {
        QString change;
        QString user;       // the clerk's name once it is made
        QString password;   // the clerk's password once it is made
        const char *reason; // of the refusal of that session afterwards; "" none
        const char *cause;  // what the refusal's text names
    } steps[] = {
        {"update cq_user set FUserName=FUserName,FMEMO='x' where FUserID=2", "店员", "111111", "", ""},
        {"insert into cq_UserPermission(FUserID,FPermissionID) values(2,103)", "店员", "111111", "", ""},   // a right more
        {"update cq_user set FPassword='" + hexOf("222222") + "' where FUserID=2", "店员", "222222", "session-ended",
         "该用户的密码已更改"},
        {"update cq_user set FUserName='店员乙' where FUserID=2", "店员乙", "222222", "user-renamed",
         "该用户已改名为【店员乙】"},
        {"update cq_user set FUserName='店员乙' where FUserID=2", "店员乙", "222222", "", ""},   // the same name
        {"update cq_user set FIfAdmin=1 where FUserID=2", "店员乙", "222222", "session-ended",
         "该用户的管理员身份已更改"},   // made an administrator
        {"update cq_user set FIfAdmin=0 where FUserID=2", "店员乙", "222222", "session-ended",
         "该用户的管理员身份已更改"},   // and no longer
        {"delete from cq_UserPermission where FUserID=2 and FPermissionID=101", "店员乙", "222222", "session-ended",
         "该用户的权限已更改"},
        {"update cq_UserPermission set FPermissionID=104 where FUserID=2 and FPermissionID=102", "店员乙", "222222",
         "session-ended", "该用户的权限已更改"},
        {"delete from cq_UserPermission where FUserID=2", "店员乙", "222222", "session-ended",
         "该用户的权限已更改"},   // all his rights
        {"update cq_user set FUserName='店员',FPassword='" + hexOf("111111") + "' where FUserID=2", "店员", "111111",
         "user-renamed", "该用户已改名为【店员】"},   // renamed and a new password: the name first
        {"update cq_user set FPassword='" + hexOf("222222") + "',FIfAdmin=1 where FUserID=2", "店员", "222222",
         "session-ended", "该用户的密码、管理员身份已更改"},
        {"update cq_user set FIfAdmin=0 where FUserID=2", "店员", "222222", "session-ended", "该用户的管理员身份已更改"},
        {"update cq_user set FValid=0 where FUserID=2", "店员", "222222", "user-invalid", "已被禁用或删除"},
        {"update cq_user set FValid=1 where FUserID=2", "店员", "222222", "session-ended",
         "该用户曾被禁用或删除"},   // enabled again: still ended
        {"delete from cq_user where FUserID=2", "店员", "", "user-invalid", "已被禁用或删除"},
        {"insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) values" + clerkRow, "店员", "111111",
         "session-ended", "该用户的密码已更改"},   // made anew under the same id
        {"update cq_user set FPassword='" + hexOf("333333") + "' where FUserID=2\r\nupdate cq_user set FPassword='"
             + hexOf("111111") + "' where FUserID=2",
         "店员", "111111", "session-ended", "该用户的密码已更改"},   // changed and changed back: still the password
    };
    QString user = "店员", password = "111111";
    QString clerk = login(user, password);
    bool mayLogIn = true;   // neither disabled nor deleted
    for (const auto &s : steps) {
        const QString fresh = login(user, password);
        if (mayLogIn) {
            ASSERT_FALSE(fresh.isEmpty()) << s.change.toStdString();
        }
        if (!fresh.isEmpty())
            clerk = fresh;
        ASSERT_TRUE(batch(s.change)) << s.change.toStdString();
        const Reply r = dataWith(clerk, "DATASRV_GET_ONLYVALUE", {"select 1"});
        EXPECT_EQ(r.status, *s.reason ? 403 : 200) << s.change.toStdString();
        EXPECT_EQ(r.body.value("reason").toString(), QString::fromLatin1(s.reason)) << s.change.toStdString();
        if (*s.reason) {
            EXPECT_TRUE(r.error().contains("重新登录")) << r.error().toStdString();
            EXPECT_TRUE(r.error().contains(QString::fromUtf8(s.cause))) << r.error().toStdString();
        }
        user = s.user;
        password = s.password;
        mayLogIn = QLatin1String(s.reason) != QLatin1String("user-invalid");
    }
    // The clerk logs in anew; changing his own password ends his other session, not this one.
    const QString here = login(user, password), there = login(user, password);
    const Reply change = dataWith(here, "DATASRV_SET_COMPLEXDATA",
                                  {" update cq_user set FPassword='" + hexOf("333333") + "' where Upper(FUserName)='店员'"});
    ASSERT_TRUE(change.result().toBool()) << change.outs().at(0).toString().toStdString();
    EXPECT_EQ(dataWith(here, "DATASRV_GET_ONLYVALUE", {"select 1"}).status, 200);
    EXPECT_EQ(dataWith(there, "DATASRV_GET_ONLYVALUE", {"select 1"}).body.value("reason").toString(), "session-ended");
    // Renaming himself, the same: his other session ends, this one goes on.
    const QString other = login(user, "333333");
    ASSERT_FALSE(other.isEmpty());
    ASSERT_TRUE(dataWith(here, "DATASRV_SET_COMPLEXDATA", {"update cq_user set FUserName='店员丙' where FUserID=2"})
                    .result()
                    .toBool());
    EXPECT_EQ(dataWith(here, "DATASRV_GET_ONLYVALUE", {"select 1"}).status, 200);
    EXPECT_EQ(dataWith(other, "DATASRV_GET_ONLYVALUE", {"select 1"}).body.value("reason").toString(), "user-renamed");
    EXPECT_EQ(value("select 1"), "1");   // the administrator's session was never touched
}

class StolenSession : public ShopPair {};

// Someone who learnt a clerk's password of shop A keeps calling with the session he got; the
// administrator changes that password: his session is refused at its next call, however often he
// tries, and shop B, working from its own address meanwhile, notices nothing.
TEST_F(StolenSession, EndsWithThePasswordChangeWhileTheOtherShopWorks)
{
    const char *stranger = "127.0.0.40";
    auto admin = [&](const QString &sql) { return dataA("127.0.0.1", "DATASRV_SET_COMPLEXDATA", {sql}).result().toBool(); };
    ASSERT_TRUE(admin("insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) values(90,'090','借用','"
                      + hexOf("111111") + "',1,0)"));
    const QString stolen = callFrom(stranger, host->ports().data, kDataClass, "DATASRV_GET_LOGIN",
                                    {1, "JQLKHL", "借用", hexOf("111111"), "pc", "ip", false})
                               .body.value("session")
                               .toString();
    auto strangerReads = [&] {
        return callFrom(stranger, host->ports().data, kDataClass, "DATASRV_GET_ONLYVALUE", {1, "JQLKHL", "select 1"}, stolen);
    };
    ASSERT_EQ(strangerReads().status, 200);
    ASSERT_TRUE(admin("update cq_user set FPassword='" + hexOf("222222") + "' where FUserID=90"));
    for (int i = 0; i < 20; ++i) {
        const Reply r = strangerReads();
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(r.body.value("reason").toString(), "session-ended");
    }
    expectShopBServed();
    EXPECT_TRUE(admin("delete from cq_user where FUserID=90"));
}

TEST(HardeningDb, AWaitingWriterGivesUpBusyAndACallStopsWhenItsClientGoes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("x.db");
    {
        auto create = Db::open(file, DbRole::Admin, true);
        create->execScript("PRAGMA journal_mode=WAL; create table t(a)");
    }
    auto holder = Db::open(file, DbRole::Client);
    auto waiter = Db::open(file, DbRole::Client);
    holder->begin();
    waiter->setTimeLimit(60000);
    waiter->setLockWait(50);
    try {
        waiter->begin();
        FAIL() << "the write lock was taken twice";
    } catch (const SqlError &e) {
        EXPECT_TRUE(e.message().contains("正忙")) << e.message().toStdString();
    }
    holder->rollback();

    std::atomic<bool> gone{true};
    waiter->setCancel(&gone);
    try {
        waiter->row("with recursive n(i) as (select 1 union all select i+1 from n) select count(*) from n");
        FAIL() << "not stopped";
    } catch (const SqlError &e) {
        EXPECT_TRUE(e.message().contains("客户端已断开")) << e.message().toStdString();
    }
}

TEST(HardeningDb, ResultsInFlightStayWithinTheServersBudget)
{
    QTemporaryDir dir;
    auto db = Db::open(dir.filePath("x.db"), DbRole::Client, true);
    const char *sql = "with recursive n(i) as (select 1 union all select i+1 from n where i<20000) "
                      "select i, printf('%050d', i) from n";
    auto budget = std::make_shared<tavrin::cloud::ReplyBudget>(2u * 1024 * 1024);
    std::string buffer;
    tavrin::cloud::WireWriter out(tavrin::cloud::WireFormat::Json, buffer);
    {
        // One call: about 1.3 MB encoded, more than one result may hold of this budget (half of it).
        tavrin::cloud::CallContext call("127.0.0.1", budget);
        tavrin::cloud::CallContext::Scope scope(&call);
        tavrin::cloud::Stmt st(*db, sql);
        try {
            tavrin::cloud::writeResultSet(st.handle(), out);
            FAIL() << "no refusal";
        } catch (const SqlError &e) {
            EXPECT_TRUE(e.message().contains("服务器正忙")) << e.message().toStdString();
        }
    }
    EXPECT_EQ(budget->used(), 0u);   // given back with the call
    // A result over the cap is refused as too large, whatever the budget.
    tavrin::cloud::Stmt st(*db, sql);
    try {
        out.reset();
        tavrin::cloud::writeResultSet(st.handle(), out, 1024 * 1024);
        FAIL() << "no refusal";
    } catch (const SqlError &e) {
        EXPECT_TRUE(e.message().contains("结果集过大")) << e.message().toStdString();
    }
}

namespace {
// Calls of the given shops on one reply budget: limit 1 MiB, free hold 1 KiB, large part 512 KiB.
struct ReplyCalls {
    using CallContext = tavrin::cloud::CallContext;
    std::shared_ptr<tavrin::cloud::ReplyBudget> budget
        = std::make_shared<tavrin::cloud::ReplyBudget>(1024 * 1024, 1024, 512 * 1024);
    std::unique_ptr<CallContext> call(const char *key)
    {
        auto c = std::make_unique<CallContext>("127.0.0.1", budget);
        c->setKey(key);
        c->setWaitUntil(CallContext::Clock::now() + std::chrono::seconds(30));
        return c;
    }
};
} // namespace

// A large result still being produced holds only its own room: another shop's large result is
// produced beside it. When the large part is short, the room that frees goes to the shop that
// took a step there least recently, before an earlier call of the shop that just did.
TEST(HardeningDb, LargeResultsAreProducedSideBySideAndTheRoomGoesByShopInTurn)
{
    ReplyCalls r;
    auto a1 = r.call("shop:A"), a2 = r.call("shop:A"), b1 = r.call("shop:B"), c1 = r.call("shop:C");
    ASSERT_TRUE(a1->reserve(300 * 1024));   // A's result, still being produced
    EXPECT_TRUE(c1->reserve(100 * 1024));   // C's is not kept waiting for it
    EXPECT_EQ(r.budget->largeUsed(), 400u * 1024);
    auto second = std::async(std::launch::async, [&] { return a2->reserve(300 * 1024); });
    ASSERT_TRUE(TAVRIN_WAIT(r.budget->turnWaiters() == 1));
    auto other = std::async(std::launch::async, [&] { return b1->reserve(300 * 1024); });
    ASSERT_TRUE(TAVRIN_WAIT(r.budget->turnWaiters() == 2));
    c1->endWriting();   // 100 KiB more room: not enough for either
    EXPECT_EQ(r.budget->turnWaiters(), 2u);
    a1->endWriting();   // room for one: B's, whose shop had none
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(other.get());
    EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    b1->endWriting();
    EXPECT_TRUE(second.get());
    EXPECT_EQ(r.budget->largeUsed(), 300u * 1024);
}

// When every call holding some of the large part waits for more, the one of the shop holding most
// of it gives way (refused, its room freed), and the other's result goes on.
TEST(HardeningDb, AStuckLargePartIsFreedByTheShopHoldingMost)
{
    ReplyCalls r;
    auto a1 = r.call("shop:A"), b1 = r.call("shop:B");
    ASSERT_TRUE(a1->reserve(300 * 1024));
    ASSERT_TRUE(b1->reserve(150 * 1024));
    auto bMore = std::async(std::launch::async, [&] { return b1->reserve(100 * 1024); });
    ASSERT_TRUE(TAVRIN_WAIT(r.budget->turnWaiters() == 1));   // A still produces: B waits for it
    EXPECT_FALSE(a1->reserve(100 * 1024));                     // now both wait: A holds most
    ASSERT_EQ(bMore.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(bMore.get());
    EXPECT_EQ(r.budget->largeUsed(), 250u * 1024);
    a1->release(a1->reserved());
    EXPECT_EQ(r.budget->used(), 250u * 1024);
}

// SQLite's memory is counted without its process-wide lock: every byte taken is given back, and an
// allocation past the limit fails the statement as "out of memory" while the connection goes on.
TEST(HardeningDb, SqliteMemoryIsCountedWithoutALockAndItsLimitStopsAStatement)
{
    ASSERT_TRUE(tavrin::cloud::installSqliteMemory());
    QTemporaryDir dir;
    Db::open(dir.filePath("first.db"), DbRole::Admin, true);   // what SQLite keeps for the process
    const qint64 before = tavrin::cloud::sqliteMemoryUsed();
    {
        auto db = Db::open(dir.filePath("x.db"), DbRole::Admin, true);
        EXPECT_GT(tavrin::cloud::sqliteMemoryUsed(), before);
        // Strings grown, copied and freed row by row, sorted rows, an index built: every kind of
        // allocation, reallocation and free.
        db->execScript("create table t(a, b); "
                       "insert into t with recursive n(i) as (select 1 union all select i+1 from n where i<5000) "
                       "select i, printf('%0*d', i % 300, i) || group_concat(i) over (order by i rows 20 preceding) from n; "
                       "create index tb on t(b)");
        EXPECT_EQ(db->row("select count(*) from (select b from t order by b desc)").value(0).toInt(), 5000);
        tavrin::cloud::setSqliteMemoryLimit(tavrin::cloud::sqliteMemoryUsed() + 4 * 1024 * 1024);
        try {
            db->row("select length(printf('%.*c', 16000000, 'x'))");
            FAIL() << "not stopped at the limit";
        } catch (const SqlError &e) {
            EXPECT_TRUE(e.message().contains("内存")) << e.message().toStdString();
        }
        EXPECT_EQ(db->row("select count(*) from t").value(0).toInt(), 5000);
        tavrin::cloud::setSqliteMemoryLimit(0);
        EXPECT_EQ(db->row("select length(printf('%.*c', 16000000, 'x'))").value(0).toInt(), 16000000);
    }
    EXPECT_EQ(tavrin::cloud::sqliteMemoryUsed(), before);
}

// SQLite's memory is charged to the shop whose connection took it, and given back to it whoever
// frees it. When memory is tight, the shop holding more than its part is refused more, with its own
// reason; a shop within its part, and the server's own work, go on.
TEST(HardeningDb, TightSqlMemoryRefusesTheShopHoldingMostNotTheOthers)
{
    namespace c = tavrin::cloud;
    ASSERT_TRUE(c::installSqliteMemory());
    const int heavyShop = c::sqlMemoryAccount("memory-heavy"), lightShop = c::sqlMemoryAccount("memory-light");
    ASSERT_NE(heavyShop, lightShop);
    std::unique_ptr<Db> heavy, light;
    // Pages held by the shop's in-memory database: more than all the rest of the process holds.
    const qint64 heavyMb = std::max<qint64>(20, 2 * (c::sqliteMemoryUsed() >> 20) + 16);
    {
        c::SqlMemoryShop charge(heavyShop);
        heavy = Db::open(":memory:", DbRole::Admin, true);
        heavy->execScript(QStringLiteral("create table t(b); insert into t with recursive n(i) as (select 1 union all "
                                         "select i+1 from n where i<%1) select randomblob(1000000) from n")
                              .arg(heavyMb));
    }
    {
        c::SqlMemoryShop charge(lightShop);
        light = Db::open(":memory:", DbRole::Admin, true);
    }
    EXPECT_GT(c::sqliteMemoryUsed(heavyShop), (heavyMb - 1) << 20);
    EXPECT_LT(c::sqliteMemoryUsed(lightShop), 1LL << 20);
    // Tight: 8 MB left, the heavy shop holding far more than half.
    c::setSqliteMemoryLimit(c::sqliteMemoryUsed() + (8LL << 20));
    const char *twoMb = "select length(printf('%.*c', 2000000, 'x'))";
    {
        c::SqlMemoryShop charge(heavyShop);
        try {
            heavy->row(twoMb);
            FAIL() << "the shop holding most was not refused";
        } catch (const SqlError &e) {
            EXPECT_TRUE(e.message().contains("本商铺")) << e.message().toStdString();
        }
    }
    // Nearly full: a new connection of that shop is refused with the same reason.
    c::setSqliteMemoryLimit(c::sqliteMemoryUsed() + (1LL << 20));
    {
        c::SqlMemoryShop charge(heavyShop);
        try {
            Db::open(":memory:", DbRole::Admin, true);
            FAIL() << "the connection of the shop holding most was opened";
        } catch (const SqlError &e) {
            EXPECT_TRUE(e.message().contains("本商铺")) << e.message().toStdString();
        }
    }
    c::setSqliteMemoryLimit(c::sqliteMemoryUsed() + (8LL << 20));
    {
        c::SqlMemoryShop charge(lightShop);
        EXPECT_EQ(light->row(twoMb).value(0).toInt(), 2000000);
    }
    EXPECT_EQ(light->row(twoMb).value(0).toInt(), 2000000);   // the server's own work
    // Freed on another thread's watch (no shop named), the blocks still leave the shop's account.
    heavy.reset();
    EXPECT_LT(c::sqliteMemoryUsed(heavyShop), 1LL << 20);
    c::setSqliteMemoryLimit(0);
}

TEST(HardeningThrottle, FailuresBuyGrowingDelaysThenALockOutAndDrainAway)
{
    tavrin::cloud::Throttle t({2, 6, 60, 600});
    const qint64 t0 = 1000000;
    const struct {
        qint64 at;        // ms after t0 of the failure
        qint64 waitAfter; // seconds to wait right after it
        bool locked;
    } steps[] = {
        {0, 0, false}, {0, 0, false},   // free tries
        {0, 1, false}, {1000, 2, false}, {3000, 4, false},
        {7000, 600, true},              // the sixth: locked out
    };
    for (const auto &s : steps) {
        t.failed("k", t0 + s.at);
        EXPECT_EQ(t.wait("k", t0 + s.at), s.waitAfter) << s.at;
        EXPECT_EQ(t.lockedOut("k", t0 + s.at), s.locked) << s.at;
    }
    EXPECT_EQ(t.wait("other", t0), 0);
    // Six failures drain in ten minutes: a failure an hour later costs nothing.
    t.failed("slow", t0);
    t.failed("slow", t0 + 3600 * 1000);
    t.failed("slow", t0 + 7200 * 1000);
    EXPECT_EQ(t.wait("slow", t0 + 7200 * 1000), 0);
}

class StrictHost : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        CloudLimits l;
        l.resultMb = 1;
        l.backupsPerShop = 2;
        l.accountFreeTries = 2;
        l.accountLockoutTries = 3;
        l.peerFreeTries = 100000;
        l.peerLockoutTries = 1000000;
        l.codeTries = 2;
        l.resetMailsPerHour = 3;
        QString error;
        s_host = startHost(s_dir->path(), l, true, &error).release();
        ASSERT_TRUE(s_host) << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_host;
        delete s_dir;
    }
    static int data() { return s_host->ports().data; }
    static int ctrl() { return s_host->ports().control; }
    static QString session()
    {
        return dataLogin(data(), "JQLKHL", "老板", "807293").body.value("session").toString();
    }
    static QTemporaryDir *s_dir;
    static CloudHost *s_host;
};
QTemporaryDir *StrictHost::s_dir = nullptr;
CloudHost *StrictHost::s_host = nullptr;

TEST_F(StrictHost, ResultSetsAreCappedByTheirEncodedSize)
{
    const std::map<std::string, std::string> h{{"X-Session", session().toStdString()}};
    Reply r = call(data(), kDataClass, "DATASRV_GET_DATASET_SIMPLE",
                   {1, "JQLKHL", "with recursive n(i) as (select 1 union all select i+1 from n where i<20000) "
                                 "select printf('%0100d', i) from n"},
                   h);
    EXPECT_EQ(r.status, 500);
    EXPECT_TRUE(r.error().contains("结果集过大")) << r.error().toStdString();
    r = call(data(), kDataClass, "DATASRV_GET_DATASET_SIMPLE", {1, "JQLKHL", "select 1"}, h);
    EXPECT_EQ(r.status, 200);
}

TEST_F(StrictHost, GuessedLoginsLockTheAccountOutEvenForTheRightPassword)
{
    ASSERT_TRUE(s_host->createDataSet("guess", "老板", hexOf("222222"), "店", "", "g@x.cn"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dataLogin(data(), "guess", "老板", "wrong").outs().at(5).toString(), "用户名或密码错误！");
    Reply r = dataLogin(data(), "guess", "老板", "222222");
    EXPECT_FALSE(r.result().toBool());
    EXPECT_TRUE(r.outs().at(5).toString().contains("锁定")) << r.outs().at(5).toString().toStdString();
    EXPECT_FALSE(r.body.contains("session"));
    // Another user of the same data set is not locked.
    EXPECT_TRUE(dataLogin(data(), "JQLKHL", "老板", "807293").result().toBool());

    // The cloud login likewise; its refusal for an unknown shop reads the same as a wrong password.
    ASSERT_TRUE(s_host->createAccount("猜测商行", hexOf("333333"), "guess", "g@x.cn"));
    EXPECT_EQ(cloudLogin(ctrl(), "无此商行", "x").outs().at(16), cloudLogin(ctrl(), "猜测商行", "x").outs().at(16));
    cloudLogin(ctrl(), "猜测商行", "y");
    cloudLogin(ctrl(), "猜测商行", "z");
    r = cloudLogin(ctrl(), "猜测商行", "333333");
    EXPECT_FALSE(r.outs().at(21).toBool());
    EXPECT_TRUE(r.outs().at(16).toString().contains("锁定")) << r.outs().at(16).toString().toStdString();
}

TEST_F(StrictHost, MailedCodesKeepTheirTriesAndMailsAreLimitedPerHour)
{
    ASSERT_TRUE(s_host->createAccount("验证商行", hexOf("444444"), "codeshop", "code@x.cn"));
    auto mail = [] { return call(ctrl(), kCtrlClass, "SERVER_SEND_MAIL_YZMCODE", {"验证商行"}); };
    auto newest = [] {
        QStringList files = QDir(s_host->outboxDir()).entryList({"*.eml"}, QDir::Files, QDir::Name);
        QFile f(s_host->outboxDir() + "/" + files.last());
        f.open(QIODevice::ReadOnly);
        return QRegularExpression("验证码：(\\d{6})").match(QString::fromUtf8(f.readAll())).captured(1);
    };
    auto change = [](const QString &code) {
        return call(ctrl(), kCtrlClass, "SERVER_MODIFY_YUMPWD", {"验证商行", code, hexOf("555555")}).outs().at(0).toString();
    };
    ASSERT_TRUE(mail().result().toBool());
    const QString first = newest();
    const QString wrong = first == "000000" ? "111111" : "000000";
    EXPECT_EQ(change(wrong), "验证码错误！");
    EXPECT_EQ(change(wrong), "验证码错误！");
    EXPECT_TRUE(change(first).contains("次数过多"));
    // A new code does not give new tries.
    ASSERT_TRUE(mail().result().toBool());
    EXPECT_TRUE(change(newest()).contains("次数过多"));
    ASSERT_TRUE(mail().result().toBool());
    const Reply fourth = mail();
    EXPECT_FALSE(fourth.result().toBool());
    EXPECT_TRUE(fourth.outs().at(0).toString().contains("每小时最多3封")) << fourth.outs().at(0).toString().toStdString();
    EXPECT_TRUE(cloudLogin(ctrl(), "验证商行", "444444").outs().at(21).toBool());   // unchanged
}

TEST_F(StrictHost, BackupsTakeTheShopsNameAndAreLimitedPerShop)
{
    const std::map<std::string, std::string> h{{"X-Session", session().toStdString()}};
    const struct {
        QString name;
        bool ok;
        QString reason;   // a part of the refusal's reason
    } cases[] = {
        {"other", false, "备份名称应为“JQLKHL(…)”"},
        {"JQLKHLx", false, "备份名称应为"},
        {"JQLKHL()", false, "备份名称应为"},
        {"JQLKHL(a)(b)", false, "备份名称应为"},
        {" JQLKHL(e\u0301) ", true, ""},   // trimmed, composed: JQLKHL(é)
        {"JQLKHL(\u00e9)", false, "已存在"},  // the same name again
        {"JQLKHL(20261231235959-结转备份)", true, ""},
        {"JQLKHL(third)", false, "本店已有2个备份"},   // over the limit of two
    };
    for (const auto &c : cases) {
        const Reply r = call(data(), kDataClass, "DATASRV_BACKUP_USERDATA", {"JQLKHL", c.name}, h);
        EXPECT_EQ(r.result().toBool(), c.ok) << c.name.toStdString();
        const QString reason = r.body.value("reason").toString();
        EXPECT_EQ(reason.isEmpty(), c.ok) << c.name.toStdString();
        EXPECT_TRUE(reason.contains(c.reason)) << c.name.toStdString() << ": " << reason.toStdString();
    }
    EXPECT_TRUE(s_host->dataSetExists("JQLKHL(\u00e9)"));
}

TEST(HardeningFaults, PeerGuessingOverManyDataSetsIsThrottled)
{
    QTemporaryDir dir;
    CloudLimits l;
    l.peerFreeTries = 3;
    l.peerLockoutTries = 4;
    auto host = startHost(dir.path(), l, true);
    ASSERT_TRUE(host);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dataLogin(host->ports().data, QStringLiteral("CS%1").arg(i), "老板", "x").outs().at(5).toString(), "数据帐套不存在！");
    const Reply r = dataLogin(host->ports().data, "JQLKHL", "老板", "807293");
    EXPECT_FALSE(r.result().toBool());
    EXPECT_TRUE(r.outs().at(5).toString().contains("锁定")) << r.outs().at(5).toString().toStdString();
}

TEST(HardeningFaults, ADamagedDataSetIsRefusedAndNeverWritten)
{
    QTemporaryDir dir;
    auto host = startHost(dir.path(), CloudLimits(), true);
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->copyDataSet("JQLKHL", "damaged", false));
    const QString file = host->dataSetPath("damaged");
    {
        // Garbage over a page in the middle of the file.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 pages = f.size() / 4096;
        f.seek((pages / 2) * 4096);
        f.write(QByteArray(4096, '\x5a'));
    }
    const QByteArray before = fileHash(file);
    const QString token = host->issueSessionToken("damaged", 1);
    const std::map<std::string, std::string> h{{"X-Session", token.toStdString()}};
    Reply r = call(host->ports().data, kDataClass, "DATASRV_SET_COMPLEXDATA", {1, "damaged", "insert into w_unit(FName) values('x')"}, h);
    EXPECT_NE(r.status, 200);
    EXPECT_TRUE(r.error().contains("损坏")) << r.error().toStdString();
    r = dataLogin(host->ports().data, "damaged", "老板", "807293");
    EXPECT_NE(r.status, 200);
    EXPECT_TRUE(r.error().contains("损坏")) << r.error().toStdString();
    EXPECT_EQ(fileHash(file), before);
    // The other data sets are served.
    EXPECT_TRUE(dataLogin(host->ports().data, "JQLKHL", "老板", "807293").result().toBool());
}

TEST(HardeningFaults, AMissingOrEmptyAccountStoreBesideDataSetsStopsTheStart)
{
    QTemporaryDir dir;
    {
        auto host = startHost(dir.path(), CloudLimits(), true);
        ASSERT_TRUE(host);
    }
    for (const char *f : {"control.db", "control.db-wal", "control.db-shm"})
        QFile::remove(dir.filePath(f));
    QString error;
    EXPECT_FALSE(startHost(dir.path(), CloudLimits(), true, &error));
    EXPECT_TRUE(error.contains("account store") && error.contains("missing") && error.contains("1 data sets"))
        << error.toStdString();

    QTemporaryDir empty;
    {
        CloudOptions o;
        o.dataDir = empty.path();
        CloudHost admin(o);   // not started: creates a data set without any account
        ASSERT_TRUE(admin.createDataSet("orphan", "老板", hexOf("1"), "店", "", ""));
    }
    EXPECT_FALSE(startHost(empty.path(), CloudLimits(), false, &error));
    EXPECT_TRUE(error.contains("holds no account")) << error.toStdString();
    // Without data sets an empty store is a new cloud.
    QTemporaryDir fresh;
    EXPECT_TRUE(startHost(fresh.path(), CloudLimits(), false));
}

TEST(HardeningFaults, AWeakSecretIsRefused)
{
    const struct {
        QByteArray secret;
        bool ok;
    } cases[] = {
        {QByteArray(32, '\0'), false},
        {QByteArray(64, 'a'), false},
        {tavrin::cloud::randomBytes(16), false},
        {tavrin::cloud::randomBytes(32), true},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        QFile f(dir.filePath("secret.key"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.secret);
        f.close();
        tavrin::cloud::TokenSigner signer;
        QString error;
        EXPECT_EQ(signer.load(dir.path(), &error), c.ok) << c.secret.toHex().toStdString();
        if (!c.ok) {
            EXPECT_TRUE(error.contains("weak")) << error.toStdString();
        }
    }
}

namespace {

// A full disk as SQLite meets it: writes and truncations that would make a file longer fail with
// SQLITE_FULL; everything else goes to the system's own file layer.
struct FullDisk {
    struct File {
        sqlite3_file base;
        sqlite3_file *real;
    };
    static std::atomic<bool> full;
    static sqlite3_vfs *real;
    static sqlite3_vfs vfs;
    static sqlite3_io_methods methods;

    static sqlite3_file *inner(sqlite3_file *f) { return reinterpret_cast<File *>(f)->real; }
    static bool grows(sqlite3_file *f, sqlite3_int64 end)
    {
        sqlite3_int64 size = 0;
        return full && inner(f)->pMethods->xFileSize(inner(f), &size) == SQLITE_OK && end > size;
    }
    static int xClose(sqlite3_file *f)
    {
        const int rc = inner(f)->pMethods->xClose(inner(f));
        sqlite3_free(inner(f));
        return rc;
    }
    static int xRead(sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return inner(f)->pMethods->xRead(inner(f), b, n, o); }
    static int xWrite(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
    {
        return grows(f, o + n) ? SQLITE_FULL : inner(f)->pMethods->xWrite(inner(f), b, n, o);
    }
    static int xTruncate(sqlite3_file *f, sqlite3_int64 s)
    {
        return grows(f, s) ? SQLITE_FULL : inner(f)->pMethods->xTruncate(inner(f), s);
    }
    static int xSync(sqlite3_file *f, int fl) { return inner(f)->pMethods->xSync(inner(f), fl); }
    static int xFileSize(sqlite3_file *f, sqlite3_int64 *s) { return inner(f)->pMethods->xFileSize(inner(f), s); }
    static int xLock(sqlite3_file *f, int l) { return inner(f)->pMethods->xLock(inner(f), l); }
    static int xUnlock(sqlite3_file *f, int l) { return inner(f)->pMethods->xUnlock(inner(f), l); }
    static int xCheck(sqlite3_file *f, int *r) { return inner(f)->pMethods->xCheckReservedLock(inner(f), r); }
    static int xControl(sqlite3_file *f, int op, void *a) { return inner(f)->pMethods->xFileControl(inner(f), op, a); }
    static int xSector(sqlite3_file *f) { return inner(f)->pMethods->xSectorSize(inner(f)); }
    static int xDevice(sqlite3_file *f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); }
    static int xShmMap(sqlite3_file *f, int p, int s, int e, void volatile **m) { return inner(f)->pMethods->xShmMap(inner(f), p, s, e, m); }
    static int xShmLock(sqlite3_file *f, int o, int n, int fl) { return inner(f)->pMethods->xShmLock(inner(f), o, n, fl); }
    static void xShmBarrier(sqlite3_file *f) { inner(f)->pMethods->xShmBarrier(inner(f)); }
    static int xShmUnmap(sqlite3_file *f, int d) { return inner(f)->pMethods->xShmUnmap(inner(f), d); }
    static int xFetch(sqlite3_file *f, sqlite3_int64 o, int n, void **p) { return inner(f)->pMethods->xFetch(inner(f), o, n, p); }
    static int xUnfetch(sqlite3_file *f, sqlite3_int64 o, void *p) { return inner(f)->pMethods->xUnfetch(inner(f), o, p); }

    static int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
    {
        auto *file = reinterpret_cast<File *>(f);
        file->real = static_cast<sqlite3_file *>(sqlite3_malloc(real->szOsFile));
        std::memset(file->real, 0, size_t(real->szOsFile));
        const int rc = real->xOpen(real, name, file->real, flags, outFlags);
        if (rc != SQLITE_OK || !file->real->pMethods) {
            sqlite3_free(file->real);
            file->base.pMethods = nullptr;
            return rc;
        }
        methods.iVersion = file->real->pMethods->iVersion;
        file->base.pMethods = &methods;
        return SQLITE_OK;
    }

    // Makes this the default file layer (for connections opened from now on).
    static void install()
    {
        if (!real) {
            real = sqlite3_vfs_find(nullptr);
            vfs = *real;
            vfs.zName = "fulldisk";
            vfs.szOsFile = int(sizeof(File));
            vfs.xOpen = xOpen;
            vfs.pAppData = nullptr;
            methods = {3, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheck, xControl, xSector,
                       xDevice, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch};
        }
        sqlite3_vfs_register(&vfs, 1);
    }
    static void uninstall() { sqlite3_vfs_register(real, 1); }
};
std::atomic<bool> FullDisk::full{false};
sqlite3_vfs *FullDisk::real = nullptr;
sqlite3_vfs FullDisk::vfs;
sqlite3_io_methods FullDisk::methods;

} // namespace

TEST(HardeningFaults, OnAFullDiskTheServersStartAndServeReadsAndLogins)
{
    QTemporaryDir dir;
    {
        auto host = startHost(dir.path(), CloudLimits(), true);
        ASSERT_TRUE(host);
    }
    FullDisk::install();
    FullDisk::full = true;
    QString error;
    auto host = startHost(dir.path(), CloudLimits(), true, &error);
    EXPECT_TRUE(host) << error.toStdString();
    if (host) {
        EXPECT_TRUE(cloudLogin(host->ports().control, "JQLKHL", "807293").outs().at(21).toBool());
        const Reply l = dataLogin(host->ports().data, "JQLKHL", "老板", "807293");
        ASSERT_TRUE(l.result().toBool());
        const std::map<std::string, std::string> h{{"X-Session", l.body.value("session").toString().toStdString()}};
        Reply r = call(host->ports().data, kDataClass, "DATASRV_GET_ONLYVALUE", {1, "JQLKHL", "select FUserName from cq_user"}, h);
        EXPECT_EQ(r.outs().at(0).toString(), "老板");
        r = call(host->ports().data, kDataClass, "DATASRV_SET_COMPLEXDATA",
                 {1, "JQLKHL", "insert into piOperation(FMEMO) values('" + QString(20000, 'x') + "')"}, h);
        EXPECT_FALSE(r.result().toBool());
        EXPECT_TRUE(r.outs().at(0).toString().contains("磁盘已满")) << r.outs().at(0).toString().toStdString();
        host.reset();
    }
    FullDisk::full = false;
    FullDisk::uninstall();
}

TEST_F(Hardening, TheShopsOwnTablesStayItsOwnWhileTheShippedOnesCannotBeChanged)
{
    // (The changes refused are among the hostile SQL above.) The shop's own tables stay its own;
    // the shipped ones keep their rows and logins work.
    ASSERT_TRUE(batch("create table w_own(a)\r\ncreate index w_own_a on w_own(a)\r\nalter table w_own add column b\r\n"
                      "drop table w_own\r\ndelete from piOperation\r\nupdate cq_user set FMEMO='x' where FUserID=1"));
    EXPECT_EQ(value("select count(*) from V_STOCKBILL"), "0");
    EXPECT_TRUE(call(CloudEnv::ports().data, kDataClass, "DATASRV_GET_LOGIN", {1, name, "老板", hexOf("807293"), "pc", "ip", false})
                    .result()
                    .toBool());
}

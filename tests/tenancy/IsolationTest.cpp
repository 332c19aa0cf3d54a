// One shop, or a stranger, cannot take the cloud from the other shops: a shop's backups share its
// workers, client SQL has a memory ceiling and a watchdog, work sessions are capped and those ended
// to make room hear why, guessing from one address keeps only that address out, a file that is no
// data set is refused and never rebuilt, and durations ignore steps of the wall clock. Shop B works
// from another loopback address (127.0.0.2) during each attack.
#include "TwoShops.h"

#include "CloudHostImpl.h"
#include "DataServer.h"
#include "Sqlite.h"
#include "Throttle.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <sqlite3.h>

#include <atomic>
#include <dlfcn.h>
#include <future>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <time.h>
#include <unistd.h>

using namespace cloudtest;
using tavrin::cloud::CloudHost;
using tavrin::cloud::CloudLimits;
using tavrin::cloud::Db;
using tavrin::cloud::DbRole;
using tavrin::cloud::SqlError;

// The wall clock of this test program can be stepped (CLOCK_REALTIME, gettimeofday and time, as
// the servers' code and libraries read them); the monotonic clock is left alone.
namespace {
std::atomic<long long> g_wallStepNs{0};
}

extern "C" int clock_gettime(clockid_t id, struct timespec *ts) noexcept
{
    using Fn = int (*)(clockid_t, struct timespec *);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "clock_gettime"));
    const int rc = real(id, ts);
    const long long step = g_wallStepNs.load(std::memory_order_relaxed);
    if (rc == 0 && step != 0 && (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE)) {
        long long ns = (long long)ts->tv_sec * 1000000000LL + ts->tv_nsec + step;
        ts->tv_sec = time_t(ns / 1000000000LL);
        ts->tv_nsec = long(ns % 1000000000LL);
    }
    return rc;
}

extern "C" int gettimeofday(struct timeval *__restrict tv, void *__restrict) noexcept
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
    return 0;
}

extern "C" time_t time(time_t *out) noexcept
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    if (out)
        *out = ts.tv_sec;
    return ts.tv_sec;
}

namespace {

struct WallStep {
    explicit WallStep(long long seconds) { g_wallStepNs = seconds * 1000000000LL; }
    ~WallStep() { g_wallStepNs = 0; }
};


int openDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size()); }


// Runs the endless select on db and returns why it stopped (empty when it ended well); after 30 s
// without an end it is interrupted, so that a missing time limit fails the test rather than hangs it.
QString runEndless(Db &db)
{
    auto run = std::async(std::launch::async, [&] {
        try {
            db.row(kEndless);
            return QString();
        } catch (const SqlError &e) {
            return e.message();
        }
    });
    if (run.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        sqlite3_interrupt(db.handle());
    return run.get();
}

} // namespace

TEST_F(TwoShops, AShopsBackupsShareItsWorkersAndAreNeverBackedUpThemselves)
{
    CloudLimits l;
    l.workers = 4;   // a share of 2 per shop
    start(l);
    ASSERT_TRUE(Caller("127.0.0.1", port()).call("DATASRV_BACKUP_USERDATA", {"JQLKHL", "JQLKHL(b1)"}, sessionA).result().toBool());
    const QString backup = sessionOf(loginFrom("127.0.0.1", port(), "JQLKHL(b1)", "老板", "807293"));
    ASSERT_FALSE(backup.isEmpty());

    // Two endless selects of the shop and two of its backup: the shop holds two workers, not four.
    std::vector<std::unique_ptr<Caller>> attack;
    for (const auto &[dataSet, session] : {std::pair{QStringLiteral("JQLKHL"), sessionA}, {"JQLKHL", sessionA},
                                           {"JQLKHL(b1)", backup}, {"JQLKHL(b1)", backup}}) {
        attack.push_back(std::make_unique<Caller>("127.0.0.1", port()));
        ASSERT_TRUE(attack.back()->send("DATASRV_GET_DATASET_SIMPLE", {1, dataSet, kEndless}, session));
    }
    // B's reads answer while all four still run or wait (none has come back: they end only when
    // their clients hang up, or at the 60 s limit).
    std::atomic<int> attackBack{0};
    std::vector<std::thread> watchers;
    for (auto &a : attack)
        watchers.emplace_back([&a, &attackBack] {
            a->reply();
            ++attackBack;
        });
    for (int i = 0; i < 10; ++i) {
        const Reply r = readB();
        EXPECT_EQ(r.status, 200) << r.error().toStdString();
        EXPECT_EQ(r.outs().at(0).toString(), "1");
    }
    EXPECT_EQ(attackBack, 0);
    for (auto &a : attack)
        a->shutDown();   // the clients go: their statements stop
    for (auto &t : watchers)
        t.join();

    // A backup of a backup is refused; backups count for the shop.
    EXPECT_FALSE(Caller("127.0.0.1", port()).call("DATASRV_BACKUP_USERDATA", {"JQLKHL(b1)", "JQLKHL(b1)(x)"}, backup).result().toBool());
    EXPECT_FALSE(host->dataSetExists("JQLKHL(b1)(x)"));
    EXPECT_EQ(tavrin::cloud::DataSetStore::shopOf("JQLKHL(b1)"), "JQLKHL");
    EXPECT_EQ(store().backupCount("JQLKHL"), 1);
}

TEST_F(TwoShops, ClientSqlHasAMemoryCeilingAndATimeLimitThatOtherShopsNeverNotice)
{
    CloudLimits l;
    l.sqlMemoryMb = 96;   // for the whole process, while this host runs
    l.sqlSeconds = 1;
    start(l);
    // Sorting rows of 10 MB: each call stops with "out of memory", at its temporary disk or at its
    // time limit.
    const char *sort = "with recursive n(i) as (select 1 union all select i+1 from n where i<200) "
                       "select i, randomblob(10000000) b from n order by random()";
    std::vector<std::future<Reply>> attack;
    for (int i = 0; i < 4; ++i)
        attack.push_back(std::async(std::launch::async, [&] {
            return Caller("127.0.0.1", port()).call("DATASRV_GET_DATASET_SIMPLE", {1, "JQLKHL", sort}, sessionA);
        }));
    int bReads = 0;
    while (std::any_of(attack.begin(), attack.end(),
                       [](auto &f) { return f.wait_for(std::chrono::seconds(0)) != std::future_status::ready; })) {
        const Reply r = readB();
        EXPECT_EQ(r.status, 200) << r.error().toStdString();
        ++bReads;
    }
    for (auto &f : attack) {
        const Reply r = f.get();
        EXPECT_EQ(r.status, 500);
        EXPECT_TRUE(r.error().contains("内存") || r.error().contains("temp-mb") || r.error().contains("时间限制"))
            << r.error().toStdString();
    }
    EXPECT_GT(bReads, 0);
    EXPECT_EQ(readB().status, 200);
    host.reset();
    CloudLimits().applyToProcess();
}

TEST(IsolationDb, TheWatchdogStopsAStatementWhereTheProgressHandlerIsNotCalled)
{
    QTemporaryDir dir;
    auto db = Db::open(dir.filePath("x.db"), DbRole::Client, true);
    sqlite3_progress_handler(db->handle(), 0, nullptr, nullptr);   // as inside SQLite's sorter
    db->setTimeLimit(300);
    const QString why = runEndless(*db);
    EXPECT_TRUE(why.contains("时间限制")) << why.toStdString();
}

TEST(IsolationDb, DefaultsAndGeneratedColumnsCannotCallWhatStatementsMayNot)
{
    QTemporaryDir dir;
    {
        // A schema the client did not write through its own connection (a file copied in, say).
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(dir.filePath("x.db").toUtf8().constData(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "create table d(a, b default (json('{}'))); create table g(a, b as (json('{}')))",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    }
    auto db = Db::open(dir.filePath("x.db"), DbRole::Client);
    EXPECT_THROW(db->row("select json('{}')"), SqlError);   // outside the allow-list
    for (const char *sql : {"insert into d(a) values(1)", "insert into g(a) values(1)"}) {
        try {
            db->exec(sql);
            FAIL() << sql << ": the function ran";
        } catch (const SqlError &e) {
            EXPECT_TRUE(e.message().contains("不允许在此使用") || e.message().contains("无权")) << e.message().toStdString();
        }
    }
}

TEST_F(TwoShops, WorkSessionsAreCappedPerUserAndShopAndDescriptorsStayBounded)
{
    CloudLimits l;
    l.sessionsPerUser = 3;
    l.sessionsPerShop = 5;
    start(l);
    ASSERT_TRUE(Caller("127.0.0.1", port()).call("DATASRV_SET_COMPLEXDATA",
                                                 {1, "JQLKHL", "insert into cq_user(FUserID,FUserCode,FUserName,FPassword,FValid,FIfAdmin) "
                                                               "values(7,'007','店员','" + hexOf("1") + "',1,0)"},
                                                 sessionA)
                    .result()
                    .toBool());
    auto touchWorkTable = [&](const char *user, const char *pwd) {
        const QString s = sessionOf(loginFrom("127.0.0.1", port(), "JQLKHL", user, pwd));
        const Reply r = Caller("127.0.0.1", port()).call("DATASRV_SET_COMPLEXDATA", {1, "JQLKHL", "insert into R_CHART_TEMP(FXVALUE) values('x')"}, s);
        EXPECT_TRUE(r.result().toBool()) << r.outs().at(0).toString().toStdString();
        return s;
    };
    const QString oldest = touchWorkTable("老板", "807293");
    const int fdsBefore = openDescriptors();
    for (int i = 0; i < 40; ++i)
        touchWorkTable("老板", "807293");
    EXPECT_EQ(store().sessionCount(), 3);   // the user's three newest
    for (int i = 0; i < 10; ++i)
        touchWorkTable("店员", "1");
    EXPECT_EQ(store().sessionCount(), 5);   // the shop's five newest
    EXPECT_LE(openDescriptors(), fdsBefore + 3 * 5);
    // A session ended to make room is told so, rather than finding its work tables empty.
    const Reply ended = Caller("127.0.0.1", port()).call("DATASRV_GET_RECORDCOUNT", {1, "JQLKHL", "select * from R_CHART_TEMP"}, oldest);
    EXPECT_EQ(ended.status, 403);
    EXPECT_EQ(ended.body.value("reason").toString(), "session-ended");
    EXPECT_TRUE(ended.error().contains("同一用户同时登录的会话过多（最多3个）")) << ended.error().toStdString();
    // Shop B logs in and reads meanwhile.
    const Reply b = loginFrom("127.0.0.2", port(), "shopB", "老板", "222222");
    ASSERT_TRUE(b.result().toBool()) << b.outs().at(5).toString().toStdString();
    sessionB = sessionOf(b);
    EXPECT_EQ(readB().status, 200);
}

TEST_F(TwoShops, AStrangerGuessingAUsersPasswordKeepsOutOnlyHimself)
{
    CloudLimits l;
    l.accountFreeTries = 3;
    l.accountLockoutTries = 4;
    l.accountDelayMs = 200;
    start(l);
    const QString locked = QStringLiteral("锁定");
    for (int i = 0; i < 10; ++i)
        loginFrom("127.0.0.9", port(), "shopB", "老板", "wrong");
    EXPECT_TRUE(loginFrom("127.0.0.9", port(), "shopB", "老板", "222222").outs().at(5).toString().contains(locked));
    // The owner, and anyone else with the right password, logs in from another address.
    EXPECT_TRUE(loginFrom("127.0.0.2", port(), "shopB", "老板", "222222").result().toBool());
    const Reply other = loginFrom("127.0.0.3", port(), "shopB", "老板", "222222");
    ASSERT_TRUE(other.result().toBool());
    sessionB = sessionOf(other);
    EXPECT_EQ(readB().status, 200);
}

TEST(IsolationFaults, AnEmptyOrTableLessDataSetFileIsRefusedAndNeverRebuilt)
{
    QTemporaryDir dir;
    auto host = startHost(dir.path(), CloudLimits());
    ASSERT_TRUE(host);
    const QString empty = host->dataSetPath("empty0");
    const QString tableless = host->dataSetPath("notables");
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    {
        auto db = Db::open(tableless, DbRole::Admin, true);
        db->execScript("PRAGMA user_version=7");
    }
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        warnings << m;
    });
    for (const QString &file : {empty, tableless}) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        const QByteArray before = f.readAll();
        f.close();
        const QString name = QFileInfo(file).completeBaseName();
        const Reply r = loginFrom("127.0.0.1", host->ports().data, name, "老板", "807293");
        EXPECT_NE(r.status, 200) << name.toStdString();
        EXPECT_TRUE(r.error().contains("损坏")) << r.error().toStdString();
        f.open(QIODevice::ReadOnly);
        EXPECT_EQ(f.readAll(), before) << name.toStdString();
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.join('\n').contains("empty0 is damaged and refused: the file is empty")) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings.join('\n').contains("notables is damaged and refused: the file holds no data set")) << warnings.join('\n').toStdString();
    EXPECT_TRUE(loginFrom("127.0.0.2", host->ports().data, "JQLKHL", "老板", "807293").result().toBool());
}

TEST_F(TwoShops, DelaysAndTimeLimitsRunOnASteadyClockWhenTheWallClockStepsBack)
{
    CloudLimits l;
    l.accountFreeTries = 0;
    start(l);
    // A login delay of one second stays one second.
    loginFrom("127.0.0.9", port(), "shopB", "老板", "wrong");
    const qint64 wallBefore = QDateTime::currentSecsSinceEpoch();
    {
        WallStep back(-3600);
        ASSERT_LT(QDateTime::currentSecsSinceEpoch(), wallBefore - 3500);   // the step is seen
        const QString hint = loginFrom("127.0.0.9", port(), "shopB", "老板", "222222").outs().at(5).toString();
        EXPECT_TRUE(hint.contains("请1秒后再试")) << hint.toStdString();
        // The session's token still holds, and a statement still stops at its time limit.
        EXPECT_EQ(readB().status, 200);
        QTemporaryDir dbDir;
        auto db = Db::open(dbDir.filePath("x.db"), DbRole::Client, true);
        db->setTimeLimit(300);
        g_wallStepNs = -7200LL * 1000000000LL;   // steps back again while it runs
        const QString why = runEndless(*db);
        EXPECT_TRUE(why.contains("时间限制")) << why.toStdString();
    }
}

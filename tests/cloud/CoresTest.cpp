// The cores shared by shop: what a call is charged is the CPU time its steps used, a call in its
// first slice takes the turn of a call past its own, turns free are taken and given back without
// the shared lock, a statement of few long steps runs only with a turn, and what one call's SQL
// may hold is bounded. And the ledger: its rows name the settings the README lists.
#include "support/SourcePaths.h"
#include "support/Wait.h"

#include "CallContext.h"
#include "CpuTurns.h"
#include "Ledger.h"
#include "Sqlite.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <future>

using tavrin::cloud::CallContext;
using tavrin::cloud::CpuTurns;
using tavrin::cloud::Db;
using tavrin::cloud::DbRole;
using tavrin::cloud::SqlError;
using tavrin::cloud::Stmt;

namespace {

// Burns the calling thread's CPU for ms milliseconds of its own CPU time.
void burnCpu(double ms)
{
    const int64_t start = CpuTurns::threadCpuNs();
    volatile uint64_t x = 1;
    while (double(CpuTurns::threadCpuNs() - start) / 1e6 < ms)
        for (int i = 0; i < 10000; ++i)
            x = x * 6364136223846793005ull + 1;
}

// The SQL memory the heavy-turn cases run in (512 MB when the process sets none), the memory one call
// may hold set to num/den of it; what was set before comes back however the case ends, and so do the
// heavy turns' wait and slice.
struct HeavyTurnMemory {
    HeavyTurnMemory(qint64 num, qint64 den)
        : wasCall(tavrin::cloud::sqlCallMemoryLimit()), wasLimit(tavrin::cloud::sqliteMemoryLimit())
    {
        namespace c = tavrin::cloud;
        if (wasLimit <= 0)
            c::setSqliteMemoryLimit(qint64(512) << 20);
        bound = c::sqliteMemoryLimit() * num / den;
        c::setSqlCallMemoryLimit(bound);
    }
    ~HeavyTurnMemory()
    {
        namespace c = tavrin::cloud;
        c::setSqlHeavyWaitMs(0);
        c::setSqlHeavySliceMs(-1);
        c::setSqlCallMemoryLimit(wasCall);
        if (wasLimit <= 0)
            c::setSqliteMemoryLimit(0);
    }
    const qint64 wasCall, wasLimit;
    qint64 bound = 0;
};

} // namespace

// One step of the holder burns 30 ms of CPU between two ticks: it is charged that time from its
// thread's CPU clock, and at its next tick a light shop's waiting call, which used nothing, takes the
// turn before the holder goes on.
TEST(Cores, ALongStepIsChargedItsCpuTimeAndGivesWayToALightShop)
{
    CpuTurns turns(1, std::chrono::milliseconds(0));
    CpuTurns::Holder heavy{"H"}, light{"L"};
    ASSERT_TRUE(turns.tick(heavy, {}));
    ASSERT_TRUE(turns.tick(heavy, {}));   // its clock is read from here on
    std::atomic<bool> lightRan{false};
    auto lighter = std::async(std::launch::async, [&] {
        const bool ok = turns.tick(light, {});
        lightRan = ok;
        turns.release(light);
        return ok;
    });
    ASSERT_TRUE(TAVRIN_WAIT(turns.waiting() == 1));
    burnCpu(30);
    EXPECT_TRUE(turns.tick(heavy, {}));   // gives way, and has the turn again once L is done
    EXPECT_TRUE(lightRan.load());
    EXPECT_TRUE(lighter.get());
    EXPECT_GE(turns.usedBy("H"), 29.0);
    EXPECT_GE(heavy.ownMs, 29.0);
    EXPECT_TRUE(heavy.holding);
    turns.release(heavy);
    EXPECT_EQ(turns.holding(), 0);
}

// With a slice longer than the test, only the first-slice rule moves the turn: a waiting call past
// its first slice waits for the holder's slice; a call in its first slice takes the turn at the
// holder's next tick; the turn then goes by use.
TEST(Cores, ACallInItsFirstSliceTakesTheTurnOfACallPastItsOwnAtItsNextTick)
{
    CpuTurns turns(1, std::chrono::hours(1));
    CpuTurns::Holder running{"A"}, later{"B"}, first{"C"};
    ASSERT_TRUE(turns.tick(running, {}));
    running.heldMs = later.heldMs = 1e7;   // both past their first slice
    auto laterTurn = std::async(std::launch::async, [&] { return turns.tick(later, {}); });
    ASSERT_TRUE(TAVRIN_WAIT(turns.waiting() == 1));
    EXPECT_TRUE(turns.tick(running, {}));
    EXPECT_TRUE(running.holding);
    auto firstTurn = std::async(std::launch::async, [&] { return turns.tick(first, {}); });
    ASSERT_TRUE(TAVRIN_WAIT(turns.waiting() == 2));
    auto runningNext = std::async(std::launch::async, [&] { return turns.tick(running, {}); });
    ASSERT_EQ(firstTurn.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(firstTurn.get());
    ASSERT_TRUE(TAVRIN_WAIT(turns.waiting() == 2));
    EXPECT_EQ(laterTurn.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    turns.release(first);
    EXPECT_TRUE(laterTurn.get());   // B used none of the cores, A some
    turns.release(later);
    EXPECT_TRUE(runningNext.get());
    turns.release(running);
    EXPECT_EQ(turns.holding(), 0);
    EXPECT_EQ(turns.waiting(), 0);
}

// The calls a shop asks for are those it has in the server, not only those at the turns: a shop
// with one call in the server goes before one with three (two waiting for workers), though it used
// the cores more lately.
TEST(Cores, TheShopWithFewerCallsInTheServerGoesFirst)
{
    CpuTurns turns(1, std::chrono::milliseconds(0));
    CpuTurns::Holder few{"Y"}, many{"X"};
    ASSERT_TRUE(turns.tick(few, {}));
    burnCpu(5);
    turns.release(few);
    std::vector<std::unique_ptr<CallContext>> calls;
    for (const char *key : {"X", "X", "X", "Y"}) {
        calls.push_back(std::make_unique<CallContext>("127.0.0.1", nullptr));
        calls.back()->setKey(key);
    }
    EXPECT_EQ(CpuTurns::callsInServer("X"), 3);
    ASSERT_TRUE(turns.tick(many, {}));
    auto fewer = std::async(std::launch::async, [&] { return turns.tick(few, {}); });
    ASSERT_TRUE(TAVRIN_WAIT(turns.waiting() == 1));
    ASSERT_GT(turns.usedBy("Y"), turns.usedBy("X"));
    auto manyNext = std::async(std::launch::async, [&] { return turns.tick(many, {}); });
    ASSERT_EQ(fewer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(fewer.get());
    turns.release(few);
    EXPECT_TRUE(manyNext.get());
    turns.release(many);
    calls.clear();
    EXPECT_EQ(CpuTurns::callsInServer("X"), 0);
}

// Turns free, nobody waiting: calls take and give back turns without the shared lock. Once a call
// waits, a turn given back goes to it.
TEST(Cores, WithTurnsFreeACallTakesAndGivesBackItsTurnWithoutTheLock)
{
    CpuTurns turns(2, std::chrono::milliseconds(20), std::chrono::hours(1));
    CpuTurns::Holder a{"A"}, b{"B"}, c{"C"};
    const uint64_t locked = turns.lockedPaths();
    ASSERT_TRUE(turns.tick(a, {}));
    ASSERT_TRUE(turns.tick(b, {}));
    EXPECT_EQ(turns.holding(), 2);
    turns.release(a);
    turns.release(b);
    EXPECT_EQ(turns.holding(), 0);
    EXPECT_EQ(turns.lockedPaths(), locked);
    ASSERT_TRUE(turns.tick(a, {}));
    ASSERT_TRUE(turns.tick(b, {}));
    auto waiter = std::async(std::launch::async, [&] { return turns.tick(c, {}); });
    ASSERT_TRUE(TAVRIN_WAIT(turns.waiting() == 1));
    turns.release(a);
    EXPECT_TRUE(waiter.get());
    EXPECT_GT(turns.lockedPaths(), locked);
    turns.release(b);
    turns.release(c);
    EXPECT_EQ(turns.holding(), 0);
}

namespace {
// A statement of few steps, each over megabytes (no progress tick comes between them).
const char kFewLongSteps[] = "select length(replace(printf('%.*c', 3000000, 'x'), 'x', 'yz'))";
} // namespace

// With every turn of the process held, such a statement of a call waits for a turn rather than
// running beside the holders, and runs once one is free; its CPU time is charged to its shop.
TEST(Cores, AStatementOfFewLongStepsRunsOnlyWithATurn)
{
    QTemporaryDir dir;
    auto db = Db::open(dir.filePath("x.db"), DbRole::Client, true);
    CpuTurns &turns = CpuTurns::process();
    std::vector<CpuTurns::Holder> busy(size_t(turns.count()), CpuTurns::Holder{"busy shop"});
    for (auto &h : busy)
        ASSERT_TRUE(turns.tick(h, {}));
    ASSERT_EQ(turns.holding(), turns.count());
    auto result = std::async(std::launch::async, [&] {
        CallContext call("127.0.0.1", nullptr);
        call.setKey("light shop");
        call.setWaitUntil(CallContext::Clock::now() + std::chrono::minutes(5));
        CallContext::Scope scope(&call);
        Stmt st(*db, kFewLongSteps);
        return st.step() ? st.value(0).toLongLong() : -1;
    });
    EXPECT_TRUE(TAVRIN_WAIT(turns.waiting() == 1));
    EXPECT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    for (auto &h : busy)
        turns.release(h);
    EXPECT_EQ(result.get(), 6000000);
    EXPECT_GT(turns.usedBy("light shop"), 0.0);
    EXPECT_EQ(turns.holding(), 0);
}

// A value past what one call's SQL may hold is refused with the reason in Chinese, the call's count
// going back to nothing; within it, and outside a call (the server's own work), it is made.
TEST(Cores, AValuePastWhatACallMayHoldIsRefusedWithAReason)
{
    QTemporaryDir dir;
    auto db = Db::open(dir.filePath("x.db"), DbRole::Client, true);
    const qint64 was = tavrin::cloud::sqlCallMemoryLimit();
    tavrin::cloud::setSqlCallMemoryLimit(8 << 20);
    {
        CallContext call("127.0.0.1", nullptr);
        call.setKey("shop");
        CallContext::Scope scope(&call);
        const struct {
            const char *sql;
            bool refused;
        } cases[] = {
            {"select length(printf('%.*c', 12000000, 'x'))", true},
            {"select length(replace(printf('%.*c', 3000000, 'x'), 'x', 'yz'))", true},
            {"select length(printf('%.*c', 2000000, 'x'))", false},
        };
        for (const auto &c : cases) {
            try {
                Stmt st(*db, c.sql);
                ASSERT_TRUE(st.step());
                EXPECT_FALSE(c.refused) << c.sql;
            } catch (const SqlError &e) {
                EXPECT_TRUE(c.refused) << c.sql << ": " << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QStringLiteral("内存"))) << e.message().toStdString();
                EXPECT_FALSE(e.message().contains(QStringLiteral("out of memory"))) << e.message().toStdString();
            }
            EXPECT_EQ(call.sqlHeld(), 0) << c.sql;
        }
    }
    Stmt own(*db, "select length(printf('%.*c', 12000000, 'x'))");
    ASSERT_TRUE(own.step());
    EXPECT_EQ(own.value(0).toLongLong(), 12000000);
    tavrin::cloud::setSqlCallMemoryLimit(was);
}

// Calls whose SQL would pass alone take the memory in turn: while one holds values past the heavy
// mark, another's waits for its turn (holding no core) and is served when the first gives its
// values back; one that waits past the wait is told the server is busy, and only a call needing
// more than one call may hold alone is told it needs more than the server allows.
TEST(Cores, HeavyStatementsWaitForTheirTurnAndAreToldBusyOnlyWhenTheWaitRunsOut)
{
    namespace c = tavrin::cloud;
    QTemporaryDir dir;
    // One turn: a call may hold more than a quarter of the SQL memory.
    const HeavyTurnMemory memory(3, 8);
    const qint64 bound = memory.bound;
    const int value = int(bound / 8);   // past the heavy mark (a 32nd of the bound), well within it
    const QString make = QStringLiteral("printf('%.*c', %1, 'x')").arg(value);
    // The holder: its value stays made while hold() waits to be let go (running nothing).
    std::promise<void> letGo;
    std::shared_future<void> gone = letGo.get_future().share();
    auto hold = [&] {
        return std::async(std::launch::async, [&] {
            auto db = Db::open(dir.filePath("a.db"), DbRole::Admin, true);
            sqlite3_create_function(db->handle(), "hold", 1, SQLITE_UTF8, &gone, [](sqlite3_context *ctx, int, sqlite3_value **v) {
                CallContext::current()->idleCpu();
                static_cast<std::shared_future<void> *>(sqlite3_user_data(ctx))->wait();
                sqlite3_result_int(ctx, sqlite3_value_bytes(v[0]));
            }, nullptr, nullptr);
            CallContext call("127.0.0.1", nullptr);
            call.setKey("大店");
            CallContext::Scope scope(&call);
            Stmt st(*db, QStringLiteral("select hold(%1)").arg(make));
            return st.step() ? st.value(0).toLongLong() : -1;
        });
    };
    auto holder = hold();
    auto run = [&](const QString &file, const QString &sql) {
        auto db = Db::open(dir.filePath(file), DbRole::Admin, true);
        CallContext call("127.0.0.2", nullptr);
        call.setKey(file.toStdString());
        CallContext::Scope scope(&call);
        try {
            Stmt st(*db, sql);
            return st.step() ? st.value(0).toString() : QString();
        } catch (const SqlError &e) {
            return e.message();
        }
    };
    EXPECT_TRUE(TAVRIN_WAIT(c::sqlHeavyHolding() == 1));
    auto waiter = std::async(std::launch::async, [&] { return run("b.db", QStringLiteral("select length(%1)").arg(make)); });
    EXPECT_TRUE(TAVRIN_WAIT(c::sqlHeavyWaiting() == 1));
    letGo.set_value();
    EXPECT_EQ(holder.get(), value);
    EXPECT_EQ(waiter.get(), QString::number(value));
    EXPECT_EQ(c::sqlHeavyHolding(), 0);

    // A wait that runs out: busy, not "more than the server allows".
    c::setSqlHeavyWaitMs(100);
    std::promise<void> letGo2;
    gone = letGo2.get_future().share();
    holder = hold();
    EXPECT_TRUE(TAVRIN_WAIT(c::sqlHeavyHolding() == 1));
    const QString busy = run("c.db", QStringLiteral("select length(%1)").arg(make));
    EXPECT_TRUE(busy.contains(QStringLiteral("繁忙"))) << busy.toStdString();
    EXPECT_FALSE(busy.contains(QStringLiteral("超过服务器的限制"))) << busy.toStdString();
    letGo2.set_value();
    EXPECT_EQ(holder.get(), value);
    // Past the bound alone: the call itself needs too much.
    const QString over = run("d.db", QStringLiteral("select length(printf('%.*c', %1, 'x'))").arg(bound + (1 << 20)));
    EXPECT_TRUE(over.contains(QStringLiteral("超过服务器的限制"))) << over.toStdString();
}

// Two turns: shop X holds both with long calls and its third waits; shop Y's one heavy call gets a
// turn before X's third, X's call that took a turn last stopped with the reason; once X's first
// ends, its third runs.
TEST(Cores, AShopHoldingBothHeavyTurnsGivesOneToAnotherShopsCall)
{
    namespace c = tavrin::cloud;
    QTemporaryDir dir;
    const HeavyTurnMemory memory(1, 4);   // two turns
    const qint64 bound = memory.bound;
    // The calls here hold their turns as long as the test says, however slowly the machine runs:
    // no holder gives way for the time it held.
    c::setSqlHeavySliceMs(qint64(24) * 3600 * 1000);
    const QString make = QStringLiteral("printf('%.*c', %1, 'x')").arg(bound / 8);
    // A call of shop key that holds its value until let go or stopped: its value, or the reason it
    // was stopped for (what the server answers such a call).
    auto hold = [&](const std::string &key, std::shared_future<void> letGo) {
        return std::async(std::launch::async, [&dir, &make, key, letGo]() mutable {
            auto db = Db::open(dir.filePath(QString::fromStdString(key) + ".db"), DbRole::Admin, true);
            sqlite3_create_function(db->handle(), "hold", 1, SQLITE_UTF8, &letGo, [](sqlite3_context *ctx, int, sqlite3_value **v) {
                CallContext::current()->idleCpu();
                auto *until = static_cast<std::shared_future<void> *>(sqlite3_user_data(ctx));
                while (until->wait_for(std::chrono::milliseconds(5)) != std::future_status::ready
                       && !CallContext::current()->gone()) {
                }
                sqlite3_result_int(ctx, sqlite3_value_bytes(v[0]));
            }, nullptr, nullptr);
            CallContext call("127.0.0.1", nullptr);
            call.setKey(key);
            CallContext::Scope scope(&call);
            QString answer;
            try {
                Stmt st(*db, QStringLiteral("select hold(%1)").arg(make));
                answer = st.step() ? st.value(0).toString() : QString();
            } catch (const SqlError &e) {
                answer = e.message();
            }
            return call.stopReason() ? QString::fromUtf8(call.stopReason()) : answer;
        });
    };
    std::promise<void> first, others;
    const std::shared_future<void> rest = others.get_future().share();
    std::future<QString> x1, x2, x3, y;
    // A failed step lets every call go before their futures are waited for.
    const auto letAllGo = qScopeGuard([&] {
        for (std::promise<void> *p : {&first, &others})
            try {
                p->set_value();
            } catch (const std::future_error &) {
            }
    });
    x1 = hold("X", first.get_future().share());
    ASSERT_TRUE(TAVRIN_WAIT(c::sqlHeavyHolding() == 1));
    x2 = hold("X", rest);
    ASSERT_TRUE(TAVRIN_WAIT(c::sqlHeavyHolding() == 2));
    x3 = hold("X", rest);
    ASSERT_TRUE(TAVRIN_WAIT(c::sqlHeavyWaiting() == 1));
    y = hold("Y", rest);
    // X's second gives way to Y; X's third still waits.
    const QString stopped = x2.get();
    EXPECT_TRUE(stopped.contains(QStringLiteral("让其他帐套的查询先进行"))) << stopped.toStdString();
    ASSERT_TRUE(TAVRIN_WAIT(c::sqlHeavyHolding() == 2 && c::sqlHeavyWaiting() == 1));
    first.set_value();
    EXPECT_EQ(x1.get().toLongLong(), bound / 8);
    others.set_value();
    EXPECT_EQ(y.get().toLongLong(), bound / 8);
    EXPECT_EQ(x3.get().toLongLong(), bound / 8);
    EXPECT_EQ(c::sqlHeavyHolding(), 0);
}

// Two shops each keep a long heavy call going, holding both turns: a third shop's heavy call is
// served, never told busy, as a long call gives its turn back at its next step (its slice made
// nothing here) and goes on after; both long calls end whole.
TEST(Cores, LongHeavyCallsGiveTheirTurnsRoundToAnotherShopsCall)
{
    namespace c = tavrin::cloud;
    QTemporaryDir dir;
    const HeavyTurnMemory memory(1, 4);   // two turns
    const qint64 bound = memory.bound;
    c::setSqlHeavySliceMs(0);
    const QString make = QStringLiteral("printf('%.*c', %1, 'x')").arg(bound / 8);
    std::promise<void> letGo;
    const std::shared_future<void> done = letGo.get_future().share();
    auto run = [&dir, done](const std::string &key, const QString &sql) {
        return std::async(std::launch::async, [&dir, key, sql, done] {
            auto db = Db::open(dir.filePath(QString::fromStdString(key) + ".db"), DbRole::Admin, true);
            std::shared_future<void> until = done;
            sqlite3_create_function(db->handle(), "going", 0, SQLITE_UTF8, &until, [](sqlite3_context *ctx, int, sqlite3_value **) {
                const auto *until = static_cast<std::shared_future<void> *>(sqlite3_user_data(ctx));
                sqlite3_result_int(ctx, until->wait_for(std::chrono::seconds(0)) != std::future_status::ready);
            }, nullptr, nullptr);
            CallContext call("127.0.0.1", nullptr);
            call.setKey(key);
            CallContext::Scope scope(&call);
            try {
                Stmt st(*db, sql);
                return st.step() ? st.value(0).toString() : QString();
            } catch (const SqlError &e) {
                return e.message();
            }
        });
    };
    const QString longCall = QStringLiteral("select length(b) + count(*) from (select %1 as b), (with recursive n(i) as "
                                            "(select 1 union all select i+1 from n where going()) select i from n)")
                                 .arg(make);
    auto x1 = run("X1", longCall);
    ASSERT_TRUE(TAVRIN_WAIT(c::sqlHeavyHolding() == 1));
    auto x2 = run("X2", longCall);
    ASSERT_TRUE(TAVRIN_WAIT(c::sqlHeavyHolding() == 2));
    EXPECT_EQ(run("Y", QStringLiteral("select length(%1)").arg(make)).get(), QString::number(bound / 8));
    letGo.set_value();
    EXPECT_GT(x1.get().toLongLong(), bound / 8);
    EXPECT_GT(x2.get().toLongLong(), bound / 8);
    EXPECT_EQ(c::sqlHeavyHolding(), 0);
}

// Every setting a ledger row names is a limit of the README's table, and every row is listed.
TEST(Ledger, ItsRowsNameTheLimitsOfTheReadme)
{
    QFile f(tavrin::test::sourceDir() + QStringLiteral("/README.md"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString readme = QString::fromUtf8(f.readAll());
    QSet<QString> limits;
    static const QRegularExpression row(QStringLiteral("^\\| (`[a-z-]+`(?:, `[a-z-]+`)*) \\|"),
                                        QRegularExpression::MultilineOption);
    static const QRegularExpression name(QStringLiteral("`([a-z-]+)`"));
    for (auto m = row.globalMatch(readme); m.hasNext();)
        for (auto n = name.globalMatch(m.next().captured(1)); n.hasNext();)
            limits.insert(n.next().captured(1));
    ASSERT_GT(limits.size(), 30);
    const int at = readme.indexOf(QStringLiteral("One ledger (`cloud/Ledger.h`)"));
    ASSERT_GE(at, 0);
    const QString listed = readme.mid(at, readme.indexOf(QStringLiteral("\n\n"), at) - at).simplified();
    for (const tavrin::cloud::LedgerRow &r : tavrin::cloud::ledger()) {
        for (const QString &l : QString::fromUtf8(r.limits).split(QStringLiteral(", "))) {
            if (!l.startsWith(QLatin1Char('('))) {
                EXPECT_TRUE(limits.contains(l)) << r.name << ": " << l.toStdString();
            }
        }
        EXPECT_TRUE(listed.contains(QString::fromUtf8(r.name), Qt::CaseInsensitive)) << r.name;
    }
}

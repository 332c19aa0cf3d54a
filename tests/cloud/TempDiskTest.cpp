// What the client's SQL leaves behind and takes of the disk: no TEMP object it makes outlives its
// statement or is seen by another login; its temporary files (sorts, temporary B-trees) are
// bounded per call and per shop (temp-mb) and stop short of the disk's last free space, with the
// reason. Shop B works from its own address (127.0.0.2) during each attack.
#include "ShopPair.h"

#include "CloudHostImpl.h"
#include "Sqlite.h"
#include "Ledger.h"
#include "TempDisk.h"

#include <atomic>
#include <future>

#include <sys/stat.h>

using namespace cloudtest;
using tavrin::cloud::Db;
using tavrin::cloud::DbRole;
using tavrin::cloud::SqlError;
using tavrin::cloud::TempDisk;

namespace tempdisktest {

// A sort of rows x 10 KB: larger than a connection's sort memory, so it goes to temporary files;
// answers the number of rows.
QString sortSql(int rows)
{
    return QStringLiteral("select count(*) from (with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                          "select i, randomblob(10000) b from n order by random() limit 1000000000)")
        .arg(rows);
}

class TempObjects : public ShopPair {};
class TempDiskBound : public ShopPair {
protected:
    TempDisk &disk() { return host->impl().store.tempDisk(); }
};


TEST_F(TempObjects, ClientSqlMakesNoTempObjectAnotherLoginCouldSee)
{
    ASSERT_TRUE(dataA("127.0.0.1", "DATASRV_SET_COMPLEXDATA", {"create table if not exists mytab(a)"}).result().toBool());
    const char *const makers[] = {
        "create table temp.x(a)",
        "create table temp.x as select 1 a",
        "create temp table y(a)",
        "create view temp.v as select 1 a",
        "create temp view w as select 1 a",
        "create trigger temp.t after insert on mytab begin update mytab set a=a+1; end",
        "create temp trigger u after insert on mytab begin update mytab set a=a+1; end",
        "create trigger \"TEMP\" . z after insert on mytab begin select 1; end",
    };
    for (const char *sql : makers) {
        // As a read, a batch and one statement, each on whichever pooled connection it gets.
        const Reply read = dataA("127.0.0.5", "DATASRV_GET_DATASET_SIMPLE", {QString::fromLatin1(sql) + ";select 1"});
        EXPECT_EQ(read.status, 500) << sql;
        const Reply batch = dataA("127.0.0.5", "DATASRV_SET_COMPLEXDATA", {QString::fromLatin1(sql) + "\r\ninsert into mytab values(1)"});
        EXPECT_FALSE(batch.result().toBool()) << sql;
        const Reply one = dataA("127.0.0.5", "DATASRV_SET_SIMPLEVALUE", {QString::fromLatin1(sql)});
        EXPECT_FALSE(one.result().toBool()) << sql;
    }
    expectShopBServed();
    // Nothing TEMP on any connection another login of the shop gets, and the batch with the
    // trigger left no row either.
    const QString other = login("127.0.0.1", "JQLKHL", "807293");
    for (int i = 0; i < 12; ++i) {
        const Reply r = callFrom("127.0.0.1", host->ports().data, kDataClass, "DATASRV_GET_ONLYVALUE",
                                 {1, "JQLKHL", "select (select count(*) from temp.sqlite_master)||'/'||(select count(*) from mytab)"},
                                 other);
        EXPECT_EQ(r.outs().at(0).toString(), "0/0");
    }
    // Work tables stay the session's own (their TEMP shadows are the server's).
    ASSERT_TRUE(dataA("127.0.0.1", "DATASRV_SET_COMPLEXDATA", {"insert into R_CHART_TEMP(FXVALUE) values('x')"}).result().toBool());
    EXPECT_EQ(dataA("127.0.0.1", "DATASRV_GET_ONLYVALUE", {"select count(*) from R_CHART_TEMP"}).outs().at(0).toString(), "1");
    ASSERT_TRUE(dataA("127.0.0.1", "DATASRV_SET_COMPLEXDATA", {"delete from R_CHART_TEMP"}).result().toBool());
}

TEST_F(TempDiskBound, OneCallsSortStopsAtTempMbWithItsReason)
{
    // A small sort goes through; one of 6 MB stops at 2 MB of temporary files.
    EXPECT_EQ(dataA("127.0.0.1", "DATASRV_GET_ONLYVALUE", {sortSql(100)}).outs().at(0).toString(), "100");
    auto attack = std::async(std::launch::async, [&] { return dataA("127.0.0.5", "DATASRV_GET_DATASET_SIMPLE", {sortSql(600)}); });
    expectShopBServed();
    const Reply r = attack.get();
    EXPECT_EQ(r.status, 500);
    EXPECT_TRUE(r.error().contains("temp-mb")) << r.error().toStdString();
    EXPECT_EQ(disk().heldBytes(), 0);
    // A batch that sorts as it writes stops the same way, and writes nothing.
    ASSERT_TRUE(dataA("127.0.0.1", "DATASRV_SET_COMPLEXDATA", {"create table if not exists big(i, b)"}).result().toBool());
    const Reply w = dataA("127.0.0.5", "DATASRV_SET_COMPLEXDATA",
                          {"insert into big " + sortSql(600).replace("select count(*) from", "select i, b from")});
    EXPECT_FALSE(w.result().toBool());
    EXPECT_TRUE(w.outs().at(0).toString().contains("temp-mb")) << w.outs().at(0).toString().toStdString();
    EXPECT_EQ(dataA("127.0.0.1", "DATASRV_GET_ONLYVALUE", {"select count(*) from big"}).outs().at(0).toString(), "0");
    expectShopBServed();
}

TEST_F(TempDiskBound, NearlyFullDiskStopsTemporaryFilesWhileOthersWriteSortAndLogIn)
{
    // The disk has 1 MB above the reserve (100 MB), less what the temporary files take.
    disk().setFreeSpaceProbe([this] { return (qint64(101) << 20) - disk().heldBytes(); });
    const Reply r = dataA("127.0.0.5", "DATASRV_GET_DATASET_SIMPLE", {sortSql(600)});
    EXPECT_EQ(r.status, 500);
    EXPECT_TRUE(r.error().contains(QStringLiteral("磁盘空间将满"))) << r.error().toStdString();
    expectShopBServed();
    disk().setFreeSpaceProbe(nullptr);
}

// The files a shop's calls still hold count for its next call: together they stay within temp-mb.
TEST(TempDiskShop, ShopsCallsTogetherStayWithinTheBound)
{
    QTemporaryDir dir;
    TempDisk disk(dir.filePath("tmp"), TempDisk::Limits{8LL << 20, 8LL << 20, 0});
    const QString file = dir.filePath("x.db");
    Db::open(file, DbRole::Admin, true)->execScript("PRAGMA journal_mode=WAL");
    auto first = Db::open(file, DbRole::Client);
    auto second = Db::open(file, DbRole::Client);
    auto third = Db::open(file, DbRole::Client);
    for (Db *db : {first.get(), second.get(), third.get()})
        db->setCacheBytes(2 << 20);
    // The first call's sort of 5 MB stays open (its first row read): its files stay the shop's.
    std::optional<tavrin::cloud::Stmt> open;
    {
        TempDisk::CallScope call(disk, "A");
        open.emplace(*first, sortSql(500).replace("select count(*) from", "select i, b from"));
        ASSERT_TRUE(open->step());
        EXPECT_GT(call.bytes(), 2 << 20);
    }
    EXPECT_GT(disk.shopBytes("A"), 2 << 20);
    // A second call of the shop is refused where both together pass the bound; another shop's is not.
    {
        TempDisk::CallScope call(disk, "A");
        EXPECT_THROW(tavrin::cloud::Stmt(*second, sortSql(500)).step(), SqlError);
        EXPECT_TRUE(TempDisk::lastRefusal().contains("本店")) << TempDisk::lastRefusal().toStdString();
    }
    {
        TempDisk::CallScope call(disk, "B");
        tavrin::cloud::Stmt st(*third, sortSql(500));
        EXPECT_TRUE(st.step());
    }
    open.reset();
    EXPECT_EQ(disk.shopBytes("A"), 0);
    EXPECT_EQ(disk.heldBytes(), 0);
}

// Under the reserve the shops' small growth goes together down to one floor, half the reserve:
// twenty shops filling one after another each take less than the one before and leave the disk
// above it; the shop holding most is refused while shops holding nothing write their few rows and a
// new data set goes in, past that floor down to a quarter of the reserve. The account survives a
// new TempDisk on the folder (a restart), owner only, and is cleared once the disk is above the
// reserve again. Bytes held for a file still being written stay taken when the free space is read
// again.
TEST(TempDiskShares, ShopsTogetherStopAtHalfTheReserveTheOneHoldingMostFirstAcrossARestart)
{
    constexpr qint64 kMb = 1 << 20, kRow = 256 << 10;
    QTemporaryDir dir;
    const TempDisk::Limits limits{8 * kMb, 8 * kMb, 64 * kMb};
    qint64 free = 72 * kMb;   // 8 MB above the reserve; what a take writes leaves it
    auto disk = std::make_unique<TempDisk>(dir.filePath("tmp"), limits);
    auto readAgain = [&] { disk->setFreeSpaceProbe([&] { return free; }); };
    readAgain();
    qint64 least = free;
    auto fill = [&](const QString &shop) {
        int rows = 0;
        for (; rows < 1000 && disk->takeSmall(shop, kRow); ++rows)
            free -= kRow;
        least = std::min(least, free);
        return rows;
    };
    std::vector<int> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(fill(QStringLiteral("店%1").arg(i)));
    EXPECT_GT(rows[0], 32);   // the 8 MB above the reserve and a share under it
    for (int i = 1; i < 20; ++i) {
        EXPECT_GT(rows[i], 0) << i;
        EXPECT_LE(rows[i], i == 1 ? 8 : rows[i - 1]) << i;
    }
    EXPECT_GE(least, 16 * kMb);   // those that took under the "holding little" mark, as a sum
    EXPECT_LT(free, 48 * kMb);
    EXPECT_GE(disk->takenUnderReserve("店0"), disk->takenUnderReserve("店19"));

    // Other growth (logs, temporary files) took the disk under that floor: those that took room
    // stop (the shops that took under the "holding little" mark have taken their room together);
    // a shop holding nothing still writes, up to what they hold on average, and a new data set
    // goes in above the sign-ups' floor (three eighths of the reserve).
    free = 30 * kMb;
    readAgain();
    EXPECT_FALSE(disk->takeSmall("店0", kRow));
    EXPECT_FALSE(disk->takeSmall("店5", kRow));
    const int rowsOfB = fill("乙店");
    EXPECT_GE(rowsOfB, 1);
    EXPECT_LE(rowsOfB, 4);
    {
        const std::shared_ptr<void> room = disk->holdNewDataSet(3 * kMb, 24 * kMb);
        EXPECT_TRUE(room);
        EXPECT_FALSE(disk->holdNewDataSet(3 * kMb, 24 * kMb));   // the first one's room is held
    }
    EXPECT_TRUE(disk->takeSmall("丙店", kRow));
    free = 16 * kMb;
    readAgain();
    EXPECT_TRUE(disk->takeSmall("丁店", kRow));   // under a quarter of the reserve: holding less than they do
    EXPECT_FALSE(disk->holdNewDataSet(kRow, 24 * kMb));
    free = 12 * kMb;
    readAgain();
    EXPECT_FALSE(disk->takeSmall("己店", kRow));   // under three sixteenths: none

    // A restart: the account is read back, the shops that took room stay stopped.
    const qint64 took = disk->takenUnderReserve("店0");
    ASSERT_GT(took, 0);
    free = 40 * kMb;
    disk.reset();
    disk = std::make_unique<TempDisk>(dir.filePath("tmp"), limits);
    readAgain();
    EXPECT_EQ(disk->takenUnderReserve("店0"), took);
    EXPECT_EQ(disk->smallFloor("店0"), 32 * kMb + tavrin::cloud::ledgerRow(tavrin::cloud::Resource::Disk).giveWay * took);
    EXPECT_FALSE(disk->takeSmall("店0", kRow));
    EXPECT_TRUE(disk->takeSmall("戊店", kRow));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(TempDisk::kAccountFile)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A backup's copy held while it is written.
    {
        const std::shared_ptr<void> held = disk->hold(20 * kMb);
        readAgain();
        EXPECT_EQ(disk->freeBytes(), free - 20 * kMb);
    }
    readAgain();
    EXPECT_EQ(disk->freeBytes(), free);

    // Above the reserve again (a compaction gave back): the account starts again, also on disk.
    free = 80 * kMb;
    readAgain();
    EXPECT_TRUE(disk->takeSmall("店0", kRow));
    disk.reset();
    disk = std::make_unique<TempDisk>(dir.filePath("tmp"), limits);
    EXPECT_EQ(disk->takenUnderReserve("店0"), 0);
    free = 60 * kMb;
    readAgain();
    EXPECT_GE(fill("店0"), 4);
}

// Shops that each took under the "holding little" mark share the room past the floor of all shops
// as a sum: seventy of them writing rows of 0.95 MB together take at most that room, a shop taking
// less writes its small rows on, and sign-ups have stopped above the room kept for first rows.
TEST(TempDiskShares, ManyShopsHoldingLittleTakeABoundedSumAndOneHoldingLessWritesOn)
{
    constexpr qint64 kMb = 1 << 20, kBig = kMb * 95 / 100, kSmall = 16 << 10;
    QTemporaryDir dir;
    TempDisk disk(dir.filePath("tmp"), TempDisk::Limits{8 * kMb, 8 * kMb, 64 * kMb});
    qint64 free = 40 * kMb;   // under the reserve, above the floor of all shops (32 MB)
    disk.setFreeSpaceProbe([&] { return free; });
    for (int i = 0; i < 70; ++i)
        for (int row = 0; row < 2; ++row)
            if (disk.takeSmall(QStringLiteral("小店%1").arg(i), kBig))
                free -= kBig;
    // Together they took at most the room between half the reserve and a quarter (16 MB).
    qint64 sum = 0;
    for (int i = 0; i < 70; ++i)
        sum += disk.takenUnderReserve(QStringLiteral("小店%1").arg(i));
    EXPECT_LE(sum, 16 * kMb);
    EXPECT_GE(free, 20 * kMb);
    EXPECT_FALSE(disk.takeSmall(QStringLiteral("小店99"), kBig));
    int rows = 0;
    for (; rows < 30 && disk.takeSmall(QStringLiteral("乙店"), kSmall); ++rows)
        free -= kSmall;
    EXPECT_EQ(rows, 30);
    EXPECT_FALSE(disk.holdNewDataSet(3 * kMb, 24 * kMb));   // sign-ups stopped at three eighths
}

// A refusal reads the free space again first: right after space is freed, the next write goes
// (no refusals left over from the last look, which is otherwise kept for a while).
TEST(TempDiskShares, ARefusalLiftsAtTheNextCallAfterSpaceIsFreed)
{
    constexpr qint64 kMb = 1 << 20;
    QTemporaryDir dir;
    TempDisk disk(dir.filePath("tmp"), TempDisk::Limits{8 * kMb, 8 * kMb, 64 * kMb});
    std::atomic<qint64> free{6 * kMb};   // under the hard floor (8 MB)
    disk.setFreeSpaceProbe([&] { return free.load(); });
    EXPECT_FALSE(disk.take(64 << 10, 8 * kMb));
    free = 80 * kMb;   // a compaction gave the disk back
    EXPECT_TRUE(disk.take(64 << 10, 8 * kMb));
    free = 6 * kMb;
    disk.setFreeSpaceProbe([&] { return free.load(); });   // looked at anew
    EXPECT_FALSE(disk.takeSmall("甲店", 64 << 10));
    free = 80 * kMb;
    EXPECT_TRUE(disk.takeSmall("甲店", 64 << 10));
}

} // namespace tempdisktest

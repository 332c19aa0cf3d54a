// One shop cannot take the disk from the others: its data set, log and backups stay within its
// quota (shop-mb), and near the disk's reserve the writes that grow a data set stop with the
// reason while deletes, logins, reads and small writes go on; a backup and a sign-up are refused
// with the reason, never a failed call; compacting copies under tmp/, charged. The disk is a small
// one: disk-mb, or a free-space probe of the same kind; shop B works from 127.0.0.2.
#include "TwoShops.h"

#include "TempDisk.h"

#include <QElapsedTimer>

#include <atomic>

using namespace cloudtest;
using tavrin::cloud::CloudLimits;

namespace diskquotatest {

constexpr qint64 kMb = 1LL << 20;

class DiskQuota : public TwoShops {
protected:
    // A disk of the data folder's present size and `aboveMb` more: free is what the files (and
    // the unlinked temporary files) leave of it.
    void simulateDisk(qint64 aboveMb)
    {
        const qint64 size = tavrin::cloud::filesBytes(dir.path()) + aboveMb * kMb;
        store().tempDisk().setFreeSpaceProbe([this, size] {
            const qint64 held = store().tempDisk().heldBytes();
            peakHeld = std::max(peakHeld.load(), held);
            return size - tavrin::cloud::filesBytes(dir.path()) - held;
        });
    }
    // The same disk as the server's setting disk-mb makes it.
    void setDisk(qint64 aboveMb)
    {
        tavrin::cloud::DataSetStore::Limits l = store().limits();
        l.diskBytes = tavrin::cloud::filesBytes(dir.path()) + aboveMb * kMb;
        store().setLimits(l);
    }
    qint64 freeBytes() { return store().tempDisk().freeBytes(); }
    Reply dataA(const QString &method, QJsonArray params)
    {
        params.prepend("JQLKHL");
        params.prepend(1);
        return Caller("127.0.0.1", port()).call(method, params, sessionA);
    }
    Reply writeA(const QString &sql) { return dataA("DATASRV_SET_COMPLEXDATA", {sql}); }
    QString valueA(const QString &sql) { return dataA("DATASRV_GET_ONLYVALUE", {sql}).outs().at(0).toString(); }
    // A inserts rows of `mb` MB one call at a time until one is refused: the calls that went
    // through, and the refusal (the write's hint).
    int fillA(int mb, int most, QString *refusal)
    {
        for (int i = 0; i < most; ++i) {
            const Reply r = writeA(QStringLiteral("insert into w_big(b) values(randomblob(%1))").arg(mb * kMb));
            if (!r.result().toBool()) {
                *refusal = r.outs().at(0).toString();
                return i;
            }
        }
        return most;
    }
    // Shop B reads, inserts 100 rows, deletes them, and logs in again, each within 5 s.
    void expectShopBServed()
    {
        QString rows;
        for (int i = 0; i < 100; ++i)
            rows += QStringLiteral("insert into piOperation(FUserName,FModule,FMEMO) values('B','disk','row %1')\r\n").arg(i);
        const struct {
            const char *name;
            std::function<bool()> run;
        } steps[] = {
            {"read", [&] { return readB().result().toBool(); }},
            {"100-row insert", [&] {
                 const Reply r = Caller("127.0.0.2", port()).call("DATASRV_SET_COMPLEXDATA", {1, "shopB", rows}, sessionB);
                 EXPECT_EQ(r.outs().at(0).toString(), "");
                 return r.result().toBool();
             }},
            {"count", [&] { return readB("select count(*) from piOperation where FModule='disk'").outs().at(0).toString() == "100"; }},
            {"delete", [&] {
                 return Caller("127.0.0.2", port())
                     .call("DATASRV_SET_COMPLEXDATA", {1, "shopB", "delete from piOperation where FModule='disk'"}, sessionB)
                     .result()
                     .toBool();
             }},
            {"login", [&] { return loginFrom("127.0.0.2", port(), "shopB", "老板", "222222").result().toBool(); }},
        };
        for (const auto &step : steps) {
            QElapsedTimer t;
            t.start();
            EXPECT_TRUE(step.run()) << "shop B's " << step.name;
            EXPECT_LT(t.elapsed(), 5000) << "shop B's " << step.name;
        }
    }

    std::atomic<qint64> peakHeld{0};
};

// At its quota a shop's writes that grow its data are refused with the reason, in one call or
// one statement; it still deletes, writes into the room it freed, and compacts; its backup is
// refused with the reason. Shop B notices nothing.
TEST_F(DiskQuota, AShopAtItsQuotaIsRefusedWithTheReasonYetDeletesAndCompacts)
{
    CloudLimits l;
    l.shopMb = 40;
    l.diskReserveMb = 8;
    l.cacheMb = 8;   // page caches of 2 MB: compacting spills its copy to disk
    start(l);
    simulateDisk(400);
    ASSERT_TRUE(writeA("create table w_big(b)").result().toBool());
    const qint64 startUsage = store().shopUsage("JQLKHL");
    ASSERT_LT(startUsage, 30 * kMb);

    QString refusal;
    const int made = fillA(1, 60, &refusal);
    EXPECT_LT(made, 40);
    EXPECT_GT(made, 0);
    EXPECT_TRUE(refusal.contains("空间上限") && refusal.contains("shop-mb")) << refusal.toStdString();
    EXPECT_LE(store().shopUsage("JQLKHL"), 41 * kMb);
    EXPECT_EQ(valueA("select count(*) from w_big"), QString::number(made));
    expectShopBServed();

    // One statement that would write 60 MB stops at the call's share of the log, and leaves nothing.
    const Reply big = writeA("insert into w_big(b) with recursive n(i) as (select 1 union all select i+1 from n where i<60) "
                             "select randomblob(1048576) from n");
    EXPECT_FALSE(big.result().toBool());
    EXPECT_TRUE(big.outs().at(0).toString().contains("shop-mb")) << big.outs().at(0).toString().toStdString();
    EXPECT_EQ(valueA("select count(*) from w_big"), QString::number(made));

    // Its backup would pass the quota: refused with the reason.
    const Reply backup = Caller("127.0.0.1", port()).call("DATASRV_BACKUP_USERDATA", {"JQLKHL", "JQLKHL(满额备份)"}, sessionA);
    EXPECT_FALSE(backup.result().toBool());
    EXPECT_TRUE(backup.body.value("reason").toString().contains("shop-mb")) << backup.body.value("reason").toString().toStdString();
    EXPECT_FALSE(store().exists("JQLKHL(满额备份)"));

    // Deletes go through, rows go into the room they freed, and the data set compacts.
    ASSERT_TRUE(writeA("delete from w_big where rowid % 2 = 0").result().toBool());
    EXPECT_TRUE(writeA("insert into w_big(b) values(randomblob(1048576))").result().toBool());
    peakHeld = 0;
    const qint64 before = store().shopUsage("JQLKHL");
    const Reply compact = dataA("VacuumDataBase", {});
    ASSERT_TRUE(compact.result().toBool()) << compact.body.value("reason").toString().toStdString();
    EXPECT_LT(store().shopUsage("JQLKHL"), before - 8 * kMb);
    EXPECT_GT(peakHeld.load(), 4 * kMb);   // its copy was temporary disk under tmp/, charged
    EXPECT_EQ(store().tempDisk().heldBytes(), 0);
    QString again;
    EXPECT_GE(fillA(1, 4, &again), 4) << again.toStdString();
    expectShopBServed();
}

// Near the disk's reserve the writes that grow a data set stop with the reason, while the other
// shop's small writes, reads, deletes and logins go on; a backup and a sign-up are refused with
// the reason (no failed call), and the disk keeps its last free space.
TEST_F(DiskQuota, NearTheReserveGrowthStopsWhileTheOtherShopWorks)
{
    CloudLimits l;
    l.diskReserveMb = 16;
    l.cacheMb = 8;   // page caches of 2 MB: a large write spills to the log before its commit
    start(l);
    ASSERT_TRUE(writeA("create table w_big(b)").result().toBool());
    setDisk(16 + 30);   // 30 MB above the reserve (disk-mb)

    QString refusal;
    const int made = fillA(2, 40, &refusal);
    EXPECT_LT(made, 16);
    EXPECT_TRUE(refusal.contains("磁盘空间将满")) << refusal.toStdString();
    EXPECT_GE(freeBytes(), 4 * kMb);
    // One statement of 40 MB stops short of the disk's last quarter of the reserve.
    const Reply big = writeA("insert into w_big(b) with recursive n(i) as (select 1 union all select i+1 from n where i<40) "
                             "select randomblob(1048576) from n");
    EXPECT_FALSE(big.result().toBool());
    EXPECT_TRUE(big.outs().at(0).toString().contains("磁盘空间将满")) << big.outs().at(0).toString().toStdString();
    EXPECT_GE(freeBytes(), 3 * kMb);
    expectShopBServed();

    // The disk at its reserve exactly: B's small writes and a sign-up still go on; A's backup is
    // refused with the reason.
    setDisk(16);
    expectShopBServed();
    const Reply backup = Caller("127.0.0.1", port()).call("DATASRV_BACKUP_USERDATA", {"JQLKHL", "JQLKHL(备份)"}, sessionA);
    EXPECT_EQ(backup.status, 200);
    EXPECT_FALSE(backup.result().toBool());
    EXPECT_TRUE(backup.body.value("reason").toString().contains("磁盘空间将满")) << backup.body.value("reason").toString().toStdString();
    QString hint;
    EXPECT_FALSE(signUpFrom(*host, "127.0.0.9", "近满商行", &hint).isEmpty()) << hint.toStdString();
    // Under a quarter of the reserve a sign-up is refused with the reason the sign-up window shows.
    setDisk(3);
    const Reply signUp = callFrom("127.0.0.10", host->ports().control, kCtrlClass, "SERVER_SET_REGISTER",
                                  {"", "满盘商行", "老板", "127.0.0.1", "", "13800000000", "", "s@x.cn", hexOf("pass01"), "1.1",
                                   "pc", "1"});
    EXPECT_EQ(signUp.status, 200) << signUp.error().toStdString();
    EXPECT_FALSE(signUp.outs().at(5).toBool());
    EXPECT_TRUE(signUp.outs().at(4).toString().contains("磁盘空间将满")) << signUp.outs().at(4).toString().toStdString();
    EXPECT_FALSE(host->accountExists("满盘商行"));

    // A deletes its rows; growth is back once the disk has room again.
    const Reply del = writeA("delete from w_big");
    ASSERT_TRUE(del.result().toBool()) << del.outs().at(0).toString().toStdString();
    EXPECT_EQ(valueA("select count(*) from w_big"), "0");
    setDisk(16 + 30);
    EXPECT_EQ(fillA(2, 2, &refusal), 2) << refusal.toStdString();
    expectShopBServed();
}

// A shop that fills the disk with small writes gives way first: under the reserve it stops while
// the disk keeps most of the reserve, and the other shop's small writes and a sign-up go on. Once
// it deleted its rows its compaction (estimated by the live pages) gives the disk back, also after
// a restart.
TEST_F(DiskQuota, SmallWritesOfTheFillingShopStopFirstAndItsCompactionGivesTheDiskBack)
{
    CloudLimits l;
    l.diskReserveMb = 16;
    l.cacheMb = 8;
    start(l);
    ASSERT_TRUE(writeA("create table w_small(b)").result().toBool());
    setDisk(16 + 12);

    QString refusal;
    int made = 0;
    for (; made < 200; ++made) {
        const Reply r = writeA("insert into w_small(b) values(randomblob(262144))");
        if (!r.result().toBool()) {
            refusal = r.outs().at(0).toString();
            break;
        }
    }
    EXPECT_GT(made, 24);
    EXPECT_LT(made, 200);
    EXPECT_TRUE(refusal.contains("磁盘空间将满")) << refusal.toStdString();
    // It took a share of the reserve, the shops that took nothing there keep the rest.
    EXPECT_GE(freeBytes(), 10 * kMb);
    expectShopBServed();
    QString hint;
    EXPECT_FALSE(signUpFrom(*host, "127.0.0.9", "小写商行", &hint).isEmpty()) << hint.toStdString();
    EXPECT_FALSE(writeA("insert into w_small(b) values(randomblob(262144))").result().toBool());

    // It deletes its rows and compacts, after a restart of the server.
    ASSERT_TRUE(writeA("delete from w_small").result().toBool());
    const qint64 before = store().shopUsage("JQLKHL");
    const qint64 diskBytes = store().limits().diskBytes;
    host.reset();
    QString error;
    host = startHost(dir.path(), l, true, &error);
    ASSERT_TRUE(host) << error.toStdString();
    tavrin::cloud::DataSetStore::Limits sl = store().limits();
    sl.diskBytes = diskBytes;
    store().setLimits(sl);
    sessionA = sessionOf(loginFrom("127.0.0.1", port(), "JQLKHL", "老板", "807293"));
    sessionB = sessionOf(loginFrom("127.0.0.2", port(), "shopB", "老板", "222222"));
    const Reply compact = dataA("VacuumDataBase", {});
    ASSERT_TRUE(compact.result().toBool()) << compact.body.value("reason").toString().toStdString();
    EXPECT_LT(store().shopUsage("JQLKHL"), before - 8 * kMb);
    store().setLimits(store().limits());   // the free space read again
    EXPECT_GE(freeBytes(), 16 * kMb);
    EXPECT_TRUE(writeA("insert into w_small(b) values(randomblob(262144))").result().toBool());
    expectShopBServed();
}

// A read held open keeps the log from being checkpointed: the rows a shop then writes and deletes
// again and again grow the log, which counts in the shop's quota (with the log's working room) and
// is emptied once the read is over.
TEST_F(DiskQuota, ALogAReaderHoldsCountsInTheQuotaAndIsEmptiedAfter)
{
    CloudLimits l;
    l.shopMb = 48;
    l.diskReserveMb = 8;
    l.cacheMb = 8;
    start(l);
    simulateDisk(400);
    ASSERT_TRUE(writeA("create table w_big(b)").result().toBool());
    QString refusal;
    ASSERT_EQ(fillA(1, 4, &refusal), 4) << refusal.toStdString();

    auto reader = tavrin::cloud::Db::open(store().path("JQLKHL"), tavrin::cloud::DbRole::Admin);
    reader->execScript("BEGIN; select count(*) from w_big");
    const QString wal = store().path("JQLKHL") + "-wal";
    int rounds = 0;
    for (; rounds < 100; ++rounds) {
        const Reply r = writeA("insert into w_big(b) values(randomblob(1048576))");
        if (!r.result().toBool()) {
            refusal = r.outs().at(0).toString();
            break;
        }
        ASSERT_TRUE(writeA("delete from w_big where rowid = (select max(rowid) from w_big)").result().toBool());
    }
    EXPECT_LT(rounds, 100);
    EXPECT_TRUE(refusal.contains("shop-mb")) << refusal.toStdString();
    EXPECT_LE(store().shopUsage("JQLKHL"), (48 + 6 + 2) * kMb);
    EXPECT_GT(QFileInfo(wal).size(), 16 * kMb);
    // Deletes still go through, and so does shop B.
    EXPECT_TRUE(writeA("delete from w_big where rowid = (select min(rowid) from w_big)").result().toBool());
    expectShopBServed();

    // The read is over: the next write leaves the log empty.
    reader.reset();
    EXPECT_TRUE(writeA("delete from w_big where rowid = (select min(rowid) from w_big)").result().toBool());
    EXPECT_LT(QFileInfo(wal).size(), kMb);
    EXPECT_TRUE(writeA("insert into w_big(b) values(randomblob(1048576))").result().toBool());
}

} // namespace diskquotatest

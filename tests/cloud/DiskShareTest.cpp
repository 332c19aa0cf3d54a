// Shops filling the disk one after another with small writes stop together at half the reserve,
// the one that took most there first (those holding little at a quarter, as a sum); a shop holding nothing still writes, logs in, deletes and
// signs up a new shop; a new host on the same folder remembers what each took; the first filler
// deletes its rows and compacts. The disk is simulated: the data folder's present size and 12 MB
// above the reserve, less what the other shops (taken through the server's own account) wrote.
#include "CloudFixture.h"

#include "CloudHostImpl.h"
#include "TempDisk.h"
#include "support/RawHttp.h"

#include <atomic>
#include <functional>

using namespace cloudtest;
using tavrin::cloud::TempDisk;

namespace disksharetest {

constexpr qint64 kMb = 1LL << 20;
constexpr qint64 kReserveMb = 64;
constexpr qint64 kRow = 256 << 10;

class DiskShare : public ::testing::Test {
protected:
    void start()
    {
        tavrin::cloud::CloudLimits l = limits;
        l.diskReserveMb = reserveMb;
        QString error;
        host = startHost(dir.path(), l, true, &error);
        ASSERT_TRUE(host) << error.toStdString();
        if (!host->dataSetExists("shopB")) {
            ASSERT_TRUE(host->createDataSet("shopB", "老板", hexOf("222222"), "乙店", "", "b@x.cn", &error)) << error.toStdString();
        }
        sessionA = login("127.0.0.1", "JQLKHL", "807293");
        sessionB = login("127.0.0.2", "shopB", "222222");
        ASSERT_FALSE(sessionA.isEmpty() || sessionB.isEmpty());
        if (size == 0)
            size = tavrin::cloud::filesBytes(dir.path()) + (reserveMb + 20) * kMb;
        disk().setFreeSpaceProbe(
            [this] { return size - tavrin::cloud::filesBytes(dir.path()) - disk().heldBytes() - others.load(); });
    }
    TempDisk &disk() { return host->impl().store.tempDisk(); }
    QString login(const char *source, const QString &dataSet, const QString &password) const
    {
        return callFrom(source, host->ports().data, kDataClass, "DATASRV_GET_LOGIN",
                        {1, dataSet, "老板", hexOf(password), "pc", "ip", false})
            .body.value("session")
            .toString();
    }
    // A write of shop A (JQLKHL) or B; its hint when refused.
    bool write(const QString &dataSet, const QString &sql, QString *hint = nullptr) const
    {
        const bool a = dataSet == "JQLKHL";
        const Reply r = callFrom(a ? "127.0.0.1" : "127.0.0.2", host->ports().data, kDataClass, "DATASRV_SET_COMPLEXDATA",
                                 {1, dataSet, sql}, a ? sessionA : sessionB);
        if (hint)
            *hint = r.outs().at(0).toString();
        return r.result().toBool();
    }
    // A fills with rows of 256 KB until refused: the rows written, and the refusal.
    int fillA(QString *refusal)
    {
        int rows = 0;
        for (; rows < 200 && write("JQLKHL", QStringLiteral("insert into w_fill(b) values(randomblob(%1))").arg(kRow), refusal);
             ++rows) {
        }
        return rows;
    }
    // Another shop fills through the server's account until refused.
    void otherFills(const QString &shop)
    {
        for (int i = 0; i < 400 && disk().takeSmall(shop, kRow); ++i)
            others += kRow;
    }
    // B inserts 100 rows, deletes them and logs in again; a new shop signs up and creates its data set.
    void expectHoldingNothingWorks(const QString &newShop)
    {
        QString rows, hint;
        for (int i = 0; i < 100; ++i)
            rows += QStringLiteral("insert into piOperation(FUserName,FModule,FMEMO) values('B','disk','row %1')\r\n").arg(i);
        EXPECT_TRUE(write("shopB", rows, &hint)) << hint.toStdString();
        EXPECT_TRUE(write("shopB", "delete from piOperation where FModule='disk'", &hint)) << hint.toStdString();
        EXPECT_FALSE(login("127.0.0.2", "shopB", "222222").isEmpty());
        QString refusal;
        const QString dataSet = signUp(newShop, &refusal);
        ASSERT_FALSE(dataSet.isEmpty()) << refusal.toStdString();
        EXPECT_FALSE(login("127.0.0.9", dataSet, "pass01").isEmpty());
    }
    // A new shop signs up and creates its data set: the data set, or "" and the refusal.
    QString signUp(const QString &shop, QString *refusal)
    {
        const Reply r = callFrom("127.0.0.9", host->ports().control, kCtrlClass, "SERVER_SET_REGISTER",
                                 {"", shop, "老板", "127.0.0.1", "", "", "", "s@x.cn", hexOf("pass01"), "1.1", "pc", "1"});
        if (!r.outs().at(5).toBool()) {
            *refusal = r.outs().at(4).toString();
            return QString();
        }
        const QString dataSet = r.outs().at(0).toString();
        const Reply made = call(host->ports().data, kDataClass, "DATASRV_CREATE_DATABASE",
                                {1, dataSet, "老板", hexOf("pass01"), shop, "", "s@x.cn"},
                                {{"X-Ticket", r.body.value("ticket").toString().toStdString()}});
        *refusal = made.body.value("reason").toString();
        return made.result().toBool() ? dataSet : QString();
    }
    // Others' growth leaves the disk this much free (the free space read again).
    void othersLeave(qint64 free)
    {
        others += disk().freeBytes() - free;
        host->impl().store.setLimits(host->impl().store.limits());
    }

    QTemporaryDir dir;
    tavrin::cloud::CloudLimits limits;
    qint64 reserveMb = kReserveMb;
    std::unique_ptr<tavrin::cloud::CloudHost> host;
    QString sessionA, sessionB;
    qint64 size = 0;
    std::atomic<qint64> others{0};
};

TEST_F(DiskShare, ShopsStopTogetherAtHalfTheReserveAndAShopHoldingNothingWorksAcrossARestart)
{
    start();
    ASSERT_TRUE(write("JQLKHL", "create table w_fill(b)"));
    const qint64 half = kReserveMb / 2 * kMb;

    // A fills first: the room above the reserve and a share under it.
    QString refusal;
    const int rowsA = fillA(&refusal);
    EXPECT_GT(rowsA, 40);
    EXPECT_TRUE(refusal.contains("磁盘空间将满")) << refusal.toStdString();
    const qint64 tookA = disk().takenUnderReserve("JQLKHL");
    EXPECT_GT(tookA, 0);
    // Ten shops after it, each taking less: together they stay above half the reserve, but for
    // those holding little, whose sum stops at a quarter.
    for (int i = 0; i < 10; ++i) {
        otherFills(QStringLiteral("其他%1").arg(i));
        EXPECT_GT(disk().takenUnderReserve(QStringLiteral("其他%1").arg(i)), 0) << i;   // each took some
        EXPECT_GE(disk().freeBytes(), half / 2) << i;
    }
    EXPECT_LT(disk().takenUnderReserve("其他9"), disk().takenUnderReserve("其他0"));
    EXPECT_FALSE(write("JQLKHL", QStringLiteral("insert into w_fill(b) values(randomblob(%1))").arg(kRow)));
    expectHoldingNothingWorks("空手商行");

    // A restart: the room taken is not handed out again.
    host.reset();
    start();
    EXPECT_EQ(disk().takenUnderReserve("JQLKHL"), tookA);
    EXPECT_FALSE(write("JQLKHL", QStringLiteral("insert into w_fill(b) values(randomblob(%1))").arg(kRow), &refusal));
    EXPECT_TRUE(refusal.contains("磁盘空间将满")) << refusal.toStdString();
    EXPECT_FALSE(disk().takeSmall("其他0", kRow));
    EXPECT_GE(disk().freeBytes(), half / 2);
    expectHoldingNothingWorks("重启商行");

    // A deletes its rows and compacts: the disk is above the reserve again, and A writes.
    QString hint;
    ASSERT_TRUE(write("JQLKHL", "delete from w_fill", &hint)) << hint.toStdString();
    const Reply compact = callFrom("127.0.0.1", host->ports().data, kDataClass, "VacuumDataBase", {1, "JQLKHL"}, sessionA);
    ASSERT_TRUE(compact.result().toBool()) << compact.body.value("reason").toString().toStdString();
    host->impl().store.setLimits(host->impl().store.limits());   // the free space read again
    EXPECT_GE(disk().freeBytes(), kReserveMb * kMb);
    EXPECT_TRUE(write("JQLKHL", QStringLiteral("insert into w_fill(b) values(randomblob(%1))").arg(kRow), &hint)) << hint.toStdString();
}

// Seventy shops that each took just under the "holding little" mark (two rows of 0.95 MB) beside a
// full shop: what they take together is bounded; B's rows and its delete and the full shop's delete
// still go, and the refusal of a larger write says only what is true. Taken further down by others' growth,
// past the first rows' floor, deletes still go while writes are refused; the compaction too.
TEST_F(DiskShare, ManyShopsHoldingNothingLeaveDeletesAndTheNextRowsOfAShopHoldingLess)
{
    start();
    ASSERT_TRUE(write("JQLKHL", "create table w_fill(b)"));
    QString refusal;
    ASSERT_GT(fillA(&refusal), 40);
    for (int i = 0; i < 70; ++i)
        for (int row = 0; row < 2; ++row)
            if (disk().takeSmall(QStringLiteral("小店%1").arg(i), kMb * 95 / 100))
                others += kMb * 95 / 100;
    // What they take together stops at a quarter of the reserve at most.
    EXPECT_GE(disk().freeBytes(), kReserveMb * kMb / 4 - kMb);
    QString rows;
    for (int i = 0; i < 100; ++i)
        rows += QStringLiteral("insert into piOperation(FUserName,FModule,FMEMO) values('B','disk','row %1')\r\n").arg(i);
    EXPECT_TRUE(write("shopB", rows, &refusal)) << refusal.toStdString();
    EXPECT_TRUE(write("shopB", "delete from piOperation where FModule='disk'", &refusal)) << refusal.toStdString();
    QString hint;
    EXPECT_TRUE(write("JQLKHL", "delete from w_fill where rowid % 2 = 0", &hint)) << hint.toStdString();
    // A write larger than a few rows is refused, and deletes are indeed not affected.
    EXPECT_FALSE(write("shopB", "create table w_big as select randomblob(3000000) as b", &hint));
    EXPECT_TRUE(hint.contains(QStringLiteral("删除、查询与登录不受影响"))) << hint.toStdString();

    // Others' growth takes the disk under the first rows' floor, above the hard floor: growth stops
    // (a new shop's data set), deletes go on.
    others += disk().freeBytes() - kReserveMb * kMb * 3 / 16;
    host->impl().store.setLimits(host->impl().store.limits());   // the free space read again
    const Reply signUp = callFrom("127.0.0.9", host->ports().control, kCtrlClass, "SERVER_SET_REGISTER",
                                  {"", "太晚商行", "老板", "127.0.0.1", "", "", "", "s@x.cn", hexOf("pass01"), "1.1", "pc", "1"});
    EXPECT_FALSE(signUp.outs().at(5).toBool());
    EXPECT_TRUE(signUp.outs().at(4).toString().contains(QStringLiteral("磁盘"))) << signUp.outs().at(4).toString().toStdString();
    EXPECT_TRUE(write("shopB", "delete from piOperation", &hint)) << hint.toStdString();
    EXPECT_TRUE(write("JQLKHL", "delete from w_fill", &hint)) << hint.toStdString();
    const Reply compact = callFrom("127.0.0.1", host->ports().data, kDataClass, "VacuumDataBase", {1, "JQLKHL"}, sessionA);
    EXPECT_TRUE(compact.result().toBool()) << compact.body.value("reason").toString().toStdString();
}

// A disk of reserve 128 MB filled by sign-ups until they are refused, or by 120 shops writing rows
// of 4 KB until each is refused and going on trying: a shop holding about 50 KB under the reserve
// writes its next twelve rows, the shop that signed up last its first table and twelve rows, while
// they try; the first deletes all it wrote and compacts; the disk stays above the hard floor.
class DiskFilled : public DiskShare {
protected:
    void expectShopsHoldingLittleWrite(bool bySignUps)
    {
        reserveMb = 128;
        limits.signupsPerAddressHour = limits.signupsPerRangeHour = limits.signupsPerWideRangeHour = 1000;
        limits.signupsPerHour = 1000;
        const qint64 reserve = reserveMb * kMb, signUps = reserve * 3 / 8, hard = reserve / 8;
        const QString row = QStringLiteral("insert into w_rows(b) values(randomblob(4096))");
        start();
        // B holds twelve rows of 4 KB (and its table) under the reserve, 3 MB above where sign-ups stop.
        othersLeave(signUps + 3 * kMb);
        QString hint;
        ASSERT_TRUE(write("shopB", "create table w_rows(b)", &hint)) << hint.toStdString();
        ASSERT_TRUE(write("shopB", QStringList(12, row).join("\r\n"), &hint)) << hint.toStdString();
        EXPECT_GT(disk().takenUnderReserve("shopB"), 40 << 10);
        QString newShop, refusal;
        constexpr int kWriters = 120;
        // Each writer that was refused tries a row again (none when the disk was filled by sign-ups).
        std::function<void()> writersTry = [] {};
        if (bySignUps) {
            int i = 0;
            for (; i < 60; ++i) {
                const QString made = signUp(QStringLiteral("注册%1").arg(i), &refusal);
                if (made.isEmpty())
                    break;
                newShop = made;
            }
            EXPECT_TRUE(refusal.contains(QStringLiteral("暂不能注册新商铺"))) << refusal.toStdString();
            EXPECT_FALSE(host->accountExists(QStringLiteral("注册%1").arg(i)));   // refused before it was recorded
            EXPECT_GE(disk().freeBytes(), signUps);   // they stop above the room kept for first rows
        } else {
            newShop = signUp(QStringLiteral("新店"), &refusal);
            writersTry = [this] {
                for (int i = 0; i < kWriters; ++i)
                    if (disk().takeSmall(QStringLiteral("小店%1").arg(i), 4096))
                        others += 4096;
            };
            // Round after round, each until it is refused.
            std::vector<bool> refused(kWriters, false);
            for (int left = kWriters; left > 0;)
                for (int i = 0; i < kWriters; ++i)
                    if (!refused[size_t(i)]) {
                        if (disk().takeSmall(QStringLiteral("小店%1").arg(i), 4096)) {
                            others += 4096;
                        } else {
                            refused[size_t(i)] = true;
                            --left;
                        }
                    }
        }
        ASSERT_FALSE(newShop.isEmpty()) << refusal.toStdString();
        for (int i = 0; i < 12; ++i) {
            writersTry();
            EXPECT_TRUE(write("shopB", row, &hint)) << i << " " << hint.toStdString();
        }
        const QString session = login("127.0.0.9", newShop, "pass01");
        ASSERT_FALSE(session.isEmpty());
        auto newShopWrites = [&](const QString &sql) {
            writersTry();
            const Reply r = callFrom("127.0.0.9", host->ports().data, kDataClass, "DATASRV_SET_COMPLEXDATA", {1, newShop, sql},
                                     session);
            EXPECT_TRUE(r.result().toBool()) << sql.toStdString() << " " << r.outs().at(0).toString().toStdString();
        };
        newShopWrites("create table w_rows(b)");
        for (int i = 0; i < 12; ++i)
            newShopWrites(row);
        EXPECT_TRUE(write("shopB", "delete from w_rows", &hint)) << hint.toStdString();
        const Reply compact = callFrom("127.0.0.2", host->ports().data, kDataClass, "VacuumDataBase", {1, "shopB"}, sessionB);
        EXPECT_TRUE(compact.result().toBool()) << compact.body.value("reason").toString().toStdString();
        EXPECT_TRUE(write("shopB", row, &hint)) << hint.toStdString();
        EXPECT_GE(disk().freeBytes(), hard);
    }
};

TEST_F(DiskFilled, BySignUpsLeavesTheRowsOfShopsHoldingLittle) { expectShopsHoldingLittleWrite(true); }
TEST_F(DiskFilled, ByManyTinyWritersLeavesTheRowsOfShopsHoldingLittle) { expectShopsHoldingLittleWrite(false); }

} // namespace disksharetest

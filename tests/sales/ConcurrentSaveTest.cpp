// Two computers saving new documents at one instant: each batch draws its document's id and number
// as it runs, so both store, and each batch's answer names what it stored.
#include "SalesFixture.h"
#include "support/FixtureCalls.h"
#include "support/OtherComputer.h"

#include "common/BillKinds.h"
#include "common/BillNo.h"
#include "common/bill/BillDocument.h"
#include "common/bill/MoneyBill.h"

#include <atomic>
#include <functional>
#include <thread>

// The two computers here are driven through their builders and the wire: no window.
TAVRIN_TEST_FILE_CALLS_OWN()

using namespace tavrin;
using namespace tavrin::test;

namespace concurrentsavetest {

class ConcurrentSaveTest : public SalesTest {
protected:
    static int count(const QString &sql)
    {
        int n = -1;
        EXPECT_TRUE(DATASRV_GetRecordCount(sql, n)) << sql.toStdString();
        return n;
    }
    // A new goods document's batch as a window composes it after reading the next number.
    QString goodsBatch(int kind) const
    {
        QString no, error, head;
        BillNoFailure why = BillNoFailure::None;
        EXPECT_TRUE(GetBillNo(kind, QString(), no, &error, &why, &head)) << error.toStdString();
        BillSaveInput in;
        in.kind = kind;
        in.billNo = no;
        in.numberDrawn = true;
        in.numberHead = head;
        in.header = {{"FDate", "2026-12-13"}, {"FCSID", cs}};
        in.saveFields = {"FQTY", "FPRICE", "FCBPRICE"};
        BillLineValues line;
        line.modelId = a;
        line.cells = {{"FQTY", "1"}, {"FPRICE", "2"}, {"FCBPRICE", "1"}};
        in.lines = {line};
        in.customerId = cs;
        in.date = "2026-12-13";
        in.logModule = FindBillKind(kind)->nameIn(gBillParas);
        const BillSaveBatch b = BuildBillSaveSQL(in);
        EXPECT_TRUE(b.ok()) << b.refusal.toStdString();
        return b.statements.join("\r\n");
    }
    // A new receipt's batch as its window composes it.
    QString receiptBatch() const
    {
        MoneyPressInput in = MoneyPressInput::ofSession(MoneyPress::Save, "0");
        in.entry.date = "2026-12-13";
        in.entry.billNo = "provisional";
        in.entry.csId = cs;
        in.entry.account = "现金";
        in.entry.amount = "100";
        in.entry.zhidan = gUserName;
        const MoneyPressPlan plan = PlanMoneyPress(billkind::Receipt, in);
        EXPECT_TRUE(plan.ok()) << plan.refusal.toStdString();
        return plan.batch();
    }
};

TEST_F(ConcurrentSaveTest, TwoComputersSavingAtOneInstantBothStore)
{
    OtherComputer pc[2];
    for (OtherComputer &c : pc)
        ASSERT_TRUE(c.login(ports().data, dataSetName(), superUser(), passwordHex()));
    struct Pair {
        int kinds[2];
    };
    const QList<Pair> pairs{{{billkind::Delivery, billkind::Delivery}},
                            {{billkind::Delivery, billkind::Purchase}},
                            {{billkind::Receipt, billkind::Receipt}}};
    auto batchOf = [this](int kind) { return kind == billkind::Receipt ? receiptBatch() : goodsBatch(kind); };
    // What each answer named: kind -> id -> number.
    QHash<int, QHash<QString, QString>> stored;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        for (const Pair &p : pairs) {
            SCOPED_TRACE("round " + std::to_string(round) + ", kinds " + std::to_string(p.kinds[0]) + "+"
                         + std::to_string(p.kinds[1]));
            // Both compose from the same reads (the same next number and id) before either sends.
            const QString batch[2] = {batchOf(p.kinds[0]), batchOf(p.kinds[1])};
            bool ran[2] = {false, false};
            QString hint[2];
            std::atomic<int> ready{0};
            std::thread senders[2];
            for (int i = 0; i < 2; ++i)
                senders[i] = std::thread([&, i] {
                    ready.fetch_add(1);
                    while (ready.load() < 2)
                        std::this_thread::yield();
                    ran[i] = pc[i].run(batch[i], &hint[i]);
                });
            for (std::thread &t : senders)
                t.join();
            for (int i = 0; i < 2; ++i) {
                ASSERT_TRUE(ran[i]) << hint[i].toStdString();
                const std::optional<DrawnDocument> drawn = DrawnDocumentFrom(hint[i]);
                ASSERT_TRUE(drawn) << hint[i].toStdString();
                ASSERT_FALSE(stored[p.kinds[i]].contains(drawn->id)) << drawn->id.toStdString();
                stored[p.kinds[i]].insert(drawn->id, drawn->billNo);
            }
        }
    }
    // Every document stored once, under the id and number its answer named, each number its own.
    for (auto k = stored.cbegin(); k != stored.cend(); ++k) {
        const BillKindInfo *kind = FindBillKind(k.key());
        const QString where = kind->typeCondition.isEmpty() ? QString() : " where " + kind->typeCondition;
        EXPECT_EQ(count("select * from " + kind->headTable + where), k->size()) << k.key();
        EXPECT_EQ(count("select distinct FBillNo from " + kind->headTable + where), k->size()) << k.key();
        for (auto d = k->cbegin(); d != k->cend(); ++d)
            EXPECT_EQ(value("select FBillNo from " + kind->headTable + " where " + kind->idField + "=" + d.key()),
                      d.value());
    }
    EXPECT_EQ(stored.value(billkind::Delivery).size(), 3 * kRounds);
    EXPECT_EQ(stored.value(billkind::Purchase).size(), kRounds);
    EXPECT_EQ(stored.value(billkind::Receipt).size(), 2 * kRounds);
    // A note's line belongs to it, and every log row of a save names a number stored.
    EXPECT_EQ(count("select * from cqStockBillEntry e join cqStockBill h on h.FInterID=e.FInterID"), 4 * kRounds);
    EXPECT_EQ(count("select * from piOperation where FOperation='保存' and FMemo not in "
                    "(select FBillNo from cqStockBill union select FBillNo from cqsaleshoukuan)"),
              0);
    EXPECT_EQ(count("select * from piOperation where FOperation='保存'"), 6 * kRounds);
}

} // namespace concurrentsavetest

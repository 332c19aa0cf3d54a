// Batch guards and the journal's mirror rows against a fresh data set in tavrin-cloud.
#include "common/AuditEffects.h"
#include "common/BatchGuard.h"
#include "common/BillNo.h"
#include "common/FinanceMirror.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "support/DocumentFixture.h"

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::DocumentTest;

namespace guard_test {

using tavrin::test::send;
using tavrin::test::value;

// Fixture that seeds two delivery notes of kind 103 and one product before each test: note 5
// unaudited, note 6 audited, and product 1 holding 100 in stock.
class BatchGuardCloud : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // When the base fixture's setup failed fatally, the seeding inserts are not sent.
        if (HasFatalFailure())
            return;
        gUserName = QStringLiteral("老板");
        // The cases below rely on these ids, these statuses and the starting stock of 100.
        ASSERT_TRUE(send({"insert into cqStockBill(FInterID,FType,FBillNo,FBillStatus) values(5,103,'XS-5','未审核')",
                           "insert into cqStockBill(FInterID,FType,FBillNo,FBillStatus) values(6,103,'XS-6','已审核')",
                           "insert into cqproduct(FModelID,FStockQty) values(1,100)"}));
    }
    // Builds the status guard for kind 103. A failed build is recorded with EXPECT rather than
    // ASSERT, so the test goes on and gets whatever the builder left in sql; the bad-input test
    // expects that to be empty.
    QString statusGuard(const QString &id, const QString &refused, const QString &hint)
    {
        QString sql, error;
        EXPECT_TRUE(BuildBillStatusGuardSQL(103, id, refused, hint, sql, &error)) << error.toStdString();
        return sql;
    }
};

// A guard and a stock move are sent as one batch, so they run or are refused together. For
// example, note 5 is 未审核 and refusedStatus is 已审核, so it runs and the stock drops by 10. Id 99
// matches no note and is refused.
TEST_F(BatchGuardCloud, StatusGuardRunsOrRefusesTheWholeBatchWithItsHint)
{
    const QString refused = QStringLiteral("本单已在【已审核】状态，不能重复审核！");
    const QString move = QStringLiteral("update cqproduct set FStockQty=FStockQty-10 where FModelID=1");
    // refusedStatus is the status on which the guard refuses. runs tells whether the batch is
    // expected to commit.
    struct Case {
        const char *id;
        const char *refusedStatus;
        bool runs;
    } cases[] = {
        {"5", "已审核", true},    // 未审核: an audit may run
        {"6", "已审核", false},   // already audited: refused
        {"6", "未审核", true},    // a reversal of an audited note runs
        {"5", "未审核", false},   // a reversal of an unaudited note is refused
        {"99", "已审核", false},  // the note is gone
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.refusedStatus);
        // The stock is read again for each case because the cases that run add up: 100 becomes 90
        // after the first case and 80 after the third.
        const QString before = value("select FStockQty from cqproduct where FModelID=1");
        QString hint;
        // On a refusal, send fills hint with the guard's text.
        const bool ok = send({statusGuard(c.id, c.refusedStatus, refused), move}, &hint);
        EXPECT_EQ(ok, c.runs);
        const QString after = value("select FStockQty from cqproduct where FModelID=1");
        if (c.runs) {
            EXPECT_EQ(after.toInt(), before.toInt() - 10);
        } else {
            // A refused batch returns exactly the given hint, and the stock is unchanged, so the
            // move in the same batch did not take effect either.
            EXPECT_EQ(hint, refused);
            EXPECT_EQ(after, before);
        }
    }
    // Neither a run nor a refusal leaves rows behind in cqbatchguard.
    EXPECT_EQ(value("select count(*) from cqbatchguard"), "0");
}

// Two audits of one note: the second batch, built while the note was still unaudited, is refused
// by the guard and moves nothing.
TEST_F(BatchGuardCloud, SecondAuditOfOneNoteIsRefused)
{
    const QString refused = QStringLiteral("本单已在【已审核】状态，不能重复审核！");
    // The last statement sets the status that the guard refuses on. After the first send, the same
    // batch finds note 5 already 已审核.
    const QStringList audit{statusGuard("5", "已审核", refused),
                            "update cqproduct set FStockQty=FStockQty-10 where FModelID=1",
                            "update cqStockBill set FBillStatus='已审核' where FInterID=5"};
    ASSERT_TRUE(send(audit));
    QString hint;
    EXPECT_FALSE(send(audit, &hint));
    EXPECT_EQ(hint, refused);
    // 90 is 100 minus 10, moved only once.
    EXPECT_EQ(value("select FStockQty from cqproduct where FModelID=1"), "90");
}

TEST_F(BatchGuardCloud, StatusGuardRejectsBadInput)
{
    QString sql, error;
    // An unknown kind is refused and gives error text.
    EXPECT_FALSE(BuildBillStatusGuardSQL(999, "5", "已审核", "x", sql, &error));
    EXPECT_FALSE(error.isEmpty());
    // Only a single integer id is accepted: empty text, SQL text, a list and letters are all
    // refused, and sql is left empty. This call passes no error pointer.
    for (const char *id : {"", "5 or 1=1", "1,5", "abc"}) {
        EXPECT_FALSE(BuildBillStatusGuardSQL(103, id, "已审核", "x", sql)) << id;
        EXPECT_TRUE(sql.isEmpty());
    }
}

TEST_F(BatchGuardCloud, SeedAccountAndAccountGuard)
{
    // The seeded account is 1, named 现金, with balance 0. IfNull counts a null FVALID as 1.
    EXPECT_EQ(value("select FItemID||'|'||FName||'|'||FBalance||'|'||IfNull(FVALID,1) from cqcwaccount"), "1|现金|0|1");
    QString credit;
    ASSERT_TRUE(BuildAccountAuditSQL("现金", "100.00", 150, credit));
    // The account guard and the credit of 100.00 run as one batch, so the balance goes from 0 to
    // 100.
    ASSERT_TRUE(send({BuildAccountGuardSQL("现金"), credit}));
    EXPECT_EQ(value("select FBalance from cqcwaccount where FItemID=1"), "100");

    // A name no account has (a quote in it stays text) refuses the batch: nothing moves.
    QString other;
    ASSERT_TRUE(BuildAccountAuditSQL("银行' or '1'='1", "50", 150, other));
    QString hint;
    // The guard comes first, so the credit placed after it is not applied either. The balance
    // stays at 100.
    EXPECT_FALSE(send({BuildAccountGuardSQL("银行' or '1'='1"), other, credit}, &hint));
    EXPECT_EQ(hint, "结算账户【银行' or '1'='1】不存在！");
    EXPECT_EQ(value("select FBalance from cqcwaccount where FItemID=1"), "100");

    // A hint with a line break still comes back whole.
    EXPECT_FALSE(send({BuildGuardSQL("0", "第一行\r\n第二行")}, &hint));
    EXPECT_EQ(hint, "第一行\r\n第二行");
}

// An income row (kind 104) and an expense row (kind 113) are mirrored. itemId is unset, so the
// rows get 1 and 2. The source id goes to FSHOUKUANID for income and to FFUKUANID for expense.
// "1,250.50" is stored as 1250.5.
TEST_F(BatchGuardCloud, MirrorRowsOfReceiptAndPayment)
{
    FinanceMirrorInputs in;
    in.sourceKind = 104;
    in.billNo = "SR-1";
    in.account = "现金";
    in.date = "2026-12-13";
    in.amount = "1,250.50";
    in.userName = "老板";
    in.csId = "7";
    in.sourceId = "3";
    in.memo = "快捷收款：发货单XS-5,收款单SK-1";
    QString income, error;
    ASSERT_TRUE(BuildFinanceMirrorSQL(in, income, &error)) << error.toStdString();
    // Only the kind, number, amount, source and memo change. The account, date, user and merchant
    // carry over from the income row.
    in.sourceKind = 113;
    in.billNo = "ZC-1";
    in.amount = "-20";
    in.sourceId = "4";
    in.memo = "付款单FK-1";
    QString expense;
    ASSERT_TRUE(BuildFinanceMirrorSQL(in, expense, &error)) << error.toStdString();
    ASSERT_TRUE(send({income, expense}));

    // FZhidan, FJingShou and FAuditor are joined without separators, so each expected row shows 老板
    // three times.
    const char *cols = "FItemID||'|'||FBillNo||'|'||FBillStatus||'|'||FType||'|'||FStyle||'|'||FAccount||'|'||FDate||'|'||"
                       "FAmount||'|'||FZhidan||FJingShou||FAuditor||'|'||FCSID||'|'||FSHOUKUANID||'|'||FFUKUANID||'|'||"
                       "FTMPSHOURUAMOUNT||'|'||FTMPZHICHUAMOUNT||'|'||FMemo";
    EXPECT_EQ(value(QStringLiteral("select %1 from piperfinance where FBillNo='SR-1'").arg(cols)),
              "1|SR-1|已审核|1|销售收入|现金|2026-12-13|1250.5|老板老板老板|7|3|0|1250.5|0|快捷收款：发货单XS-5,收款单SK-1");
    EXPECT_EQ(value(QStringLiteral("select %1 from piperfinance where FBillNo='ZC-1'").arg(cols)),
              "2|ZC-1|已审核|2|采购支出|现金|2026-12-13|-20|老板老板老板|7|0|4|0|-20|付款单FK-1");

    QString del;
    // The delete picks rows by kind 104 and source 3, so only SR-1 goes and ZC-1 stays.
    ASSERT_TRUE(BuildFinanceMirrorDeleteSQL(104, "3", del));
    ASSERT_TRUE(send({del}));
    EXPECT_EQ(value("select group_concat(FBillNo) from piperfinance"), "ZC-1");
}

// Income is seeded with 0001, with '0003 ' (trailing space) and with X7 under SR20261214; there
// are also another day's 0050 and a kind-2 0009. The expected draws count '0003 ' as 3 and ignore
// the rest, so the highest is 3 and a taken candidate gets sequence 4.
TEST_F(BatchGuardCloud, JournalNumberIsDrawnWhenTheBatchRuns)
{
    // Stored income numbers; an expense holds SR202612140009, which no income number clashes with.
    ASSERT_TRUE(send({"insert into piperfinance(FItemID,FType,FBillNo) values(1,1,'SR202612140001'),"
                      "(2,1,'SR202612140003 '),(3,1,'SR20261214X7'),(4,1,'SR202612130050'),(5,2,'SR202612140009'),"
                      "(6,1,'SR-7'),(7,1,'SR-12'),(8,1,'20261214101010'),(9,1,'SR2026121401')"}));
    struct Case {
        const char *candidate;
        std::optional<QString> head;
        const char *stored;
    } cases[] = {
        {"SR202612140002", "SR20261214", "SR202612140002"},   // free: the candidate
        {"SR202612140009", "SR20261214", "SR202612140009"},   // only another kind has it
        {"SR202612140001", "SR20261214", "SR202612140004"},   // taken: past the head's highest
        {"SR2026121401", "SR20261214", "SR2026121404"},       // taken: padded to the candidate's sequence
        {"SR-7", std::nullopt, "SR-13"},                      // no head: the part before the digits
        {"20261214101010", "20261214101010", "202612141010101"},   // a number without sequence
    };
    // Ids start past the seeded 1 to 9.
    int id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.candidate);
        const QString drawn = DrawnBillNoSQL(150, {c.candidate, c.head});
        ASSERT_FALSE(drawn.isEmpty());
        // Selecting the expression alone gives the number that a batch would store.
        EXPECT_EQ(value("select " + drawn), c.stored);
        // The same expression as a statement of a batch stores it.
        ASSERT_TRUE(send({QStringLiteral("insert into piperfinance(FItemID,FType,FBillNo) values(%1,1,").arg(++id) + drawn
                          + ")"}));
        EXPECT_EQ(value(QStringLiteral("select FBillNo from piperfinance where FItemID=%1").arg(id)), c.stored);
        // Each case deletes its row again, so every case sees the same seeded numbers.
        ASSERT_TRUE(send({QStringLiteral("delete from piperfinance where FItemID=%1").arg(id)}));
    }
    // A blank candidate and the unknown kind 999 both give empty text.
    EXPECT_TRUE(DrawnBillNoSQL(150, {" ", std::nullopt}).isEmpty());
    EXPECT_TRUE(DrawnBillNoSQL(999, {"SR-1", std::nullopt}).isEmpty());
}

// Starts from inputs that build, then changes one field per case. Each change must fail, clear sql
// and give error text. The given itemId 12 becomes the first inserted value.
TEST(FinanceMirror, RefusesWhatItCannotBuild)
{
    FinanceMirrorInputs ok;
    ok.amount = "10";
    ok.sourceId = "3";
    ok.itemId = "12";
    ok.billNo = "SR-1";
    QString sql;
    ASSERT_TRUE(BuildFinanceMirrorSQL(ok, sql));
    EXPECT_TRUE(sql.startsWith("insert into piperfinance(") && sql.contains("values(12,")) << sql.toStdString();
    struct Case {
        const char *what;
        std::function<void(FinanceMirrorInputs &)> change;
    } cases[] = {
        {"kind 150", [](FinanceMirrorInputs &i) { i.sourceKind = 150; }},
        {"amount abc", [](FinanceMirrorInputs &i) { i.amount = "abc"; }},
        {"amount empty", [](FinanceMirrorInputs &i) { i.amount = ""; }},
        {"amount with SQL", [](FinanceMirrorInputs &i) { i.amount = "1);delete from piperfinance;--"; }},
        {"source 0", [](FinanceMirrorInputs &i) { i.sourceId = "0"; }},
        {"source text", [](FinanceMirrorInputs &i) { i.sourceId = "3 or 1=1"; }},
        {"merchant text", [](FinanceMirrorInputs &i) { i.csId = "x"; }},
        {"item id text", [](FinanceMirrorInputs &i) { i.itemId = "max"; }},
        {"no number", [](FinanceMirrorInputs &i) { i.billNo = " "; }},
    };
    for (const Case &c : cases) {
        FinanceMirrorInputs in = ok;
        c.change(in);
        QString error;
        EXPECT_FALSE(BuildFinanceMirrorSQL(in, sql, &error)) << c.what;
        EXPECT_TRUE(sql.isEmpty()) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // Deletion is refused for kind 151 and for an empty source id.
    EXPECT_FALSE(BuildFinanceMirrorDeleteSQL(151, "3", sql));
    EXPECT_FALSE(BuildFinanceMirrorDeleteSQL(113, "", sql));
}

} // namespace guard_test

// The delivery note's audit and reversal batches and the quick receipt's batch against a fresh
// data set: the trading cycle with points, order lines, two audits of one note, and the receipt's
// figures.
#include "common/AuditEffects.h"
#include "common/Balance.h"
#include "common/bill/BillAudit.h"
#include "common/bill/QuickMoneySql.h"
#include "common/uniOperationLog.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "support/DocumentFixture.h"

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::DocumentTest;

namespace sale_audit_test {

using tavrin::test::send;
using tavrin::test::value;

QString arrears(const QString &key, int mode)
{
    QString a;
    EXPECT_TRUE(GetCustomerArrears(key, mode, "2016-07-20", a));
    return a;
}

// The delivery note XS-7 of the document fixture (205.00, line A 4 made from order line 3.1);
// points by amount (10 a point).
class SaleAuditCloud : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        addDeliveryNoteWithPoints();
    }

    BillAuditBatch batch(bool reversal, const QString &id = "7")
    {
        BillAuditInput in;
        in.kind = 103;
        in.reversal = reversal;
        in.interId = id;
        in.csId = "1";
        in.billNo = "XS-7";
        in.userName = gUserName;
        in.logModule = "发货单";
        return BuildGoodsBillAuditBatch(in);
    }

    QString figures()
    {
        return value("select group_concat(FModelID||':'||FStockQty,' ') from (select * from cqproduct order by FModelID)")
            + " | " + value("select FCQIANKUAN||'/'||FCSJIFEN from picuslink where FItemID=1") + " | "
            + value("select count(*) from piCSJIFEN") + " | "
            + value("select FOUTQTY||'/'||FNOOUTQTY from cqOrderBillEntry where FInterID=3") + " | "
            + value("select FBillStatus||'/'||IfNull(FAuditor,'') from cqStockBill where FInterID=7");
    }
};

TEST_F(SaleAuditCloud, AuditReversalAndAuditAgain)
{
    const QString before = figures();
    EXPECT_EQ(before, "1:100 2:50 | 0/0 | 0 | 0/10 | 未审核/");
    const BillAuditBatch audit = batch(false);
    ASSERT_TRUE(audit.ok()) << audit.refusal.toStdString();
    QString hint;
    ASSERT_TRUE(send(audit.statements, &hint)) << hint.toStdString();
    // 205 / 10 = 20.5 rounds half to even: 20 points, one point row; order line: 4 of 10 delivered.
    EXPECT_EQ(figures(), "1:90 2:46 | 205/20 | 1 | 4/6 | 已审核/老板");
    EXPECT_EQ(arrears("1", 5), "205.00");
    EXPECT_EQ(value("select FOperation||'|'||FMemo from piOperation order by rowid desc limit 1"), "审核|XS-7");

    const BillAuditBatch reversal = batch(true);
    ASSERT_TRUE(reversal.ok()) << reversal.refusal.toStdString();
    ASSERT_TRUE(send(reversal.statements, &hint)) << hint.toStdString();
    EXPECT_EQ(figures(), before);
    EXPECT_EQ(value("select FOperation from piOperation order by rowid desc limit 1"), "反审");

    ASSERT_TRUE(send(batch(false).statements, &hint)) << hint.toStdString();
    EXPECT_EQ(figures(), "1:90 2:46 | 205/20 | 1 | 4/6 | 已审核/老板");
}

// Two clients build their audit while the note is unaudited; the second batch to arrive is refused
// with the lock text and changes nothing. A reversal of an unaudited note is refused the same way.
TEST_F(SaleAuditCloud, RacingAuditsMoveStockOnce)
{
    const BillAuditBatch first = batch(false);
    const BillAuditBatch second = batch(false);
    ASSERT_TRUE(first.ok() && second.ok());
    ASSERT_TRUE(send(first.statements));
    const QString after = figures();
    QString hint;
    EXPECT_FALSE(send(second.statements, &hint));
    EXPECT_EQ(hint, "本单已在【已审核】状态，不能重复审核！");
    EXPECT_EQ(figures(), after);
    EXPECT_EQ(value("select FStockQty from cqproduct where FModelID=1"), "90");

    const BillAuditBatch undo1 = batch(true), undo2 = batch(true);
    ASSERT_TRUE(send(undo1.statements));
    EXPECT_FALSE(send(undo2.statements, &hint));
    EXPECT_EQ(hint, "本单还在【未审核】状态，不能反审！");
    EXPECT_EQ(value("select FStockQty from cqproduct where FModelID=1"), "100");
}

// A save of the note between the audit's reads and its batch: the batch is refused, so stock never
// moves by lines the note no longer has. The same lines saved again do not refuse it.
TEST_F(SaleAuditCloud, SaveBetweenBuildAndSendRefusesTheAudit)
{
    const QString before = figures();
    const BillAuditBatch audit = batch(false);
    ASSERT_TRUE(audit.ok());
    ASSERT_TRUE(send({"update cqStockBillEntry set FQTY=5,FAMOUNT=100 where FInterID=7 and FEntryID=3"}));
    QString hint;
    EXPECT_FALSE(send(audit.statements, &hint));
    EXPECT_EQ(hint, ChangedDocumentText());
    EXPECT_EQ(value("select FStockQty from cqproduct where FModelID=2"), "50");
    EXPECT_EQ(figures(), before);

    const BillAuditBatch again = batch(false);
    ASSERT_TRUE(send({"delete from cqStockBillEntry where FInterID=7 and FEntryID=1",
                      "insert into cqStockBillEntry(FInterID,FEntryID,FModelID,FQTY,FPRICE,FAMOUNT,FZHEKOUAMOUNT,"
                      "FQUOTEINTERID,FQUOTEENTRYID) values(7,1,1,4,12.5,50,0,3,1)"}));
    ASSERT_TRUE(send(again.statements, &hint)) << hint.toStdString();
    EXPECT_EQ(value("select FStockQty from cqproduct where FModelID=2"), "45");
}

// A product of the note deleted by another client: once gone, the audit is refused naming the row;
// deleted between the audit's read and its batch, the batch is refused the same way. Nothing moves.
TEST_F(SaleAuditCloud, AProductDeletedMeanwhileRefusesTheAuditByItsRow)
{
    const QString before = figures();
    const BillAuditBatch built = batch(false);
    ASSERT_TRUE(built.ok());
    ASSERT_TRUE(send({"delete from cqproduct where FModelID=2"}));
    QString hint;
    EXPECT_FALSE(send(built.statements, &hint));
    EXPECT_EQ(hint, "第 3 行的商品【B】已不存在（可能已被其他用户删除），本单不能审核！");
    const BillAuditBatch now = batch(false);
    EXPECT_FALSE(now.ok());
    EXPECT_TRUE(now.statements.isEmpty());
    EXPECT_EQ(now.userText, "第 3 行的商品【内码 2】已不存在（可能已被其他用户删除），本单不能审核！");
    EXPECT_EQ(value("select group_concat(FModelID||':'||FStockQty,' ') from cqproduct"), "1:100");
    EXPECT_TRUE(figures().endsWith("未审核/"));
    EXPECT_EQ(figures().section(" | ", 1), before.section(" | ", 1));
}

TEST_F(SaleAuditCloud, EffectsThatCannotBeBuiltRefuseTheBatch)
{
    for (const char *id : {"", "x", "7 or 1=1", "0"}) {
        const BillAuditBatch b = batch(false, id);
        EXPECT_FALSE(b.ok()) << id;
        EXPECT_TRUE(b.statements.isEmpty()) << id;
    }
    // A line whose quantity is no number: nothing is built, nothing sent.
    ASSERT_TRUE(send({"update cqStockBillEntry set FQTY='abc' where FInterID=7 and FEntryID=2"}));
    const BillAuditBatch b = batch(false);
    EXPECT_FALSE(b.ok());
    EXPECT_TRUE(b.statements.isEmpty());
}

// ---- Quick receipt ----

class QuickReceiptCloud : public SaleAuditCloud {
protected:
    // The receipt numbered SK-<n> (its id drawn by the batch).
    quickmoneysql::QuickMoneyInput receipt(const QString &n, const QString &amount, const QString &account = "现金")
    {
        quickmoneysql::QuickMoneyInput in;
        in.sourceKind = 104;
        in.billNo = "SK-" + n;
        in.journalNo = "SR-" + n;
        in.date = "2026-12-13";
        in.noteNo = "XS-7";
        in.csId = "1";
        in.amount = amount;
        in.userName = gUserName;
        in.salesman = "小李";
        in.account = account;
        in.payStyle = "现金";
        in.memo = "快捷收款";
        in.logModule = "收款单";
        return in;
    }
    QString money()
    {
        return arrears("1", 5) + " | " + value("select FBalance from cqcwaccount where FName='现金'") + " | "
            + value("select count(*) from cqsaleshoukuan") + " | " + value("select count(*) from piperfinance");
    }
};

TEST_F(QuickReceiptCloud, ReceiptAgainstAnAuditedNote)
{
    ASSERT_TRUE(send(batch(false).statements));
    const quickmoneysql::QuickMoneyBatch b = quickmoneysql::BuildQuickMoneySQL(receipt("1", "100.00"));
    ASSERT_TRUE(b.ok()) << b.refusal.toStdString();
    QString hint;
    ASSERT_TRUE(send(b.statements, &hint)) << hint.toStdString();
    EXPECT_EQ(hint, "1 SK-1") << "the answer names the id and number stored";
    EXPECT_EQ(money(), "105.00 | 100 | 1 | 1");
    EXPECT_EQ(arrears("XS-7", 11), "105.00");
    EXPECT_EQ(value("select FBillStatus||'|'||FOutStockNo||'|'||FAuditor||'|'||FYewuyuan||'|'||FAccount from cqsaleshoukuan"),
              "已审核|XS-7|老板|小李|现金");
    EXPECT_EQ(value("select FType||'|'||FStyle||'|'||FSHOUKUANID||'|'||FAmount||'|'||FMemo from piperfinance"),
              "1|销售收入|1|100|快捷收款：发货单XS-7,收款单SK-1");
    EXPECT_EQ(value("select FOperation||'|'||FMemo from piOperation order by rowid desc limit 1"),
              "保存+审核|SK-1【快捷收款：发货单：XS-7】");

    // A second receipt of 120.00 exceeds the open 105.00: the question, then the settled note.
    const quickmoneysql::QuickMoneyKind &k = *quickmoneysql::FindQuickMoneyKind(104);
    EXPECT_EQ(quickmoneysql::QuickMoneyOverpayQuestion(k, "120.00", arrears("XS-7", 11)).value_or("?"),
              "本次收款金额：120.00，已经超出本单未收款金额：105.00，继续收款吗？");
    ASSERT_TRUE(send(quickmoneysql::BuildQuickMoneySQL(receipt("2", "120.00")).statements));
    EXPECT_EQ(arrears("1", 5), "-15.00");
    EXPECT_EQ(quickmoneysql::QuickMoneySettled(arrears("XS-7", 11)), std::optional<bool>(true));
    const auto paid = quickmoneysql::QuickMoneyPaidMarkBatch(k, "7", BuildOperationLogSQL("发货单", "设置发货单标识：已收款", "XS-7"));
    ASSERT_EQ(paid.size(), 2);
    ASSERT_TRUE(send(paid));
    EXPECT_EQ(value("select FSHFLAG from cqStockBill where FInterID=7"), "已收款");
    EXPECT_EQ(value("select FOperation||'|'||FMemo from piOperation order by rowid desc limit 1"),
              "设置发货单标识：已收款|XS-7");
    EXPECT_EQ(quickmoneysql::QuickMoneyPaidMarkBatch(k, "7", QString()), QStringList{quickmoneysql::QuickMoneyPaidMarkSQL(k, "7")});
    EXPECT_EQ(quickmoneysql::QuickMoneyPaidMarkBatch(k, "7;x", QString()), QStringList());
}

// The note's paid mark goes in the receipt's own batch: set by the receipt that leaves nothing open
// (also when it pays more), not by one that leaves some open, nor on an unaudited note, nor by a
// batch that is refused.
TEST_F(QuickReceiptCloud, ThePaidMarkGoesWithTheReceiptThatSettlesTheNote)
{
    auto mark = [] { return value("select IfNull(FSHFLAG,'') from cqStockBill where FInterID=7"); };
    auto withNote = [&](const QString &id, const QString &amount, const QString &account = "现金") {
        quickmoneysql::QuickMoneyInput in = receipt(id, amount, account);
        in.noteId = "7";
        const quickmoneysql::QuickMoneyBatch b = quickmoneysql::BuildQuickMoneySQL(in);
        EXPECT_TRUE(b.ok()) << b.refusal.toStdString();
        return send(b.statements);
    };
    const QString unpaid = mark();
    ASSERT_TRUE(withNote("1", "100.00"));   // the note is not audited yet
    EXPECT_EQ(mark(), unpaid);
    ASSERT_TRUE(send(batch(false).statements));
    ASSERT_TRUE(withNote("2", "100.00"));   // 5.00 still open
    EXPECT_EQ(mark(), unpaid);
    EXPECT_FALSE(withNote("3", "500.00", "银行"));   // refused by its account guard
    EXPECT_EQ(mark(), unpaid);
    ASSERT_TRUE(withNote("4", "10.00"));
    EXPECT_EQ(mark(), "已收款");
    EXPECT_EQ(value("select count(*) from cqsaleshoukuan"), "3");
    quickmoneysql::QuickMoneyInput bad = receipt("5", "1");
    bad.noteId = "7 or 1=1";
    EXPECT_FALSE(quickmoneysql::BuildQuickMoneySQL(bad).ok());
}

TEST_F(QuickReceiptCloud, FailedBatchesChangeNoFigure)
{
    const QString before = money();
    QString hint;
    // No account of that name: the guard refuses; no balance, arrears or row moved.
    EXPECT_FALSE(send(quickmoneysql::BuildQuickMoneySQL(receipt("1", "100", "银行")).statements, &hint));
    EXPECT_EQ(hint, "结算账户【银行】不存在！");
    EXPECT_EQ(money(), before);
    // The id and number read ahead stored by another computer meanwhile: the batch draws the next
    // ones as it runs, and its journal row, memo and log row name those.
    ASSERT_TRUE(send({"insert into cqsaleshoukuan(FInterID,FBillNo) values(5,'SK-5')"}));
    ASSERT_TRUE(send(quickmoneysql::BuildQuickMoneySQL(receipt("5", "1,250.50")).statements, &hint)) << hint.toStdString();
    EXPECT_EQ(hint, "6 SK-6");
    // "1,250.50" is stored as 1250.50.
    EXPECT_EQ(value("select FAmount from cqsaleshoukuan where FInterID=6"), "1250.5");
    EXPECT_EQ(value("select FBalance from cqcwaccount where FName='现金'"), "1250.5");
    EXPECT_EQ(value("select FSHOUKUANID||'|'||FMemo from piperfinance"), "6|快捷收款：发货单XS-7,收款单SK-6");
    EXPECT_EQ(value("select FMemo from piOperation order by rowid desc limit 1"), "SK-6【快捷收款：发货单：XS-7】");
}

TEST(QuickMoney, EntryChecksInOrder)
{
    const quickmoneysql::QuickMoneyKind &r = *quickmoneysql::FindQuickMoneyKind(104);
    const quickmoneysql::QuickMoneyKind &p = *quickmoneysql::FindQuickMoneyKind(113);
    struct Case {
        const quickmoneysql::QuickMoneyKind *k;
        const char *cs, *no, *account, *amount, *message, *sqlAmount;
    } cases[] = {
        {&r, "0", "SK1", "现金", "10", "必须输入【客户名称】！", ""},
        {&r, " ", "SK1", "现金", "10", "必须输入【客户名称】！", ""},
        {&r, "1", " ", "现金", "10", "必须输入【收款单号】！", ""},
        {&r, "1", "SK1", "", "10", "必须输入【结算账户】！", ""},
        {&r, "1", "SK1", "现金", " , ", "必须输入【收款金额】！", ""},
        {&r, "1", "SK1", "现金", "abc", "【收款金额】输入有误！", ""},
        {&r, "1", "SK1", "现金", "1.2.3", "【收款金额】输入有误！", ""},
        {&r, "1", "SK1", "现金", "0.00", "【收款金额】不能为零！", ""},
        {&r, "1", "SK1", "现金", "1,250.50", "", "1250.50"},
        {&r, "1", "SK1", "现金", "-20", "", "-20"},
        {&p, "0", "FK1", "现金", "10", "必须输入【供方名称】！", ""},
        {&p, "2", "FK1", "现金", "0", "【付款金额】不能为零！", ""},
        {&p, "2", "FK1", "现金", "1,000.00", "", "1000.00"},
    };
    for (const Case &c : cases) {
        const quickmoneysql::QuickMoneyCheck got = quickmoneysql::CheckQuickMoneyEntry(*c.k, c.cs, c.no, c.account, c.amount);
        EXPECT_EQ(got.message, c.message) << c.amount;
        EXPECT_EQ(got.amount, c.sqlAmount) << c.amount;
    }
    EXPECT_EQ(quickmoneysql::QuickMoneyOverpayQuestion(r, "105", "105.00").value_or("?"), "");
    EXPECT_EQ(quickmoneysql::QuickMoneyOverpayQuestion(r, "10", "").value_or("?"), "本次收款金额：10，已经超出本单未收款金额：0，继续收款吗？");
    EXPECT_FALSE(quickmoneysql::QuickMoneyOverpayQuestion(r, "10", "x").has_value());
    EXPECT_EQ(quickmoneysql::QuickMoneySettled("0.00"), std::optional<bool>(true));
    EXPECT_EQ(quickmoneysql::QuickMoneySettled("0.01"), std::optional<bool>(false));
    EXPECT_FALSE(quickmoneysql::QuickMoneySettled("n/a").has_value());
    EXPECT_EQ(quickmoneysql::QuickMoneyPaidMarkSQL(p, "12"), "update cqStockBill set FSHFLAG='已付款' where FInterID=12");
    EXPECT_EQ(quickmoneysql::QuickMoneyPaidMarkSQL(p, "12;x"), "");
}

} // namespace sale_audit_test

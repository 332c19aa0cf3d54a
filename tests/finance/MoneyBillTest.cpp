// The money documents' save, audit and reversal batches against the test cloud, and the entry
// checks without a server.
#include "FinanceFixture.h"

#include "common/AuditEffects.h"
#include "common/BillNo.h"
#include "common/BatchGuard.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/bill/MoneyBill.h"
#include "platform/MessageTexts.h"
#include "finance/FinanceSql.h"
#include "server/Session.h"
#include "server/uniComDataSrv.h"

#include <atomic>
#include <thread>
#include <vector>
#include "support/FixtureCalls.h"

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;
using namespace tavrin::test;

namespace {

// Runs CheckMoneyBillEntry with no server. Each case leaves only one field wrong, so the refusal
// shows which check fires first for that kind. Kinds 104 and 113 check the party id, and 150 and
// 151 check the style. A lone "," gets the must-enter refusal rather than the invalid-input one.
// For 104, "0.00" is refused as zero while "-3" passes; for 150, "0" passes.
TEST(MoneyBillEntryTest, ChecksInOrderPerKind)
{
    // refusal is std::nullopt when the entry is expected to pass every check.
    struct Case {
        int kind;
        QString csId, billNo, account, style, amount;
        std::optional<QString> refusal;
    };
    // csId "0" or "" counts as missing for 104 and 113, with a label per kind (customer vs
    // supplier). A csId of "0" is accepted for 150 and 151, so the party is not checked there.
    const QList<Case> cases{
        {104, "0", "SK1", "A", "", "1", "必须输入【客户名称】！"},
        {113, "", "FK1", "A", "", "1", "必须输入【供方名称】！"},
        {104, "5", " ", "A", "", "1", "必须输入【收款单号】！"},
        {104, "5", "SK1", " ", "", "1", "必须输入【结算账户】！"},
        {104, "5", "SK1", "A", "", ",", "必须输入【收款金额】！"},
        {104, "5", "SK1", "A", "", "abc", "【收款金额】输入有误！"},
        {113, "5", "FK1", "A", "", "1.2.3", "【付款金额】输入有误！"},
        {104, "5", "SK1", "A", "", "0.00", "【收款金额】不能为零！"},
        {104, "5", "SK1", "A", "", "1,250.50", std::nullopt},
        {104, "5", "SK1", "A", "", "-3", std::nullopt},
        {150, "0", "SR1", "A", " ", "1", "必须输入【收入项目】！"},
        {151, "0", "ZC1", "A", "办公", "", "必须输入【支出金额】！"},
        {151, "0", "ZC1", "A", "办公", "x", "【支出金额】输入有误！"},
        {150, "0", "SR1", "A", "房租", "0", std::nullopt},
    };
    for (const Case &c : cases) {
        MoneyBillEntry e;
        e.csId = c.csId;
        e.billNo = c.billNo;
        e.account = c.account;
        e.style = c.style;
        e.amount = c.amount;
        // r is empty when the entry passes; otherwise its text is the first refusal met.
        const auto r = CheckMoneyBillEntry(c.kind, e);
        // r is mapped to an optional text so that a pass compares equal to std::nullopt. The kind
        // and amount are printed to tell failing cases apart.
        EXPECT_EQ(r ? std::optional<QString>(r->text) : std::nullopt, c.refusal)
            << c.kind << " " << c.amount.toStdString();
    }
}

// Money-document tests against the test cloud, each starting from the seeded world.
class MoneyBillTest : public FinanceTest {
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        // seedMoney gives customer 1 arrears of 500, supplier 2 a debt of 1000, and account 银行A a
        // balance of 0. Every expected number below starts from these.
        seedMoney();
    }
    // Builds an entry with a fixed date and a placeholder bill number. A new document's number
    // comes back drawn by its batch (see saved.billNo), so the placeholder is not what gets
    // stored. The maker is the session's user.
    static MoneyBillEntry entry(const QString &csId, const QString &account, const QString &amount)
    {
        MoneyBillEntry e;
        e.date = QStringLiteral("2026-12-13");
        e.billNo = QStringLiteral("provisional");
        e.csId = csId;
        e.account = account;
        e.amount = amount;
        e.zhidan = gUserName;
        return e;
    }
    // Saves a new document (id "0") and records a failing save without stopping the test. Returns
    // the id that moneyPress reports.
    static QString save(int kind, const MoneyBillEntry &e)
    {
        const MoneyAnswer r = saveMoney(kind, "0", e);
        EXPECT_TRUE(r.ok) << r.text.toStdString();
        return r.id;
    }
    // Looks the account up by name, so after a rename the new name must be passed in.
    static double balance(const QString &name)
    {
        return number("select FBalance from cqcwaccount where FName='" + name + "'");
    }
};

// Walks one receipt through save, resave, audit and reversal, checking arrears, balance and the
// mirror row at each step.
TEST_F(MoneyBillTest, ReceiptAuditPostsStoredRowAndReversalUndoesIt)
{
    MoneyBillEntry e = entry("1", "银行A", "100");
    const MoneyAnswer saved = saveMoney(104, "0", e);
    ASSERT_TRUE(saved.ok);
    const QString id = saved.id;
    // The first document in the empty table gets id 1.
    EXPECT_EQ(id, "1");
    e.billNo = saved.billNo;
    EXPECT_TRUE(e.billNo.startsWith("SK")) << e.billNo.toStdString();
    EXPECT_EQ(value("select FBillNo from cqsaleshoukuan where FInterID=1"), e.billNo);
    // Saving alone leaves the document unaudited and moves neither the customer's arrears nor the
    // account balance.
    EXPECT_EQ(value("select FBillStatus from cqsaleshoukuan where FInterID=1"), "未审核");
    EXPECT_DOUBLE_EQ(number("select FCQIANKUAN from picuslink where FItemID=1"), 500);
    EXPECT_DOUBLE_EQ(balance("银行A"), 0);
    // Saving again rewrites the same row.
    e.amount = "1,250.50";
    ASSERT_TRUE(saveMoney(104, id, e).ok);
    EXPECT_EQ(count("select * from cqsaleshoukuan"), 1);
    EXPECT_DOUBLE_EQ(number("select FAmount from cqsaleshoukuan where FInterID=1"), 1250.50);
    e.amount = "100";
    ASSERT_TRUE(saveMoney(104, id, e).ok);

    // The audit moves arrears 500 → 400 and the balance 0 → 100. It also writes a type-1 mirror
    // row in piperfinance that is linked by FSHOUKUANID, numbered with the SR prefix, and has a
    // memo naming the receipt. One 审核 line is logged in piOperation.
    ASSERT_TRUE(auditMoney(104, id).ok);
    EXPECT_DOUBLE_EQ(number("select FCQIANKUAN from picuslink where FItemID=1"), 400);
    EXPECT_DOUBLE_EQ(balance("银行A"), 100);
    EXPECT_EQ(value("select FAuditor from cqsaleshoukuan where FInterID=1"), gUserName);
    EXPECT_EQ(value("select FStyle||'/'||FBillStatus||'/'||FType||'/'||FAmount||'/'||FTMPSHOURUAMOUNT||'/'||"
                    "FTMPZHICHUAMOUNT||'/'||FCSID||'/'||FMemo from piperfinance where FSHOUKUANID=1"),
              "销售收入/已审核/1/100/100/0/1/收款单" + e.billNo);
    EXPECT_TRUE(value("select FBillNo from piperfinance where FSHOUKUANID=1").startsWith("SR"));
    EXPECT_EQ(count("select * from piOperation where FOperation='审核' and FMemo='" + e.billNo + "'"), 1);

    // Saved or audited again: refused, nothing moves.
    EXPECT_EQ(auditMoney(104, id).text, "本单已在【已审核】状态，不能重复审核！");
    // Once audited, both a second audit and a save are refused, and the balance stays at 100.
    EXPECT_EQ(saveMoney(104, id, e).text, "本单在【已审核】状态，并被锁定！请先反审本单才能继续编辑并保存！");
    EXPECT_DOUBLE_EQ(balance("银行A"), 100);

    // The income window refuses to reverse the mirror row; the row stays.
    const QString mirror = value("select FItemID from piperfinance where FSHOUKUANID=1");
    // Reversing the mirror row through the income kind (150) is refused. The row survives, so only
    // the receipt's own reversal removes it.
    EXPECT_EQ(reverseMoney(150, mirror).text,
              "此单由销售收款单自动生成，不能反审！\r\r提示：可反审对应的销售收款单，本单会自动删除。");
    EXPECT_EQ(count("select * from piperfinance"), 1);

    // The account is renamed meanwhile: the reversal restores the renamed account.
    exec(financesql::AccountRenameStatements("银行A", "银行B").join("\r\n") +
         "\r\nupdate cqcwaccount set FName='银行B' where FItemID=5");
    // The rename statements rewrite the account name in the document tables, so the reversal takes
    // the 100 back off 銀行B (100 → 0). It restores arrears to 500, deletes the mirror row, and
    // clears both status and auditor.
    ASSERT_TRUE(reverseMoney(104, id).ok);
    EXPECT_DOUBLE_EQ(number("select FCQIANKUAN from picuslink where FItemID=1"), 500);
    EXPECT_DOUBLE_EQ(balance("银行B"), 0);
    EXPECT_EQ(count("select * from piperfinance"), 0);
    EXPECT_EQ(value("select FBillStatus||'/'||FAuditor from cqsaleshoukuan where FInterID=1"), "未审核/");
    EXPECT_EQ(reverseMoney(104, id).text, "本单还在【未审核】状态，不能反审！");
    // Id "0" means never saved, and both audit and reversal refuse it before reading anything.
    EXPECT_EQ(auditMoney(104, "0").text, "单据还未有保存，不能审核！");
    EXPECT_EQ(reverseMoney(104, "0").text, "单据还未有保存，不能反审！");
}

TEST_F(MoneyBillTest, PaymentPostsExpenseMirror)
{
    // A payment (113) to supplier 2 for 300. Its audit cuts the debt 1000 → 700 and the balance 0
    // → −300, which shows a balance may go below zero.
    const QString id = save(113, entry("2", "银行A", "300"));
    ASSERT_TRUE(auditMoney(113, id).ok);
    EXPECT_DOUBLE_EQ(number("select FSQIANKUAN from picuslink where FItemID=2"), 700);
    EXPECT_DOUBLE_EQ(balance("银行A"), -300);
    // The payment's mirror is a type-2 expense row linked by FFUKUANID, with FSHOUKUANID left at
    // 0.
    EXPECT_EQ(value("select FStyle||'/'||FType||'/'||FTMPZHICHUAMOUNT||'/'||FSHOUKUANID from piperfinance "
                    "where FFUKUANID=" + id),
              "采购支出/2/300/0");
    const QString mirror = value("select FItemID from piperfinance where FFUKUANID=" + id);
    // The expense kind (151) refuses to reverse the mirror; the payment's reversal brings the debt
    // back to 1000 and the balance back to 0.
    EXPECT_TRUE(reverseMoney(151, mirror).text.startsWith("此单由采购付款单自动生成，不能反审！"));
    ASSERT_TRUE(reverseMoney(113, id).ok);
    EXPECT_DOUBLE_EQ(number("select FSQIANKUAN from picuslink where FItemID=2"), 1000);
    EXPECT_DOUBLE_EQ(balance("银行A"), 0);
}

TEST_F(MoneyBillTest, IncomeAuditPostsStoredAmountNotTheEntries)
{
    MoneyBillEntry e = entry("0", "银行A", "500");
    e.style = "房租收入";
    const QString id = save(150, e);
    EXPECT_EQ(value("select FType||'/'||FStyle||'/'||FBillStatus||'/'||FTMPSHOURUAMOUNT||'/'||FTMPZHICHUAMOUNT "
                    "from piperfinance where FItemID=" + id),
              "1/房租收入/未审核/500/0");
    // The window shows 600 unsaved; the audit posts what is stored.
    e.amount = "600";
    ASSERT_TRUE(auditMoney(150, id).ok);
    EXPECT_DOUBLE_EQ(balance("银行A"), 500);
    ASSERT_TRUE(reverseMoney(150, id).ok);
    EXPECT_DOUBLE_EQ(balance("银行A"), 0);

    // An expense of 0 is saved and audited.
    MoneyBillEntry z = entry("0", "银行A", "0");
    z.style = "办公费";
    const QString zid = save(151, z);
    ASSERT_TRUE(auditMoney(151, zid).ok);
    EXPECT_DOUBLE_EQ(balance("银行A"), 0);
    EXPECT_EQ(value("select FTMPZHICHUAMOUNT from piperfinance where FItemID=" + zid), "0");
}

TEST_F(MoneyBillTest, OwnAuditsRestrictionBindsOrdinaryUsers)
{
    const QString id = save(104, entry("1", "银行A", "100"));
    ASSERT_TRUE(auditMoney(104, id).ok);
    exec("update cqsaleshoukuan set FAuditor='王五' where FInterID=" + id);
    // With 110440 held, an ordinary user may not reverse an audit made by someone else (王五). The
    // balance stays at 100.
    ordinaryUserWith({110414, 110440});
    EXPECT_EQ(reverseMoney(104, id).text, "此单由【王五】审核，您没有权限反审！");
    EXPECT_DOUBLE_EQ(balance("银行A"), 100);
    // His own audit he reverses; so does anyone without the restriction.
    exec("update cqsaleshoukuan set FAuditor=" + SqlQuote(gUserName) + " where FInterID=" + id);
    // Planned only, never sent: with the user's own name as auditor, the read approves the
    // reversal.
    const MoneyPressPlan own = PlanMoneyPress(104, MoneyPressInput::ofSession(MoneyPress::Reversal, id));
    EXPECT_TRUE(own.ok()) << own.refusal.toStdString();
    exec("update cqsaleshoukuan set FAuditor='王五' where FInterID=" + id);
    // Dropping 110440 lifts the own-audits restriction even though 王五 is still the auditor.
    exec("delete from cq_UserPermission where FPermissionID=110440");
    const MoneyPressPlan unrestricted = PlanMoneyPress(104, MoneyPressInput::ofSession(MoneyPress::Reversal, id));
    EXPECT_TRUE(unrestricted.ok()) << unrestricted.refusal.toStdString();
    // Back to administrator for the reversal that is actually sent; the balance returns to 0.
    gIfAdmin = "1";
    ASSERT_TRUE(reverseMoney(104, id).ok);
    EXPECT_DOUBLE_EQ(balance("银行A"), 0);
}

} // namespace

namespace {

// The numbering style set to 1 while prefixed numbers are stored: a new document saves under the
// number typed, and without one says why no number could be drawn.
TEST_F(MoneyBillTest, NumberingThatCannotContinueKeepsATypedNumber)
{
    // A stored number whose serial part is not an integer, so numbering style 1 cannot continue
    // from it.
    exec("insert into cqsaleshoukuan(FInterID,FBillNo,FCSID,FAmount,FBillStatus) values(1,'SK00101',1,5,'未审核')");
    gSysParas.set(SysPara::BILLNOSTYLE, QStringLiteral("1"));
    MoneyBillEntry e = entry("1", "银行A", "100");
    // A blank number leaves the save to draw one, which fails. The refusal wraps the numbering
    // reason, and nothing is inserted, so the count stays at 1.
    e.billNo = " ";
    MoneyAnswer r = saveMoney(104, "0", e);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, NumberingRefusedText("单据编号“SK00101”的流水号不是整数，请检查单据编号方式"));
    EXPECT_EQ(count("select * from cqsaleshoukuan"), 1);

    // A typed number is stored exactly as typed, without any drawing.
    e.billNo = "SK-typed";
    r = saveMoney(104, "0", e);
    ASSERT_TRUE(r.ok) << r.text.toStdString();
    EXPECT_EQ(r.billNo, "SK-typed");
    EXPECT_EQ(value("select FBillNo from cqsaleshoukuan where FInterID=" + r.id), "SK-typed");
}

TEST_F(MoneyBillTest, NumberDrawnTwiceStoresBothButATypedOneFails)
{
    // Two clients draw the same number before either saves: the second batch draws the next one
    // (and its own id) as it runs.
    MoneyBillEntry e = entry("1", "银行A", "100");
    const MoneyAnswer first = saveMoney(104, "0", e);
    ASSERT_TRUE(first.ok) << first.text.toStdString();
    // seedMoney sets four serial digits, so the first drawn number ends in 0001.
    ASSERT_TRUE(first.billNo.endsWith("0001")) << first.billNo.toStdString();
    e.billNo = first.billNo;
    QStringList second;
    // head is the number minus its four serial digits, the prefix the batch draws the next serial
    // under.
    const QString head = first.billNo.chopped(4);
    // The batch is composed on a number that is already stored, as a second client would have
    // drawn it. The last text argument is an extra line carried in the same batch.
    ASSERT_TRUE(ComposeMoneyBillSave(*FindMoneyBill(104), "0", DrawnBillNo{first.billNo, head}, e,
                                     "insert into piOperation(FMemo) values('x')", second));
    QString hint;
    ASSERT_TRUE(DATASRV_ExecBatch(JoinBatchLines(second), hint)) << hint.toStdString();
    // The batch reports the number and id it finally drew in its hint, which DrawnDocumentFrom
    // parses.
    const std::optional<DrawnDocument> drawn = DrawnDocumentFrom(hint);
    ASSERT_TRUE(drawn) << hint.toStdString();
    // The clash moves the serial on by one (0001 → 0002) and the id to the next one.
    EXPECT_EQ(drawn->billNo, head + "0002");
    EXPECT_EQ(drawn->id.toLongLong(), first.id.toLongLong() + 1);
    EXPECT_EQ(value("select FBillNo from cqsaleshoukuan where FInterID=" + drawn->id), head + "0002");

    // The same number typed by the user: the batch fails whole.
    QStringList typed;
    // With no drawn number, the entry's own number (the first document's) is used as typed, so the
    // batch hits the key.
    ASSERT_TRUE(ComposeMoneyBillSave(*FindMoneyBill(104), "0", std::nullopt, e,
                                     "insert into piOperation(FMemo) values('y')", typed));
    // The whole batch fails: no third receipt, and its piOperation line is not kept either.
    EXPECT_FALSE(DATASRV_ExecBatch(JoinBatchLines(typed), hint));
    EXPECT_TRUE(msg::IsKeyClash(hint)) << hint.toStdString();
    EXPECT_EQ(count("select * from cqsaleshoukuan"), 2);
    EXPECT_EQ(count("select * from piOperation where FMemo='y'"), 0);
    // Income and expense number per type.
    exec("insert into piperfinance(FItemID,FType,FBillNo) values(7,1,'N1'),(8,2,'N1')");
    // Numbers are unique per FType: N1 is allowed once as income and once as expense, but a second
    // type-1 N1 is refused.
    EXPECT_FALSE(DATASRV_ExecBatch("insert into piperfinance(FItemID,FType,FBillNo) values(9,1,'N1')", hint));
}

} // namespace

namespace {

TEST_F(MoneyBillTest, GuardsRefuseRacesAndUnknownAccounts)
{
    // Two clients audit one receipt at once: both read it unaudited, the second batch is refused.
    const QString id = save(104, entry("1", "银行A", "100"));
    // Reads the stored row the way a press does, so two audits can be composed from the same read.
    DataSet rows;
    ASSERT_TRUE(DATASRV_OpenDataSet(*MoneyBillStoredSQL(*FindMoneyBill(104), id), rows));
    const std::optional<MoneyBillStored> stored = MoneyBillStoredFrom(*FindMoneyBill(104), id, rows);
    ASSERT_TRUE(stored);
    const MoneyBillStored &row = *stored;
    // After one save the version is 0.
    EXPECT_EQ(row.amount + "/" + row.account + "/" + row.csId + "/" + row.status + "/" + row.version, "100/银行A/1/未审核/0");
    QStringList first, second;
    // Both audits come from the same unaudited read with different auditors and journal numbers.
    // Only the first batch may apply.
    ASSERT_TRUE(ComposeMoneyBillAudit(*FindMoneyBill(104), row, gUserName, DrawnBillNo{"SR-A"}, "", first));
    ASSERT_TRUE(ComposeMoneyBillAudit(*FindMoneyBill(104), row, "other", DrawnBillNo{"SR-B"}, "", second));
    QString hint;
    ASSERT_TRUE(DATASRV_ExecBatch(JoinBatchLines(first), hint)) << hint.toStdString();
    // The second batch's guard sees the audited state and refuses the whole batch: arrears moved
    // once (500 → 400) and one mirror row exists.
    EXPECT_FALSE(DATASRV_ExecBatch(JoinBatchLines(second), hint));
    EXPECT_EQ(hint, AuditedAlreadyText());
    EXPECT_DOUBLE_EQ(number("select FCQIANKUAN from picuslink where FItemID=1"), 400);
    EXPECT_EQ(count("select * from piperfinance"), 1);

    // A save read before that audit is refused when it arrives after it.
    QStringList lateSave;
    // A save composed for the stored id but sent after the audit is refused with the locked text,
    // and the status stays audited.
    ASSERT_TRUE(ComposeMoneyBillSave(*FindMoneyBill(104), id, std::nullopt, entry("1", "银行A", "999"), "", lateSave));
    EXPECT_FALSE(DATASRV_ExecBatch(JoinBatchLines(lateSave), hint));
    EXPECT_EQ(hint, LockedText());
    EXPECT_EQ(value("select FBillStatus from cqsaleshoukuan where FInterID=" + id), "已审核");

    // An account no account row has: saved, but its audit is refused and nothing moves.
    const QString orphan = save(104, entry("1", "不存在", "50"));
    const MoneyAnswer r = auditMoney(104, orphan);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "结算账户【不存在】不存在！");
    EXPECT_DOUBLE_EQ(number("select FCQIANKUAN from picuslink where FItemID=1"), 400);
    EXPECT_EQ(value("select FBillStatus from cqsaleshoukuan where FInterID=" + orphan), "未审核");

    // The account of an audited income and receipt deleted meanwhile: the reversals go through,
    // move no account (a new one of the same name keeps its balance) and say which account is gone;
    // the receipt's arrears and mirror row go back as always.
    MoneyBillEntry income = entry("0", "银行A", "30");
    income.style = "利息";
    const QString incomeId = save(150, income);
    ASSERT_TRUE(auditMoney(150, incomeId).ok);
    const QString receipt = save(104, entry("1", "银行A", "20"));
    ASSERT_TRUE(auditMoney(104, receipt).ok);
    exec("delete from cqcwaccount where FItemID=5");
    exec("insert into cqcwaccount(FItemID,FName,FAccount,FBalance,FINIBalance) values(6,'银行B','6223',70,70)");
    const double arrears = number("select FCQIANKUAN from picuslink where FItemID=1");
    // Each reversal succeeds but credits no account, and it reports the missing account in notice
    // rather than in text.
    for (const auto &[kind, id] : {std::pair{150, incomeId}, std::pair{104, receipt}}) {
        const MoneyAnswer r = reverseMoney(kind, id);
        EXPECT_TRUE(r.ok) << r.text.toStdString();
        EXPECT_EQ(r.notice, MissingAccountText("银行A"));
        EXPECT_TRUE(r.notice.contains("结算账户【银行A】已不存在"));
    }
    EXPECT_EQ(value("select FBillStatus from piperfinance where FItemID=" + incomeId), "未审核");
    EXPECT_EQ(value("select FBillStatus from cqsaleshoukuan where FInterID=" + receipt), "未审核");
    EXPECT_EQ(count("select * from piperfinance where FSHOUKUANID=" + receipt), 0);
    // The receipt's arrears still go back by its 20, and its mirror row is removed.
    EXPECT_DOUBLE_EQ(number("select FCQIANKUAN from picuslink where FItemID=1"), arrears + 20);
    // 銀行B keeps its 70, since neither reversal names it.
    EXPECT_DOUBLE_EQ(balance("银行B"), 70);
    // An account that exists gives no notice.
    MoneyBillEntry onB = entry("0", "银行B", "5");
    onB.style = "利息";
    const QString bId = save(150, onB);
    ASSERT_TRUE(auditMoney(150, bId).ok);
    const MoneyAnswer onExisting = reverseMoney(150, bId);
    EXPECT_TRUE(onExisting.ok && onExisting.notice.isEmpty()) << onExisting.notice.toStdString();
    EXPECT_DOUBLE_EQ(balance("银行B"), 70);
}

} // namespace

namespace {

// A press planned on a save count that is no longer the stored one: refused by its read, nothing
// sent; and a batch planned on the current count that arrives after another save is refused whole
// by its guard.
TEST_F(MoneyBillTest, AnOlderSaveCountIsRefusedByTheReadAndByTheBatch)
{
    MoneyBillEntry e = entry("1", "银行A", "100");
    const QString id = save(104, e);
    // Two saves leave FVersion at 1, so a stale count of 0 can be offered.
    ASSERT_TRUE(saveMoney(104, id, e).ok);   // count 1 now
    struct Case {
        MoneyPress press;
        const char *name;
        // true means the document is audited before the press, because a reversal needs an audited
        // document.
        bool audited;      // the document's state the press needs
        QString refusal;   // of the read: the save's words, or the press's own
    };
    for (const Case &c : {Case{MoneyPress::Save, "save", false, ChangedElsewhereText()},
                          Case{MoneyPress::Audit, "audit", false, msg::ChangedElsewhereOnPressText("审核")},
                          Case{MoneyPress::Reversal, "reversal", true, msg::ChangedElsewhereOnPressText("反审")}}) {
        SCOPED_TRACE(c.name);
        const QString count = value("select FVersion from cqsaleshoukuan where FInterID=" + id);
        if (c.audited) {
            ASSERT_TRUE(auditMoney(104, id).ok);
        }
        const QString state = value("select FBillStatus||'/'||FAmount from cqsaleshoukuan where FInterID=" + id);
        const double bank = balance("银行A");
        MoneyPressInput in = MoneyPressInput::ofSession(c.press, id);
        in.entry = entry("1", "银行A", "999");
        // One less than the stored count: on the first case the stored count is "1", so "0" is
        // sent and the read refuses it.
        in.version = QString::number(count.toInt() - 1);
        const MoneyPressPlan refused = PlanMoneyPress(104, in);
        EXPECT_EQ(refused.refusal, c.refusal);
        // Only audit and reversal mark the plan stale; a stale save is refused without that flag.
        EXPECT_EQ(refused.stale, c.press != MoneyPress::Save) << "the window shows the stored document again";

        in.version = count;
        const MoneyPressPlan plan = PlanMoneyPress(104, in);
        ASSERT_TRUE(plan.ok()) << plan.refusal.toStdString();
        // Simulates a save elsewhere between planning and sending, so only the batch's guard can
        // catch it.
        exec("update cqsaleshoukuan set FVersion=FVersion+1 where FInterID=" + id);   // saved elsewhere meanwhile
        QString hint;
        EXPECT_FALSE(DATASRV_ExecBatch(plan.batch(), hint));
        // The guard refuses with the save's changed-elsewhere text for every press. Status, amount
        // and balance are left as read before.
        EXPECT_EQ(hint, ChangedElsewhereText());
        EXPECT_EQ(value("select FBillStatus||'/'||FAmount from cqsaleshoukuan where FInterID=" + id), state);
        EXPECT_DOUBLE_EQ(balance("银行A"), bank);
        // Leaves the document unaudited for the next case.
        if (c.audited) {
            ASSERT_TRUE(reverseMoney(104, id).ok);
        }
    }
}

} // namespace

namespace {

TEST_F(MoneyBillTest, ReceiptsAndPaymentsAuditedAtTheSameInstantTakeDistinctJournalNumbers)
{
    // Each audit reads its journal number before any of them is sent: two receipts read the same
    // income number, two payments the same expense number. Their batches then run at once.
    QList<QPair<int, QString>> documents;
    // Two receipts to customer 1 and two payments to supplier 2, each for 10.
    for (int kind : {104, 104, 113, 113})
        documents.append({kind, save(kind, entry(kind == 104 ? "1" : "2", "银行A", "10"))});
    // Every plan is made before any batch is sent, so both receipts read the same income number
    // and both payments the same expense number.
    QStringList batches;
    for (const auto &[kind, id] : documents) {
        const MoneyPressPlan plan = PlanMoneyPress(kind, MoneyPressInput::ofSession(MoneyPress::Audit, id));
        ASSERT_TRUE(plan.ok()) << plan.refusal.toStdString();
        batches << plan.batch();
    }
    // Each thread installs a copy of this session, so its data calls run as this session's user.
    const Session session = CurrentSession();
    std::atomic<int> ready{0};
    std::vector<QString> hints(batches.size());
    // A vector of char rather than bool, because vector<bool> packs its flags into shared words
    // and the threads would then race writing neighbours.
    std::vector<char> written(batches.size(), 0);
    std::vector<std::thread> threads;
    for (qsizetype i = 0; i < batches.size(); ++i) {
        threads.emplace_back([&, i] {
            const SessionCopy copy(session);
            ++ready;
            // A spin barrier: no batch starts until all four threads are ready, so the batches
            // really do overlap.
            while (ready.load() < int(batches.size())) {
            }
            written[i] = DATASRV_ExecBatch(batches[i], hints[i]);
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (qsizetype i = 0; i < batches.size(); ++i)
        EXPECT_TRUE(written[i]) << i << " " << hints[i].toStdString();
    for (const auto &[kind, id] : documents)
        EXPECT_EQ(value(QStringLiteral("select FBillStatus from %1 where FInterID=%2")
                            .arg(kind == 104 ? "cqsaleshoukuan" : "cqcgfukuan", id)),
                  "已审核");
    // The server's day as eight digits; with numbering style 6 a journal number is prefix, day,
    // then four serial digits.
    const QString today = value("select substr(datetime(),1,4)||substr(datetime(),6,2)||substr(datetime(),9,2)");
    EXPECT_EQ(value("select group_concat(FBillNo,',') from (select FBillNo from piperfinance where FType=1 order by 1)"),
              "SR" + today + "0001,SR" + today + "0002");
    EXPECT_EQ(value("select group_concat(FBillNo,',') from (select FBillNo from piperfinance where FType=2 order by 1)"),
              "ZC" + today + "0001,ZC" + today + "0002");
    // Balance +10 +10 −10 −10 = 0; arrears 500 − 20 = 480; supplier debt 1000 − 20 = 980.
    EXPECT_DOUBLE_EQ(balance("银行A"), 0);
    EXPECT_DOUBLE_EQ(number("select FCQIANKUAN from picuslink where FItemID=1"), 480);
    EXPECT_DOUBLE_EQ(number("select FSQIANKUAN from picuslink where FItemID=2"), 980);
}

} // namespace

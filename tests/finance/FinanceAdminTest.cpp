// The settlement-account and income/expense-item windows and their statements.
#include "FinanceFixture.h"

#include "common/Messages.h"
#include "common/ui/PlainGrid.h"
#include "platform/UiSeam.h"
#include "finance/FinanceSql.h"
#include "finance/uniACCOUNTGL.h"
#include "finance/uniSZITEMGL.h"
#include "support/SilentServer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

using namespace tavrin;
using namespace tavrin::test;
using namespace tavrin::financesql;
using recordsql::ColumnValue;

namespace {

TEST_F(FinanceTest, AccountSaveCarriesRenameAndRefusesBadIds)
{
    seedMoney();
    exec("insert into cqsaleshoukuan(FInterID,FBillNo,FAccount) values(1,'SK1','银行A'),(2,'SK2','现金')\r\n"
         "insert into piperfinance(FItemID,FAccount) values(1,'银行A')");
    const auto docs = [] {
        return value("select group_concat(FAccount,',') from (select FAccount from cqsaleshoukuan order by FInterID)")
            + "|" + value("select FAccount from piperfinance");
    };
    // A rename with a quote travels quoted into the document tables, after the update.
    const auto s = AccountSaveStatements(
        "5", {ColumnValue{"FName", "银'B"}, ColumnValue{"FBalance", "200", ColumnValue::Delta},
              ColumnValue{"FINIBalance", "200", ColumnValue::Delta}},
        "银行A");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->size(), 4);
    ASSERT_TRUE(exec(*s));
    EXPECT_EQ(value("select FName||'|'||FBalance||'|'||FINIBalance from cqcwaccount where FItemID=5"), "银'B|200|200");
    EXPECT_EQ(docs(), "银'B,现金|银'B");

    // No rename without a name change; nothing at all when nothing changed.
    const auto bank = AccountSaveStatements("5", {ColumnValue{"FBank", "工行"}}, "银'B");
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->size(), 1);
    ASSERT_TRUE(exec(*bank));
    EXPECT_EQ(value("select FBank from cqcwaccount where FItemID=5"), "工行");
    EXPECT_EQ(docs(), "银'B,现金|银'B");
    EXPECT_TRUE(AccountSaveStatements("5", {}, "银'B")->isEmpty());
    // A new account is one insert whatever the old name.
    const auto added = AccountSaveStatements("0", {ColumnValue{"FName", "x"}}, "y");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->size(), 1);
    ASSERT_TRUE(exec(*added));
    EXPECT_EQ(value("select count(*) from cqcwaccount where FName='x'"), "1");

    for (const char *bad : {"1;drop", "1.5", "abc"}) {
        EXPECT_FALSE(AccountSaveStatements(bad, {ColumnValue{"FName", "x"}}, "y")) << bad;
        EXPECT_FALSE(AccountDeleteSQL(bad)) << bad;
        EXPECT_FALSE(ItemSaveStatements(bad, {ColumnValue{"FNAME", "x"}})) << bad;
    }
    exec("insert into cqcwszitem(FItemID,FNAME,FTYPE) values(1,'房租','支出'),(2,'利息','收入'),(3,'O''Neil','收入')");
    EXPECT_EQ(value("select group_concat(FNAME,',') from (" + ItemListSQL("收入") + ")"), "利息,O'Neil");
    EXPECT_EQ(value("select count(*) from (" + ItemListSQL("收入' or '1'='1") + ")"), "0");
}

class AccountWindowTest : public FinanceTest {
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        w.show();
        processEvents();
    }
    void select(const QString &name)
    {
        const auto found = w.advgrid->findItems(name, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << name.toStdString();
        w.advgrid->setCurrentCell(found.first()->row(), 2);
    }
    void addAccount(const QString &name, const QString &number, const QString &balance)
    {
        w.sbADD->click();
        w.edNAME->setText(name);
        w.edAccount->setText(number);
        w.edBalance->setText(balance);
        w.sbsave->click();
    }
    TfrmACCOUNTGL w;
};

TEST_F(AccountWindowTest, NewAccountMirrorsBalancesAndRefusesDuplicates)
{
    EXPECT_EQ(w.width(), 523);
    w.sbADD->click();
    EXPECT_EQ(w.width(), 795);
    EXPECT_FALSE(w.advgrid->isEnabled());
    w.edBalance->setText("1000");
    EXPECT_EQ(w.edINIBalance->text(), "1000");
    w.edINIBalance->setText("1,000.00");
    EXPECT_EQ(w.edBalance->text(), "1,000.00");
    w.edNAME->setText("银行A");
    w.edAccount->setText("6222");
    w.sbsave->click();
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
    EXPECT_EQ(w.width(), 523);
    EXPECT_TRUE(w.advgrid->isEnabled());
    EXPECT_DOUBLE_EQ(number("select FBalance from cqcwaccount where FName='银行A'"), 1000);
    EXPECT_DOUBLE_EQ(number("select FINIBalance from cqcwaccount where FName='银行A'"), 1000);
    EXPECT_EQ(w.list()->recordCount(), 2);

    // Refusals in order; the panel stays open with what was typed.
    struct Case {
        QString name, number, balance, text;
    };
    const QList<Case> cases{
        {"", "1", "0", "【账户名称】必须输入！"},
        {"银行B", " ", "0", "【银行帐号】必须输入！"},
        {"银行B", "1", "abc", "【当前余额】输入有误！"},
        {"银行B", "1", "", "【当前余额】输入有误！"},
        {"银行A", "1", "0", "帐户名称【银行A】已存在！"},
        {"银行B", "6222", "0", "银行帐号【6222】已存在！"},
    };
    for (const Case &c : cases) {
        ui.clear();
        addAccount(c.name, c.number, c.balance);
        EXPECT_EQ(ui.lastText(), c.text) << c.text.toStdString();
        EXPECT_TRUE(w.isEditing());
    }
    // Two balances that differ on a new account (typed around the mirroring).
    ui.clear();
    w.edNAME->setText("银行B");
    w.edAccount->setText("1");
    w.edBalance->setText("5");
    w.edINIBalance->blockSignals(true);
    w.edINIBalance->setText("4");
    w.edINIBalance->blockSignals(false);
    w.sbsave->click();
    EXPECT_EQ(ui.lastText(), "【当前余额】与【初始余额】必须相等！");
    w.sbCancel->click();
    EXPECT_FALSE(w.isEditing());
    EXPECT_EQ(count("select * from cqcwaccount"), 2);
}

TEST_F(AccountWindowTest, EditMovesBalanceByTheChangeAndCarriesRename)
{
    exec("insert into cqcwaccount(FItemID,FName,FAccount,FBalance,FINIBalance) values(5,'银行A','6222',1000,800)\r\n"
         "insert into cqsaleshoukuan(FInterID,FBillNo,FAccount,FAmount) values(1,'SK1','银行A',50)\r\n"
         "insert into piperfinance(FItemID,FBillNo,FType,FAccount,FAmount) values(1,'SR1',1,'银行A',50)");
    w.LoadGrid();
    select("银行A");
    w.sbedit->click();
    EXPECT_TRUE(w.edBalance->isEnabled()) << "an administrator corrects the balance";
    EXPECT_FALSE(w.edINIBalance->isEnabled());
    EXPECT_EQ(w.edINIBalance->text(), "800") << "no mirroring on an existing account";
    w.edBalance->setText("1,200.00");
    EXPECT_EQ(w.edINIBalance->text(), "800");
    // Another client audits a receipt of 50 while the dialog is open.
    exec("update cqcwaccount set FBalance=FBalance+50 where FItemID=5");
    w.sbsave->click();
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
    EXPECT_DOUBLE_EQ(number("select FBalance from cqcwaccount where FItemID=5"), 1250);
    EXPECT_DOUBLE_EQ(number("select FINIBalance from cqcwaccount where FItemID=5"), 1000);

    // A bank-name edit leaves the balance alone; a rename moves the documents along.
    exec("update cqcwaccount set FBalance=FBalance+7 where FItemID=5");
    w.LoadGrid();
    select("银行A");
    w.sbedit->click();
    exec("update cqcwaccount set FBalance=FBalance+3 where FItemID=5");
    w.edNAME->setText("银行B");
    w.edBank->setText("工行");
    w.sbsave->click();
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
    EXPECT_DOUBLE_EQ(number("select FBalance from cqcwaccount where FItemID=5"), 1260);
    EXPECT_EQ(value("select FBank from cqcwaccount where FItemID=5"), "工行");
    EXPECT_EQ(value("select FAccount from cqsaleshoukuan where FInterID=1"), "银行B");
    EXPECT_EQ(value("select FAccount from piperfinance where FItemID=1"), "银行B");
}

TEST_F(AccountWindowTest, OrdinaryUserCannotTouchBalancesAndFixedAccountStays)
{
    exec("insert into cqcwaccount(FItemID,FName,FAccount,FBalance,FINIBalance) values(5,'银行A','6222',1000,800)");
    w.LoadGrid();
    ordinaryUserWith({});
    select("银行A");
    w.sbedit->click();
    EXPECT_FALSE(w.edBalance->isEnabled());
    w.sbCancel->click();

    select("现金");
    ui.clear();
    w.sbDELETE->click();
    EXPECT_EQ(ui.lastText(), "本账户属于系统固定账户，不能删除！");
    select("银行A");
    ui.answer(ui::No);
    w.sbDELETE->click();
    EXPECT_EQ(ui.lastText(), "确实要删除资金账号【银行A】吗？");
    EXPECT_EQ(count("select * from cqcwaccount"), 2);
    ui.answer(ui::Yes);
    w.sbDELETE->click();
    EXPECT_EQ(count("select * from cqcwaccount"), 1);
    EXPECT_EQ(w.list()->recordCount(), 1);
}

TEST_F(FinanceTest, ItemWindowTypesAndUniqueNameOverBothTypes)
{
    TfrmSZITEMGL w;
    w.show();
    processEvents();
    EXPECT_EQ(w.width(), 348);
    w.rbzhichu->setChecked(true);
    w.sbADD->click();
    EXPECT_EQ(w.width(), 585);
    EXPECT_EQ(w.edTYPE->currentText(), "支出") << "the shown type is preselected";
    w.edNAME->setText("房租收入");
    w.edTYPE->setCurrentText("收入");
    w.sbsave->click();
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
    EXPECT_EQ(w.list()->recordCount(), 0) << "saved under the other type";
    w.rbshouru->setChecked(true);
    ASSERT_EQ(w.list()->recordCount(), 1);
    EXPECT_EQ(w.list()->currentText(2), "房租收入");

    // The same name as an expense item is refused; an empty name too.
    w.rbzhichu->setChecked(true);
    w.sbADD->click();
    w.edNAME->setText("房租收入");
    w.sbsave->click();
    EXPECT_EQ(ui.lastText(), "项目名称【房租收入】已存在！");
    w.edNAME->setText("  ");
    w.sbsave->click();
    EXPECT_EQ(ui.lastText(), "【项目名称】必须输入！");
    w.edNAME->setText("办公费");
    w.sbsave->click();
    EXPECT_EQ(count("select * from cqcwszitem where FTYPE='支出'"), 1);

    // Rename keeps its own name valid; documents keep the old name.
    exec("insert into piperfinance(FItemID,FType,FStyle) values(9,2,'办公费')");
    w.sbedit->click();
    EXPECT_EQ(w.edNAME->text(), "办公费");
    w.edNAME->setText("办公用品");
    w.sbsave->click();
    EXPECT_EQ(value("select FNAME from cqcwszitem where FTYPE='支出'"), "办公用品");
    EXPECT_EQ(value("select FStyle from piperfinance where FItemID=9"), "办公费");

    ui.clear();
    ui.answer(ui::Yes);
    w.sbDELETE->click();
    EXPECT_EQ(ui.lastText(), "确实要删除项目名称【办公用品】吗？");
    EXPECT_EQ(count("select * from cqcwszitem where FTYPE='支出'"), 0);
    ui.clear();
    w.sbedit->click();
    EXPECT_EQ(ui.lastText(), "请在表格中选择需要编辑的项目名称！");
}

using SilentAccountWindowTest = WithSilentDataServer<AccountWindowTest>;

// An account's delete against a data server that never answers: the window keeps painting, one box
// names it, and once the server answers the next delete deletes the account and reads the grid again.
TEST_F(SilentAccountWindowTest, ADeleteKeepsTheWindowAnswering)
{
    exec("insert into cqcwaccount(FItemID,FName,FAccount,FBalance,FINIBalance) values(5,'银行A','6222',0,0)");
    w.LoadGrid();
    select("银行A");
    silent();
    ui.clear();
    w.sbDELETE->click();
    // The delete went under its write key and its answer was lost: the user is told so.
    ASSERT_NO_FATAL_FAILURE(ExpectAnsweringAndToldUnknown(&w, ui));
    ASSERT_EQ(ui.count(), 2) << ui.texts().join(" / ").toStdString();   // the question, then the unknown outcome
    speaking();
    ui.clear();
    select("银行A");
    w.sbDELETE->click();   // the kept delete goes again under its key: done once
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
    EXPECT_EQ(count("select * from cqcwaccount where FItemID=5"), 0);
    EXPECT_TRUE(TAVRIN_WAIT(w.list()->recordCount() == 1));
    EXPECT_EQ(SilentServerBoxes(ui.texts()), 0) << ui.texts().join(" / ").toStdString();
}

// A new account's save against a data server that never answers: its uniqueness counts are read
// off the window thread, one box names the window, the panel keeps what was typed, and once the
// server answers the next save stores the account once.
TEST_F(SilentAccountWindowTest, ASaveKeepsTheWindowAnsweringAndStoresOnce)
{
    w.sbADD->click();
    w.edNAME->setText("银行C");
    w.edAccount->setText("7777");
    w.edBalance->setText("10");
    silent();
    ui.clear();
    w.sbsave->click();
    ASSERT_NO_FATAL_FAILURE(ExpectAnsweringAndToldOnce(&w, [this] { return ui.messages(); }, "结算账户管理"));
    ASSERT_EQ(ui.count(), 1) << ui.texts().join(" / ").toStdString();
    EXPECT_TRUE(w.isEditing());
    EXPECT_EQ(w.edNAME->text(), "银行C");
    speaking();
    ui.clear();
    w.sbsave->click();
    ASSERT_TRUE(TAVRIN_WAIT(!WaitingWriteRunning(&w)));
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" / ").toStdString();
    EXPECT_FALSE(w.isEditing());
    EXPECT_EQ(count("select * from cqcwaccount where FName='银行C'"), 1);
    EXPECT_EQ(w.list()->recordCount(), 2);
}

} // namespace

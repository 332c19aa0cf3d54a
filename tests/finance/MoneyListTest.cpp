// The receipt, payment and income/expense lists driven as a user: search and exact match, open and
// delete with their texts and log rows, the income/expense list's kind switch, rows opened by their
// FTYPE, every user's documents listed, and audited mirror rows that cannot be deleted.
#include "FinanceFixture.h"

#include "common/ui/bill/TfrmBillBase.h"
#include "common/ui/WindowRegistry.h"
#include "finance/MoneyDocumentLists.h"
#include "finance/RegisterFinanceWindows.h"
#include "finance/uniSaleShoukuan.h"
#include "finance/uniShouRuDan.h"
#include "finance/uniZhiChuDan.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "support/OpenWindows.h"
#include "support/Wait.h"

#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class MoneyListTest : public FinanceTest {
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterFinanceWindows();
        seedMoney();
        today = gServerDate.date().toString(QStringLiteral("yyyy-MM-dd"));
    }
    void TearDown() override
    {
        closeDocumentWindows();
        FinanceTest::TearDown();
    }
    QString today;
};

} // namespace

TEST_F(MoneyListTest, ReceiptListSearchesOpensAndDeletes)
{
    exec(QStringLiteral("insert into picuslink(FItemID,FCSName,FCSType) values(3,'张三丰','客户')\r\n"
                        "insert into cqsaleshoukuan(FInterID,FDate,FBillNo,FBillStatus,FCSID,FAmount,FZhidan,FAccount) values"
                        "(1,'%1','SK1','未审核',1,100,'别人','银行A'),(2,'%1','SK2','已审核',3,50,'别人','银行A')")
             .arg(today));
    Tfrmshoukuanmanagement w;
    w.show();
    processEvents();
    EXPECT_EQ(w.windowTitle(), "收款单查询");

    w.sbsearchClick();
    EXPECT_EQ(w.ShownTexts("FInterID"), (QStringList{"2", "1"}));
    // Exact: 张三 is not 张三丰.
    w.cbmohu->setChecked(false);
    w.edcs->setEditText(QStringLiteral("张三"));
    w.sbsearchClick();
    EXPECT_EQ(w.ShownTexts("FInterID"), QStringList{"1"});

    // Open: the receipt window with the row's id.
    ASSERT_TRUE(w.GR()->SetRecNo(0));
    w.GRDVContentCellDblClick();
    ASSERT_EQ(openWindows<TfrmSaleShoukuan>().size(), 1);
    EXPECT_EQ(openWindows<TfrmSaleShoukuan>().first()->l_InterID, "1");

    // Delete: the question names the receipt; the log memo is number-merchant.
    ui.clear();
    w.sbdelete->click();
    EXPECT_EQ(ui.texts().value(0), "确实要删除销售收款单【SK1-张三】吗？");
    EXPECT_EQ(value("select count(*) from cqsaleshoukuan where FInterID=1"), "0");
    EXPECT_EQ(value("select FMemo from piOperation where FOperation='删除' order by rowid desc limit 1"), "SK1-张三");
    EXPECT_FALSE(w.GRDV()->Running()) << "refreshed: nothing left for 张三";

    // A user without 110418 sees only his own receipts.
    ordinaryUserWith({110411});
    w.edcs->setEditText(QString());
    w.sbsearchClick();
    EXPECT_FALSE(w.GRDV()->Running());
}

TEST_F(MoneyListTest, IncomeExpenseListKindsRowsAndMirrorRows)
{
    exec(QStringLiteral("insert into piperfinance(FItemID,FBillNo,FBillStatus,FType,FStyle,FAccount,FDate,FAmount,FZhidan) values"
                        "(1,'FS1','未审核',1,'利息','银行A','%1',10,'别人'),"
                        "(2,'FZ1','未审核',2,'房租','银行A','%1',20,'别人'),"
                        "(3,'FZ2','已审核',2,'付款','现金','%1',30,'别人')")
             .arg(today));
    ordinaryUserWith({160011, 160111, 160112});
    Tfrmshouzhimanagement w;
    w.show();
    processEvents();
    EXPECT_TRUE(w.rbshouru->isChecked());
    EXPECT_GE(w.edcs->findText(QStringLiteral("银行A")), 0) << "the valid accounts";

    // Income of every user; the expense radio clears the viewer and lists the expenses.
    w.sbsearchClick();
    EXPECT_EQ(w.ShownTexts("FITEMID"), QStringList{"1"});
    w.rbzhichu->click();
    EXPECT_FALSE(w.GRDV()->Running());
    w.sbsearchClick();
    EXPECT_EQ(w.ShownTexts("FITEMID").size(), 2);
    // Exact match compares the account.
    w.cbmohu->setChecked(false);
    w.edcs->setEditText(QStringLiteral("银行A"));
    w.sbsearchClick();
    EXPECT_EQ(w.ShownTexts("FITEMID"), QStringList{"2"});

    // A row of FTYPE 2 opens the expense window, with its key.
    ASSERT_TRUE(w.GR()->SetRecNo(0));
    w.GRDVContentCellDblClick();
    ASSERT_EQ(openWindows<TfrmZhiChuDan>().size(), 1);
    EXPECT_EQ(openWindows<TfrmZhiChuDan>().first()->l_InterID, "2");

    // The audited mirror row cannot be deleted.
    w.edcs->setEditText(QStringLiteral("现金"));
    w.sbsearchClick();
    ASSERT_EQ(w.ShownTexts("FITEMID"), QStringList{"3"});
    ui.clear();
    w.sbdelete->click();
    EXPECT_EQ(ui.texts(), QStringList{"本单已在【已审核】状态，不能删除！请先执行反审操作！"});
    EXPECT_EQ(value("select count(*) from piperfinance where FItemID=3"), "1");

    // The unaudited expense: "确实要删除支出单【FZ1】吗？", the log row under 支出单 with the number.
    w.edcs->setEditText(QStringLiteral("银行A"));
    w.sbsearchClick();
    ui.clear();
    w.sbdelete->click();
    EXPECT_EQ(ui.texts().value(0), "确实要删除支出单【FZ1】吗？");
    EXPECT_EQ(value("select count(*) from piperfinance where FItemID=2"), "0");
    EXPECT_EQ(value("select FModule||'/'||FMemo from piOperation where FOperation='删除' order by rowid desc limit 1"),
              "支出单/FZ1");

    // "新增" follows the radio button: the income right is held, the window opens with id 0.
    w.rbshouru->click();
    w.sbnewbill->click();
    ASSERT_EQ(openWindows<TfrmShouRuDan>().size(), 1);
    EXPECT_EQ(openWindows<TfrmShouRuDan>().first()->l_InterID, "0");
}

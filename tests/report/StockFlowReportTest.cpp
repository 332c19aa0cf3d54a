// The product receipts and issues report (4401) and the fund flow report (4402): their batches as
// tables, and the windows over small fixtures of February and March 2024 on a fresh data set.
#include "support/DocumentFixture.h"
#include "support/ScriptedUi.h"

#include "report/PdfText.h"
#include "report/ReportData.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/ui/WindowRegistry.h"
#include "finance/RegisterFinanceWindows.h"
#include "purchasing/RegisterPurchasingWindows.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "reports/FundFlowReportSql.h"
#include "reports/StockFlowReportSql.h"
#include "reports/uniRPT_4401.h"
#include "reports/uniRPT_4402.h"
#include "sales/RegisterSalesWindows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

using namespace tavrin;
using tavrin::test::exec;
using tavrin::test::value;

TEST(StockFlowReportSql, BatchesQuoteTypedTextAndTakeOnlyStrictNumbers)
{
    // A product name holding a quote and an empty spec: the batch comes back as statements joined
    // by CRLF, each ending in ";", and the quote is doubled inside the like pattern so typed text
    // stays text.
    const QString total = stockflowsql::StockTotalBatch("绿'茶", "", "2024-03-01", "2024-03-31");
    const QStringList lines = total.split("\r\n");
    // Three statements: the first clears R_SHOUFACUN_TOTAL and the second carries every filter;
    // the third is not inspected here.
    ASSERT_EQ(lines.size(), 3);
    for (const QString &l : lines)
        EXPECT_TRUE(l.endsWith(";")) << l.toStdString();
    EXPECT_TRUE(lines[0].contains("delete from R_SHOUFACUN_TOTAL"));
    EXPECT_TRUE(lines[1].contains("IfNull(FCPName,'') like '%绿''茶%' and IfNull(FCPXHGG,'') like '%%'"));
    EXPECT_TRUE(lines[1].contains("FBillStatus='已审核'"));
    // The opening takes audited documents dated strictly before the start, the range takes start
    // to end inclusive, so a document on the start date counts in the range, as the first two
    // range cases show.
    EXPECT_TRUE(lines[1].contains("FDate<'2024-03-01'"));
    EXPECT_TRUE(lines[1].contains("FDate between '2024-03-01' and '2024-03-31'"));
    EXPECT_TRUE(lines[1].contains("group by FModelID"));

    // The detail: a strict id and opening quantity, else nothing to send.
    EXPECT_TRUE(stockflowsql::StockDetailBatch("7 or 1=1", "0", "2024-03-01", "2024-03-31").isEmpty());
    EXPECT_TRUE(stockflowsql::StockDetailBatch("7", "12x", "2024-03-01", "2024-03-31").isEmpty());
    EXPECT_TRUE(stockflowsql::StockDetailBatch("7", "", "2024-03-01", "2024-03-31").isEmpty());
    // Spaces around the id are trimmed and the thousands comma is stripped from the opening, so
    // "1,200.5" goes out as 1200.5; "12x" and "" are refused.
    const QString d = stockflowsql::StockDetailBatch(" 7 ", "1,200.5", "2024-03-01", "2024-03-31");
    ASSERT_EQ(d.split("\r\n").size(), 4);
    EXPECT_TRUE(d.contains("'上期结存','1200.5','1200.5','0');"));
    // Deliveries put FQTY in the out place and FQTY*-1 as the signed change; purchases put it in
    // the in place and +FQTY, which is what the running quantity adds up.
    EXPECT_TRUE(d.contains("'发货单',FMEMO,FModelID,FQTY,0,FQTY*-1,1"));
    EXPECT_TRUE(d.contains("'进货单',FMEMO,FModelID,0,FQTY,FQTY,1"));
    // The id goes into the statement bare, as a number, after the strict check above.
    EXPECT_TRUE(d.contains("FModelID=7 and +FDATE between '2024-03-01' and '2024-03-31'"));

    // Fund flow: the account quoted, no account condition when it is empty, the opening without commas.
    const QString one = fundflowsql::FundFlowBatch("现'金", "1,050.00", "2024-03-01", "2024-03-31");
    ASSERT_EQ(one.split("\r\n").size(), 4);
    EXPECT_TRUE(one.contains("VALUES('期初余额','0','0','1050.00','1050.00','0');"));
    EXPECT_EQ(one.count("and FACCOUNT='现''金' and FDATE between '2024-03-01' and '2024-03-31';"), 2);
    const QString all = fundflowsql::FundFlowBatch("", "0", "2024-03-01", "2024-03-31");
    EXPECT_FALSE(all.contains("FACCOUNT="));
    EXPECT_TRUE(all.contains("where FTYPE=2 and  FBillStatus='已审核' and FDATE between"));
    // "1.2.3" is no number, so the whole batch is empty.
    EXPECT_TRUE(fundflowsql::FundFlowBatch("现金", "1.2.3", "2024-03-01", "2024-03-31").isEmpty());
}

namespace {

using test::ReportLine;

class StockFlowReportTest : public test::DocumentTest {
protected:
    // Stops when the base setup failed fatally, so no fixture rows are written into a broken data
    // set.
    void SetUp() override
    {
        DocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        // Quantities are shown with thousands separators; qty() below reads them back to plain
        // figures for comparison.
        gSysParas.set(SysPara::qtyround, QStringLiteral("#,##0.##"));
        // 绿茶 250g (initial 100), 绿茶 500g (0), 红茶 without a model text (10); current stock as
        // the audits below left it.
        exec(test::product(1, "绿茶", "250g", "100") + test::product(2, "绿茶", "500g", "0") + test::product(3, "红茶", "", "10")
             + "update cqproduct set FSTOCKQTY=143 where FModelID=1\r\n"
               "update cqproduct set FSTOCKQTY=6 where FModelID=2\r\n"
             + test::merchant(1, "甲商行") + test::merchant(2, "乙百货") + test::merchant(3, "丙供应", "供应商")
             + test::stockNote(1, 112, "2024-02-15", 3, "已审核", {{1, "50", "10.00"}})
             + test::stockNote(2, 103, "2024-02-20", 1, "已审核", {{1, "30", "20.00"}})
             + test::stockNote(3, 103, "2024-03-01", 1, "已审核", {{1, "10", "20.00", "20.00"}, {2, "4", "35.00"}})
             + test::orderNote(4, "2024-03-05", 1, "已审核", {{1, "20", "19.00"}})
             + test::stockNote(5, 103, "2024-03-18", 2, "已审核", {{1, "5", "20.00"}, {1, "2", "20.00"}})
             + test::stockNote(6, 103, "2024-03-25", 2, "未审核", {{1, "100", "20.00"}})
             + test::stockNote(7, 112, "2024-03-31", 3, "已审核", {{1, "40", "10.00"}, {2, "10", "18.00"}}));
    }

    // Reads a shown quantity and writes it as "0.##", so "1,200" compares as "1200"; text that
    // does not parse shows as "-1".
    static QString qty(const QString &text) { return FormatFloat("0.##", ParseNumber(text).value_or(-1)); }
    // "name spec: opening/out/in/closing" for each summary row.
    static QStringList summary(TfrmRPT_4401 &w)
    {
        QStringList rows;
        const QStringList names = w.ShownTexts("FCPNAME", 0), specs = w.ShownTexts("FCPXHGG", 0);
        const QStringList cols[] = {w.ShownTexts("FQTY_QICHU", 0), w.ShownTexts("FQTY_FAHUO", 0),
                                    w.ShownTexts("FQTY_JINHUO", 0), w.ShownTexts("FQTY_BALANCE", 0)};
        for (int i = 0; i < names.size(); ++i) {
            QStringList f;
            for (const QStringList &c : cols)
                f << qty(c.value(i));
            rows << (names[i] + " " + specs.value(i)).trimmed() + ": " + f.join("/");
        }
        return rows;
    }
    static void search(TfrmRPT_4401 &w, const QDate &from, const QDate &to, const QString &name = {}, const QString &spec = {})
    {
        w.dtpfrom->setDate(from);
        w.dtpto->setDate(to);
        w.edCPNAME->setEditText(name);
        w.edCPXHGG->setEditText(spec);
        w.sbsearchClick();
    }
    // Finds the row by its spec text in the summary, makes it current and runs the double-click
    // handler that opens the detail.
    static void drill(TfrmRPT_4401 &w, const QString &spec)
    {
        const int rec = int(w.ShownTexts("FCPXHGG", 0).indexOf(spec));
        ASSERT_GE(rec, 0);
        ASSERT_TRUE(w.GR(0)->SetRecNo(rec));
        w.TotalDblClick();
    }
    // A synthetic left double-click at (5,5), delivered synchronously by sendEvent so the switch
    // has happened when it returns.
    static void dblClick(QWidget *target)
    {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }

    // Collects every box the windows raise; tests expect a count of 0 where nothing should be
    // said.
    test::ScriptedUi ui;
};

} // namespace

TEST_F(StockFlowReportTest, MarchSummaryAndTheDetailOfOneProductWithItsRunningQuantity)
{
    TfrmRPT_4401 w;
    w.show();
    EXPECT_FALSE(w.PDETAIL->isVisible());
    // Type 112 notes act as receipts and 103 as deliveries: 250g opens March at 100+50-30 = 120,
    // sends 10+5+2 = 17, receives 40 and closes at 143, matching FSTOCKQTY.
    search(w, test::marchFirst(), test::marchLast());
    // 红茶 has no model text and is listed all the same; the unaudited note and the order move nothing.
    EXPECT_EQ(summary(w), (QStringList{"绿茶 250g: 120/17/40/143", "绿茶 500g: 0/4/10/6", "红茶: 10/0/0/10"}));
    EXPECT_EQ(w.GR(0)->ParameterByName("开始日期").AsString().left(10), "2024-03-01");

    drill(w, "250g");
    EXPECT_TRUE(w.PDETAIL->isVisible());
    // Note 5 has two lines for the same product, so D-5 is listed twice.
    EXPECT_EQ(w.ShownTexts("FBILLNAME", 1), (QStringList{"上期结存", "发货单", "发货单", "发货单", "进货单"}));
    EXPECT_EQ(w.ShownTexts("FBILLNO", 1), (QStringList{"", "D-3", "D-5", "D-5", "D-7"}));
    QStringList running;
    for (const QString &q : w.ShownTexts("FGUNDONGQTY", 1))
        running << qty(q);
    // Running quantity from 120: -10 = 110, -5 = 105, -2 = 103, +40 = 143.
    EXPECT_EQ(running, (QStringList{"120", "110", "105", "103", "143"}));
    EXPECT_EQ(w.ShownTexts("FCSNAME", 1).value(1), "甲商行");
    // The heading gives the current stock as a quantity, whatever the range.
    EXPECT_EQ(w.PDETAIL_TITLE->text(), "商品收发明细表  →【绿茶 250g】商品存量：143");
    EXPECT_EQ(qty(w.GR(1)->ParameterByName("上期结存").AsString()), "120");
    EXPECT_EQ(qty(w.GR(1)->ParameterByName("商品初始余量").AsString()), "100");
    EXPECT_EQ(qty(w.GR(1)->ParameterByName("商品库存").AsString()), "143");
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();

    // A new search hides the detail again.
    w.sbsearchClick();
    EXPECT_FALSE(w.PDETAIL->isVisible());
    EXPECT_FALSE(w.GRDV(1)->Running());
}

TEST_F(StockFlowReportTest, RangeBoundsAndTheBoxesChooseTheProducts)
{
    TfrmRPT_4401 w;
    w.show();
    struct Case {
        QDate from, to;
        QString name, spec;
        QStringList rows;
    };
    // From 18 March the opening is 120-10 = 110 and the range moves 5+2 out and 40 in; on 15
    // February alone the opening is the initial 100 and the purchase of 50 that day gives 150;
    // spec and name match by part, so "250" finds 250g and "红" finds 红茶.
    const Case cases[] = {
        // The delivery on the start date counts in the range, not in the opening.
        {{2024, 3, 18}, {2024, 3, 31}, "绿茶", "250", {"绿茶 250g: 110/7/40/143"}},
        // So does the purchase on the start date; a range before any document gives the initial stock.
        {{2024, 2, 15}, {2024, 2, 15}, "", "250g", {"绿茶 250g: 100/0/50/150"}},
        {{2024, 1, 1}, {2024, 1, 31}, "红", "", {"红茶: 10/0/0/10"}},
        {{2024, 3, 1}, {2024, 3, 31}, "", "500", {"绿茶 500g: 0/4/10/6"}},
        // Typed quotes stay text: nothing found, no box.
        {{2024, 3, 1}, {2024, 3, 31}, "绿'茶", "", {}},
    };
    for (const Case &c : cases) {
        search(w, c.from, c.to, c.name, c.spec);
        EXPECT_EQ(summary(w), c.rows) << c.name.toStdString() << " " << c.spec.toStdString();
    }
    // Even the case with no rows raises no box.
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

TEST_F(StockFlowReportTest, DateMenuOffersLastMonthAfterThisMonthAndLastYearAfterThisYear)
{
    TfrmRPT_4401 w;
    w.show();
    QStringList items;
    // Only visible actions are taken, so hidden items of the shared menu are left out.
    for (QAction *a : w.pmdate->actions())
        if (a->isVisible())
            items << a->text();
    EXPECT_EQ(items, (QStringList{"今日", "昨天", "近两日", "近三日", "今周", "今月", "上月", "今年", "去年"}));
    // "去年" sets the whole previous year and searches.
    w.DateMenuClick(TfrmListBase::DateItem::LastYear);
    // The expected year follows the clock, so the test holds in any year.
    const int year = QDate::currentDate().year() - 1;
    EXPECT_EQ(w.dtpfrom->date(), QDate(year, 1, 1));
    EXPECT_EQ(w.dtpto->date(), QDate(year, 12, 31));
    // All three products are listed for last year although none has a document there.
    EXPECT_EQ(w.ShownTexts("FCPNAME", 0).size(), 3);
}

TEST_F(StockFlowReportTest, BoxesListNamesAndSpecsAndADoubleClickSwitchesCompletionOnBoth)
{
    TfrmRPT_4401 w;
    w.show();
    QStringList names, specs;
    for (int i = 0; i < w.edCPNAME->count(); ++i)
        names << w.edCPNAME->itemText(i);
    for (int i = 0; i < w.edCPXHGG->count(); ++i)
        specs << w.edCPXHGG->itemText(i);
    // Three products give two names, each listed once.
    EXPECT_EQ(names, (QStringList{"红茶", "绿茶"}));
    EXPECT_TRUE(specs.contains("250g") && specs.contains("500g"));
    // Both boxes open without completion; a double-click on either switches both.
    ASSERT_EQ(w.edCPNAME->completer(), nullptr);
    ASSERT_EQ(w.edCPXHGG->completer(), nullptr);
    // A double-click on either box toggles completion on both: the first switches it on, the
    // second off.
    dblClick(w.edCPXHGG->lineEdit());
    EXPECT_NE(w.edCPNAME->completer(), nullptr);
    EXPECT_NE(w.edCPXHGG->completer(), nullptr);
    dblClick(w.edCPNAME->lineEdit());
    EXPECT_EQ(w.edCPNAME->completer(), nullptr);
    EXPECT_EQ(w.edCPXHGG->completer(), nullptr);
}

TEST_F(StockFlowReportTest, NewDeliveryAndPurchaseNeedTheirRightsAndAreLogged)
{
    RegisterSalesWindows();
    RegisterPurchasingWindows();
    TfrmRPT_4401 w;
    w.show();
    EXPECT_EQ(w.sbaddshouru->text(), "开发货单");
    EXPECT_EQ(w.sbaddzhichu->text(), "开进货单");
    // Non-admin, so the rights are checked: both presses are refused, one box each.
    gIfAdmin = QStringLiteral("0");
    w.sbaddshouruClick();
    EXPECT_EQ(ui.lastText(), msg::kNoPermission);
    w.sbaddzhichuClick();
    EXPECT_EQ(ui.count(), 2);
    // Grants the current user the two rights; each press that now opens a document logs one '新增'
    // row under that bill's module name.
    exec("insert into cq_UserPermission(FUserID,FPermissionID) values(" + gUserID + ",110211),(" + gUserID + ",120211)");
    w.sbaddshouruClick();
    w.sbaddzhichuClick();
    EXPECT_EQ(value("select count(*) from piOperation where FOperation='新增' and FModule in(" + SqlQuote(gBillParas.BillName_ss)
                    + "," + SqlQuote(gBillParas.BillName_cg) + ")"),
              "2");
    // Restores admin and closes the bill windows the presses opened, so they do not outlive the
    // test.
    gIfAdmin = QStringLiteral("1");
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName().contains("SaleBill", Qt::CaseInsensitive)
            || top->objectName().contains("ProcureBill", Qt::CaseInsensitive))
            top->close();
}

// ---- Fund flow ---------------------------------------------------------------------------------

namespace {

class FundFlowReportTest : public test::DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        // 现金 opens March at 20+30 = 50, takes +100 and -30 to reach 120; the unaudited 40 is left
        // out. 银行 goes 1000+200 = 1200. The last update links note 2 to 甲商行.
        gSysParas.set(SysPara::jineround, QStringLiteral("#,##0.00"));
        // 现金: initial 20.00; 银行: initial 1,000.00; current balances as the audits left them.
        exec("update cqcwaccount set FINIBalance=20,FBalance=120 where FName='现金'\r\n"
             + test::fundAccount(2, "银行", "1000", "1200") + test::merchant(1, "甲商行")
             + test::moneyNote(1, 1, "2024-02-28", "现金", "30", "已审核")
             + test::moneyNote(2, 1, "2024-03-01", "现金", "100", "已审核", "销售收入")
             + test::moneyNote(3, 2, "2024-03-10", "现金", "30", "已审核", "房租")
             + test::moneyNote(4, 2, "2024-03-12", "现金", "40", "未审核", "房租")
             + test::moneyNote(5, 1, "2024-03-15", "银行", "200", "已审核")
             + "update piperfinance set FCSID=1 where FItemID=2");
    }
    // Drops thousands separators by reformatting as "0.00"; unreadable text shows as "-1.00".
    static QStringList balances(TfrmRPT_4402 &w)
    {
        QStringList out;
        for (const QString &b : w.ShownTexts("FBALANCE", 0))
            out << FormatFloat("0.00", ParseNumber(b).value_or(-1));
        return out;
    }
    // Defaults to the whole of March 2024.
    static void search(TfrmRPT_4402 &w, const QString &account, const QDate &from = test::marchFirst(),
                       const QDate &to = test::marchLast())
    {
        w.dtpfrom->setDate(from);
        w.dtpto->setDate(to);
        w.edaccount->setEditText(account);
        w.sbsearchClick();
    }

    test::ScriptedUi ui;
};

} // namespace

TEST_F(FundFlowReportTest, OneAccountAndAllAccountsWithRunningBalances)
{
    TfrmRPT_4402 w;
    w.show();
    EXPECT_EQ(w.windowTitle(), "资金流水汇总表");
    EXPECT_FALSE(w.LBALENCE->isVisible());
    EXPECT_FALSE(w.PDETAIL->isVisible());

    search(w, "现金");
    EXPECT_EQ(w.ShownTexts("FMEMO", 0).value(0), "期初余额");
    EXPECT_EQ(w.ShownTexts("FBILLNO", 0), (QStringList{"", "SZ-2", "SZ-3"}));   // the unaudited expense is not listed
    EXPECT_EQ(balances(w), (QStringList{"50.00", "150.00", "120.00"}));
    EXPECT_EQ(w.ShownTexts("FCSNAME", 0).value(1), "甲商行");
    EXPECT_TRUE(w.LBALENCE->isVisible());
    EXPECT_EQ(w.LBALENCE->text(), "【现金】: 账户余额 ￥ 120.00");
    TGridppReport *r = w.GR(0);
    EXPECT_EQ(r->ParameterByName("资金账户").AsString(), "现金");
    EXPECT_EQ(r->ParameterByName("账户初始余额").AsString(), "20.00");
    EXPECT_EQ(r->ParameterByName("期初余额").AsString(), "50.00");
    EXPECT_EQ(r->ParameterByName("账户余额").AsString(), "120.00");

    // All accounts: opening 1000+50 = 1050, then 1150, 1120 and 1320 as the 银行 income lands on 15
    // March.
    search(w, "");
    EXPECT_EQ(balances(w), (QStringList{"1050.00", "1150.00", "1120.00", "1320.00"}));
    EXPECT_EQ(w.LBALENCE->text(), "【所有账户】: 账户余额 ￥ 1,320.00");
    EXPECT_EQ(w.GR(0)->ParameterByName("资金账户").AsString(), "所有账户");
    // The heading's balances look like the body's figures; the opening row gets none of that.
    EXPECT_EQ(w.GR(0)->ParameterByName("期初余额").AsString(), "1,050.00");
    EXPECT_EQ(w.GR(0)->ParameterByName("账户余额").AsString(), "1,320.00");
    // Prints to a temporary folder and reads the PDF text back, checking that the heading's two
    // figures keep their separators.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("flow.pdf"));
    ASSERT_TRUE(w.GR(0)->PrintToPdf(pdf)) << w.GR(0)->LastError().toStdString();
    const QString printed = test::pdfText(pdf);
    EXPECT_TRUE(printed.contains(QStringLiteral("期初余额：1,050.00账户余额：1,320.00"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("1,320.00"))) << printed.toStdString();

    // An account without documents in the range: the opening row alone.
    search(w, "银行", QDate(2024, 2, 1), QDate(2024, 2, 29));
    EXPECT_EQ(balances(w), (QStringList{"1000.00"}));
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

TEST_F(FundFlowReportTest, ABalanceThatCannotBeReadStopsTheRunBeforeAnythingIsSent)
{
    // The figures come in one call: a table of any of them that cannot be read shows none.
    for (const char *breaks : {"cqcwaccount", "piperfinance"}) {
        TfrmRPT_4402 w;
        w.show();
        search(w, "现金");
        // A good first search leaves three rows: the opening and the two audited March documents.
        ASSERT_EQ(value("select count(*) from R_ZIJINLIU"), "3");
        // A marker row: a new batch would rewrite the table's rows, so a count of 4 afterwards
        // shows none was sent.
        exec("insert into R_ZIJINLIU(FMEMO,FINDEX) values('上次',9)");
        alterSchema(QStringLiteral("alter table %1 rename to broken_%1").arg(breaks));
        ui.clear();
        search(w, "现金");
        EXPECT_EQ(ui.texts(), QStringList{msg::kReadFailed}) << breaks;
        EXPECT_FALSE(w.LBALENCE->isVisible()) << breaks;
        EXPECT_FALSE(w.GRDV(0)->Running());
        EXPECT_EQ(value("select count(*) from R_ZIJINLIU"), "4") << breaks;   // no batch was sent
        // Renames the table back so the next pass and later tests read it.
        alterSchema(QStringLiteral("alter table broken_%1 rename to %1").arg(breaks));
    }
}

TEST_F(FundFlowReportTest, NewIncomeAndExpenseOpenTheirDocuments)
{
    // Registers the finance windows so the two buttons can open their documents.
    RegisterFinanceWindows();
    TfrmRPT_4402 w;
    w.show();
    EXPECT_EQ(w.sbaddshouru->text(), "记收入");
    EXPECT_EQ(w.sbaddzhichu->text(), "记支出");
    w.sbaddshouruClick();
    w.sbaddzhichuClick();
    QStringList opened;
    // Takes the class name of each visible income or expense window; sorted, exactly one of each
    // must be open.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && (top->inherits("tavrin::TfrmShouRuDan") || top->inherits("tavrin::TfrmZhiChuDan")))
            opened << top->metaObject()->className();
    opened.sort();
    EXPECT_EQ(opened, (QStringList{"tavrin::TfrmShouRuDan", "tavrin::TfrmZhiChuDan"}));
    EXPECT_EQ(value("select count(*) from piOperation where FOperation='新增'"), "2");
    // Closes the documents opened here so they do not outlive the test.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("tavrin::TfrmShouRuDan") || top->inherits("tavrin::TfrmZhiChuDan"))
            top->close();
}

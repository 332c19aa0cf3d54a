// The sales profit analysis: its statements as tables, and the window over a small month of trade
// (March 2024) on a fresh data set: tab 1 per product, tab 2 grouped by customer and by product,
// and the recompute of the delivery lines' cost prices.
#include "support/DocumentFixture.h"
#include "support/ScriptedUi.h"

#include "report/ReportData.h"

#include "common/ListQuery.h"
#include "common/Messages.h"
#include "common/SqlText.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "reports/ProfitReportSql.h"
#include "reports/uniRPT_4403.h"
#include "shell/CaptionCheck.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

using namespace tavrin;
using tavrin::test::exec;
using tavrin::test::value;

TEST(ProfitReportSql, StatementsTakeOnlyStrictDatesAndIds)
{
    const QString status = StatusCondition({"已审核"});
    const QString batch = profitsql::ProfitTotalBatch(status, "2024-03-01", "2024-03-31");
    // The total batch is four statements joined by CRLF, each ending in a semicolon: lines[0]
    // empties the totals table, lines[1] is the grouped insert filtered by status and dates, and
    // lines[3] drops products whose delivered and purchased amounts are both zero.
    const QStringList lines = batch.split("\r\n");
    ASSERT_EQ(lines.size(), 4);
    for (const QString &l : lines)
        EXPECT_TRUE(l.endsWith(";")) << l.toStdString();
    EXPECT_TRUE(lines[0].contains("delete from R_CALCLIRUN_TOTAL"));
    EXPECT_TRUE(lines[1].contains("group by FMODELID"));
    EXPECT_TRUE(lines[1].contains(status));
    EXPECT_TRUE(lines[1].contains("fdate between '2024-03-01' and '2024-03-31'"));
    EXPECT_TRUE(lines[3].contains("IfNull(FAMOUNT_FAHUO,0.00)=0.00 and IfNull(FAMOUNT_JINHUO,0.00)=0.00"));

    // A date or id that is not strictly one gives no statement, so nothing is sent.
    const QString badDates[] = {"2024-02-30", "2024-3-1", "2024-03-01' or '1'='1", ""};
    // Each bad value is tried as the start date of one builder and as the end date of another; the
    // refused set covers an impossible day, an unpadded month and day, a quoted clause and the
    // empty string.
    for (const QString &d : badDates) {
        EXPECT_TRUE(profitsql::ProfitTotalBatch(status, d, "2024-03-31").isEmpty()) << d.toStdString();
        EXPECT_TRUE(profitsql::ProfitCostLines(status, "2024-03-01", d).isEmpty()) << d.toStdString();
        EXPECT_TRUE(profitsql::ProfitRecomputeBatch(true, d, "2024-03-31").isEmpty()) << d.toStdString();
    }
    // Ids must be plain integers, so a trailing clause, a thousands separator and the empty string
    // are refused, while the checks after the loop show that surrounding spaces are trimmed and "
    // 7 " becomes FModelID=7.
    for (const QString &id : {QString("7 or 1=1"), QString("1,000"), QString("")}) {
        EXPECT_TRUE(profitsql::ProfitCompareLines(103, id, status, "2024-03-01", "2024-03-31").isEmpty()) << id.toStdString();
        EXPECT_TRUE(profitsql::ProfitCostDetail(profitsql::ProfitGrouping::ByCustomer, id, status, "2024-03-01", "2024-03-31").isEmpty());
    }
    EXPECT_TRUE(profitsql::ProfitCompareLines(112, " 7 ", status, "2024-03-01", "2024-03-31").contains("FModelID=7 and FTYPE=112"));
    EXPECT_TRUE(profitsql::ProfitCostDetail(profitsql::ProfitGrouping::ByProduct, "7", status, "2024-03-01", "2024-03-31").contains("FMODELID=7"));

    // The recompute: all lines or only those without a cost price; the question breaks with line feeds.
    EXPECT_TRUE(profitsql::ProfitRecomputeBatch(true, "2024-03-01", "2024-03-31").contains(" where 1=1 "));
    // The two recompute batches differ only in their filter: true updates every line in the range,
    // and false only the lines whose FCBPrice is null or zero.
    EXPECT_TRUE(profitsql::ProfitRecomputeBatch(false, "2024-03-01", "2024-03-31").contains(" where IfNull(FCBPrice,0.00)=0.00 "));
    // The question texts break with bare line feeds, so no carriage return may appear in either
    // variant.
    EXPECT_FALSE(profitsql::ProfitRecomputeQuestion(true).contains('\r'));
    EXPECT_TRUE(profitsql::ProfitRecomputeQuestion(false).contains("缺失成本价的发货单。\n作用：核算完毕后，即可正确计算销售发货利润。\n\n确认要进行核算吗？"));
}

namespace {

// Seeds each window test with three products, two customers, a supplier and five stock notes of
// type 103 (delivery) and 112 (purchase), the pairing that the per-side sums in the grouped test
// use.
class ProfitReportTest : public test::DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // A fatal failure in the base setup leaves no usable database, so the seeding is skipped.
        if (HasFatalFailure())
            return;
        using test::ReportLine;
        // Worked figures for March: note 2 gives 绿茶 50×20−50=950, 红茶 2×50=100 and 白茶 1×0=0, note 3
        // adds 红茶 3×50=150, note 4 is unaudited, and note 5 buys 绿茶 30×20=600 and 白茶 2×0=0. Note 1
        // lies in February, outside every March query.
        exec(test::product(1, "绿茶", "", "0", "12") + test::product(2, "红茶", "", "0", "30")
             + test::product(3, "白茶", "", "0", "0") + test::merchant(1, "甲商行") + test::merchant(2, "乙百货")
             + test::merchant(3, "丙供应", "供应商")
             + test::stockNote(1, 103, "2024-02-10", 1, "已审核", {ReportLine{1, "10", "20"}})
             + test::stockNote(2, 103, "2024-03-01", 1, "已审核",
                               {ReportLine{1, "50", "20", "50"}, ReportLine{2, "2", "50"}, ReportLine{3, "1", "0"}})
             + test::stockNote(3, 103, "2024-03-18", 2, "已审核", {ReportLine{2, "3", "50"}})
             + test::stockNote(4, 103, "2024-03-25", 2, "未审核", {ReportLine{1, "5", "20"}})
             + test::stockNote(5, 112, "2024-03-05", 3, "已审核", {ReportLine{1, "30", "20"}, ReportLine{3, "2", "0"}})
             + "update cqStockBillEntry set FCBPrice=11 where FInterID=1");
    }

    // Sets the window's from and to dates to the first and last day of March, the range for which
    // all the expected figures are worked out.
    static void march(TfrmRPT_4403 &w)
    {
        w.dtpfrom->setDate(test::marchFirst());
        w.dtpto->setDate(test::marchLast());
    }
    // An unparsable cell becomes -1 through value_or, so it shows up as a wrong figure instead of
    // being skipped; money keeps two decimals and qty keeps none.
    static QString money(const QString &text) { return FormatFloat("0.00", ParseNumber(text).value_or(-1)); }
    static QString qty(const QString &text) { return FormatFloat("0", ParseNumber(text).value_or(-1)); }

    // Tab 1: "name: delivered amount/qty | purchased | balance" per row on show.
    static QStringList compareRows(TfrmRPT_4403 &w)
    {
        QStringList out;
        // Every column is read from viewer 0 and indexed by the names' row count, so each column
        // must have as many shown rows as FCPNAME.
        const QStringList names = w.ShownTexts("FCPNAME", 0);
        auto col = [&](const char *f) { return w.ShownTexts(f, 0); };
        const QStringList af = col("FAMOUNT_FAHUO"), qf = col("FQTY_FAHUO"), aj = col("FAMOUNT_JINHUO"),
                          qj = col("FQTY_JINHUO"), ab = col("FAMOUNT_BALANCE"), qb = col("FQTY_BALANCE");
        for (int i = 0; i < names.size(); ++i)
            out << QStringLiteral("%1: %2/%3 | %4/%5 | %6/%7")
                       .arg(names[i], money(af[i]), qty(qf[i]), money(aj[i]), qty(qj[i]), money(ab[i]), qty(qb[i]));
        return out;
    }

    // Tab 2: the profit of each group (by its key field's text) and of the grand total ("合计").
    static QMap<QString, QString> groupProfits(TfrmRPT_4403 &w, int view, const char *nameField)
    {
        QMap<QString, QString> out;
        // Group footers carry each group's subtotal and the grand-total row carries the overall
        // sum; the profit comes from the layout cell in the template's FLIRUN column, and the key
        // comes from the footer's record in the named field.
        TGridppReport *r = w.GR(view);
        const report::ReportLayout &layout = w.GRDV(view)->model()->layout();
        const int profit = r->Template().columnIndex("FLIRUN");
        const int name = r->FieldIndex(nameField);
        for (int i = 0; i < layout.rows().size(); ++i) {
            const report::LayoutRow &row = layout.rows()[i];
            // Headers and detail rows are skipped, and a second footer with the same key text
            // would overwrite the first one in the map.
            if (row.kind == report::LayoutRow::GroupFooter)
                out.insert(DataSet::valueToText(r->RecordValue(row.record, name)),
                           FormatFloat("0.00", layout.cellValue(*r, i, profit).toDouble()));
            else if (row.kind == report::LayoutRow::GrandTotal)
                out.insert("合计", FormatFloat("0.00", layout.cellValue(*r, i, profit).toDouble()));
        }
        return out;
    }

    // The cost price of each delivery line, "note/line=price".
    static QStringList costs()
    {
        QStringList out;
        // Only notes 1 to 4 are listed, so a line that a single test adds, such as note 6, is
        // checked separately; a null FCBPrice shows as "-".
        DataSet ds = test::rows("select FInterID,FEntryID,FCBPrice from cqStockBillEntry e where FInterID in(1,2,3,4) "
                                "order by FInterID,FEntryID");
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.text("FInterID") + "/" + ds.text("FEntryID") + "="
                       + (ds.text("FCBPrice").isEmpty() ? QString("-") : money(ds.text("FCBPrice")));
        return out;
    }

    // Records the message boxes the window shows and supplies the scripted answers; count,
    // lastText and last read back what was shown.
    test::ScriptedUi ui;
};

} // namespace

TEST_F(ProfitReportTest, DeliveredAgainstPurchasedPerProductWithTheDetailOfOne)
{
    TfrmRPT_4403 w;
    w.show();
    // Before any search the detail pane and the grouping radio of tab 2 are hidden, and the status
    // filter reads "[所有]" with nothing ticked.
    EXPECT_FALSE(w.PDETAIL->isVisible());
    EXPECT_FALSE(w.rbcs->isVisible());
    EXPECT_EQ(w.edStatus->text(), "[所有]");
    march(w);
    w.edStatus->setItemChecked(1, true);   // 已审核 only
    // With only audited notes, 红茶 has 250.00/5 against nothing bought, and 绿茶 has 950.00/50
    // against 600.00/30, for a balance of 350.00/20; 白茶's row is removed by the batch's last
    // delete.
    w.sbsearchClick();
    // 白茶's two amounts are both 0: not listed, though its quantities are not.
    EXPECT_EQ(compareRows(w), (QStringList{"红茶: 250.00/5 | 0.00/0 | 250.00/5", "绿茶: 950.00/50 | 600.00/30 | 350.00/20"}));

    // A double-click on 绿茶: its delivery lines above, its purchase lines below.
    const int rec = int(w.ShownTexts("FCPNAME", 0).indexOf("绿茶"));
    ASSERT_GE(rec, 0);
    // The double-click needs a view row, so the record index of 绿茶 is mapped through the layout,
    // which may place other rows before it.
    const int row = w.GRDV(0)->model()->layout().rowOfRecord(rec);
    emit w.GRDV(0)->view()->doubleClicked(w.GRDV(0)->model()->index(row, 1));
    EXPECT_TRUE(w.PDETAIL->isVisible());
    // D-2 is the only March audited delivery of 绿茶, because D-1 is in February and D-4 is
    // unaudited; D-5 is its one purchase.
    EXPECT_EQ(w.ShownTexts("FBillNo", TfrmRPT_4403::kCompareSales), QStringList{"D-2"});
    EXPECT_EQ(w.ShownTexts("FBillNo", TfrmRPT_4403::kComparePurchases), QStringList{"D-5"});
    EXPECT_EQ(w.PDETAIL_2_TITLE->text(), "利润统计明细-发货流水  →【商品：绿茶 】");
    EXPECT_EQ(w.PDETAIL_3_TITLE->text(), "利润统计明细-进货流水  →【商品：绿茶 】");

    // Nothing ticked: the unaudited delivery counts too; the search hides the detail again.
    w.edStatus->setItemChecked(1, false);
    // With no status ticked, note 4's 5×20=100 joins 绿茶, giving 1050.00/55 delivered and a balance
    // of 450.00/25.
    w.sbsearchClick();
    EXPECT_FALSE(w.PDETAIL->isVisible());
    EXPECT_FALSE(w.GRDV(TfrmRPT_4403::kCompareSales)->Running());
    EXPECT_EQ(compareRows(w).value(1), "绿茶: 1050.00/55 | 600.00/30 | 450.00/25");
    // No message box may have been shown during the whole test.
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

TEST_F(ProfitReportTest, TotalsAreOrderedByProductNameThenModel)
{
    // Product 2 is renamed to 绿茶 with model B and product 1 gets model C, so the two rows share a
    // name.
    exec("update cqproduct set FCPName='绿茶', FCPXHGG='B' where FModelID=2\r\n"
         "update cqproduct set FCPXHGG='C' where FModelID=1\r\n");
    TfrmRPT_4403 w;
    w.show();
    march(w);
    w.sbsearchClick();
    // B comes first although its product id, 2, is the higher one, so the rows are not ordered by
    // id.
    EXPECT_EQ(w.ShownTexts("FCPXHGG", 0), (QStringList{"B", "C"}));
}

// The grouped pass gives the figures of one correlated sum per product and side, also for a product
// whose one delivery line has no amount (its purchase gives a negative balance) and for a line
// without a product.
TEST_F(ProfitReportTest, GroupedPassGivesTheFiguresOfPerProductSums)
{
    // Note 7 has a 黑茶 line whose amount is then set to NULL and a second line whose product is set
    // to NULL; note 6 buys 4 黑茶 at 7.5.
    exec(test::product(4, "黑茶", "") + test::stockNote(6, 112, "2024-03-06", 3, "已审核", {test::ReportLine{4, "4", "7.5"}})
         + test::stockNote(7, 103, "2024-03-07", 1, "已审核", {test::ReportLine{4, "1", "9"}, test::ReportLine{2, "1", "3"}})
         + "update cqStockBillEntry set FAMOUNT=NULL where FInterID=7 and FEntryID=1\r\n"
           "update cqStockBillEntry set FModelID=NULL where FInterID=7 and FEntryID=2");
    // An empty status list is passed, and the same condition goes into both passes so that their
    // results can be compared.
    const QString status = StatusCondition({});
    auto figures = [] {
        QStringList out;
        DataSet ds = test::rows("select * from R_CALCLIRUN_TOTAL order by FMODELID");
        for (ds.first(); !ds.eof(); ds.next()) {
            QStringList f{ds.text("FMODELID")};
            for (const char *c : {"FAMOUNT_FAHUO", "FQTY_FAHUO", "FAMOUNT_JINHUO", "FQTY_JINHUO", "FAMOUNT_BALANCE", "FQTY_BALANCE"})
                f << FormatFloat("0.00", ParseNumber(ds.text(c)).value_or(-999));
            out << f.join("/");
        }
        return out;
    };
    // Runs the grouped batch, then rebuilds the same table with per-product correlated subqueries
    // and compares the two results row by row.
    exec(profitsql::ProfitTotalBatch(status, "2024-03-01", "2024-03-31"));
    const QStringList grouped = figures();
    // The line without a product inserts a NULL key, but FMODELID=R_CALCLIRUN_TOTAL.FMODELID never
    // matches NULL, so all its sums are 0 and the final delete removes that row.
    QString perProduct = " delete from R_CALCLIRUN_TOTAL\r\n insert into R_CALCLIRUN_TOTAL(FMODELID) select distinct(FMODELID) "
                         "from V_STOCKBILL where FTYPE in(103,112) and " + status + " and FDATE between '2024-03-01' and '2024-03-31'";
    const char *sides[][3] = {{"FAMOUNT_FAHUO", "FAMOUNT-FZHEKOUAMOUNT", "103"}, {"FQTY_FAHUO", "FQTY", "103"},
                              {"FAMOUNT_JINHUO", "FAMOUNT-FZHEKOUAMOUNT", "112"}, {"FQTY_JINHUO", "FQTY", "112"}};
    // Each side fills one column with either the amount net of discount or the quantity, summed
    // over type 103 for delivery or 112 for purchase; the column is 0 when there are no rows or
    // only null values.
    for (const auto &s : sides)
        perProduct += QStringLiteral("\r\n update R_CALCLIRUN_TOTAL set %1=(select IfNull(SUM(%2),0.00) from V_STOCKBILL where FTYPE=%3 and ")
                          .arg(s[0], s[1], s[2])
                      + status + " and FDATE between '2024-03-01' and '2024-03-31' and FMODELID=R_CALCLIRUN_TOTAL.FMODELID)";
    perProduct += "\r\n update R_CALCLIRUN_TOTAL set FAMOUNT_BALANCE=IfNull(FAMOUNT_FAHUO,0.00)-IfNull(FAMOUNT_JINHUO,0.00)"
                  "\r\n update R_CALCLIRUN_TOTAL set FQTY_BALANCE=IfNull(FQTY_FAHUO,0.00)-IfNull(FQTY_JINHUO,0.00)"
                  "\r\n delete from R_CALCLIRUN_TOTAL where IfNull(FAMOUNT_FAHUO,0.00)=0.00 and IfNull(FAMOUNT_JINHUO,0.00)=0.00";
    exec(perProduct);
    EXPECT_EQ(grouped, figures());
    // The rows sort as 1, 2, 4, so index 2 is 黑茶: its one delivery has a null amount, which gives
    // 0.00, and a quantity of 1, and its purchases are 30.00 for 4, so the balances are -30.00 and
    // -3.00.
    EXPECT_EQ(grouped.value(2), "4/0.00/1.00/30.00/4.00/-30.00/-3.00") << grouped.join(" ").toStdString();
}

TEST_F(ProfitReportTest, CostPricesGiveTheProfitByCustomerAndByProduct)
{
    TfrmRPT_4403 w;
    w.show();
    march(w);
    // The recompute sets each March line's cost price from its product, 12 for 绿茶, 30 for 红茶 and 0
    // for 白茶, as the recompute test confirms.
    w.RecomputeClick(true);   // N3 for March
    EXPECT_EQ(ui.lastText(), "成功更新。");
    ui.clear();

    w.PC->setCurrentIndex(1);
    EXPECT_TRUE(w.rbcs->isVisible());
    w.edStatus->setItemChecked(1, true);
    w.sbsearchClick();
    // The expected profits fit net amount minus quantity × cost price: 甲商行 has 950−600=350,
    // 100−60=40 and 0, which makes 390, and 乙百货 has 150−90=60, for a total of 450.
    EXPECT_EQ(groupProfits(w, TfrmRPT_4403::kCostByCustomer, "FCSName"),
              (QMap<QString, QString>{{"甲商行", "390.00"}, {"乙百货", "60.00"}, {"合计", "450.00"}}));

    // A double-click on 甲商行's group (its header, then its footer) lists its three lines.
    TGRDisplayViewer *grdv = w.GRDV(TfrmRPT_4403::kCostByCustomer);
    const auto &rows = grdv->model()->layout().rows();
    // Scans the layout for the header row and the footer row whose record's FCSName is 甲商行.
    int header = -1, footer = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const QString name = w.GR(TfrmRPT_4403::kCostByCustomer)->RecordValue(rows[i].record, w.GR(3)->FieldIndex("FCSName")).toString();
        if (name != "甲商行")
            continue;
        if (rows[i].kind == report::LayoutRow::GroupHeader)
            header = i;
        if (rows[i].kind == report::LayoutRow::GroupFooter)
            footer = i;
    }
    ASSERT_GE(header, 0);
    ASSERT_GE(footer, 0);
    // The header double-click lists the three lines of note 2 and passes the customer's name to
    // the lines report as its 客户名称 parameter.
    emit grdv->view()->doubleClicked(grdv->model()->index(header, 1));
    EXPECT_TRUE(w.PDETAIL_4->isVisible());
    EXPECT_EQ(w.ShownTexts("FEntryID", TfrmRPT_4403::kCostCustomerLines).size(), 3);
    EXPECT_EQ(w.PDETAIL_NO2_TITLE->text(), "利润统计明细-发货流水  →【客户：甲商行】");
    EXPECT_EQ(w.GR(TfrmRPT_4403::kCostCustomerLines)->ParameterByName("客户名称").AsString(), "甲商行");
    // The lines viewer is stopped first, so the three lines seen after the footer's double-click
    // come from that click.
    w.GRDV(TfrmRPT_4403::kCostCustomerLines)->Stop();
    emit grdv->view()->doubleClicked(grdv->model()->index(footer, 1));
    EXPECT_EQ(w.ShownTexts("FEntryID", TfrmRPT_4403::kCostCustomerLines).size(), 3);

    // By product: choosing the grouping clears tab 2 until the next search.
    w.rbsp->click();
    // Switching to the product grouping stops the customer viewer and hides the detail pane before
    // any new search.
    EXPECT_FALSE(w.GRDV(TfrmRPT_4403::kCostByCustomer)->Running());
    EXPECT_FALSE(w.PDETAIL_4->isVisible());
    EXPECT_EQ(w.PTOTAL_NO2_TITLE->text(), "利润统计汇总表（双击某个商品可查看明细报表）");
    w.sbsearchClick();
    // Per product, the same lines give 绿茶 350, 红茶 40+60=100 and 白茶 0, with the same total of 450.
    EXPECT_EQ(groupProfits(w, TfrmRPT_4403::kCostByProduct, "fcpname"),
              (QMap<QString, QString>{{"绿茶", "350.00"}, {"红茶", "100.00"}, {"白茶", "0.00"}, {"合计", "450.00"}}));
    // CostSectionDblClick takes the shown record index directly, and 红茶's lines are D-2 and D-3.
    w.CostSectionDblClick(int(w.ShownTexts("fcpname", TfrmRPT_4403::kCostByProduct).indexOf("红茶")));
    EXPECT_EQ(w.ShownTexts("FBillNo", TfrmRPT_4403::kCostProductLines), (QStringList{"D-2", "D-3"}));
    EXPECT_EQ(w.PDETAIL_NO2_TITLE->text(), "利润统计明细-发货流水  →【商品：红茶 】");
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

TEST_F(ProfitReportTest, RecomputeNeedsItsRightAndAPlainYesAndLeavesOtherLinesAlone)
{
    // A line of a product that no longer exists keeps its cost price.
    exec(test::stockNote(6, 103, "2024-03-20", 1, "已审核", {test::ReportLine{9, "1", "10"}})
         + "update cqStockBillEntry set FCBPrice=5 where FInterID=6");
    TfrmRPT_4403 w;
    w.show();
    march(w);
    const QStringList before = costs();
    EXPECT_EQ(before, (QStringList{"1/1=11.00", "2/1=-", "2/2=-", "2/3=-", "3/1=-", "4/1=-"}));

    // Without 440311, on No, or on closing the question: nothing changes, nothing is logged.
    gIfAdmin = QStringLiteral("0");
    w.RecomputeClick(true);
    EXPECT_EQ(ui.lastText(), msg::kNoPermission);
    exec("insert into cq_UserPermission(FUserID,FPermissionID) values(" + gUserID + ",440311)");
    // No and Cancel both count as a refusal: the question is shown, but the prices and the
    // operation log stay unchanged.
    for (int answer : {int(ui::No), int(ui::Cancel)}) {
        ui.answer(answer);
        w.RecomputeClick(true);
        EXPECT_EQ(ui.last().icon, ui::Icon::Question);
        EXPECT_EQ(costs(), before);
    }
    EXPECT_EQ(value("select count(*) from piOperation where FModule='销售利润计算'"), "0");

    ui.answer(ui::Yes);
    w.RecomputeClick(true);   // N3
    EXPECT_EQ(ui.lastText(), "成功更新。");
    EXPECT_EQ(costs(), (QStringList{"1/1=11.00", "2/1=12.00", "2/2=30.00", "2/3=0.00", "3/1=30.00", "4/1=12.00"}));
    EXPECT_EQ(value("select FCBPrice from cqStockBillEntry where FInterID=6"), "5");
    // A successful run logs one operation whose memo quotes the date range.
    EXPECT_EQ(value("select FMemo from piOperation where FModule='销售利润计算' and FOperation='以商品成本价强制核算所有发货单成本价'"),
              "时间段：'2024-03-01'~'2024-03-31'");

    // N4 fills only the lines without a cost price; N3 then takes the new prices everywhere.
    exec("update cqproduct set FCBPrice=8 where FModelID=3\r\nupdate cqproduct set FCBPrice=13 where FModelID=1");
    ui.answer(ui::Yes);
    w.RecomputeClick(false);
    EXPECT_EQ(costs(), (QStringList{"1/1=11.00", "2/1=12.00", "2/2=30.00", "2/3=8.00", "3/1=30.00", "4/1=12.00"}));
    ui.answer(ui::Yes);
    w.RecomputeClick(true);
    EXPECT_EQ(costs(), (QStringList{"1/1=11.00", "2/1=13.00", "2/2=30.00", "2/3=8.00", "3/1=30.00", "4/1=13.00"}));
    EXPECT_EQ(value("select FCBPrice from cqStockBillEntry where FInterID=6"), "5");
    // Restores the admin flag changed above, since it is a global that later tests share.
    gIfAdmin = QStringLiteral("1");
}

TEST_F(ProfitReportTest, CaptionsFitOnBothPages)
{
    TfrmRPT_4403 w;
    w.show();
    // Pending events are processed so the page is laid out before its captions are measured, and
    // the second tab is checked the same way.
    QApplication::processEvents();
    QList<shell::CaptionProblem> problems = shell::checkCaptions(&w);
    w.PC->setCurrentIndex(1);
    QApplication::processEvents();
    problems += shell::checkCaptions(&w);
    EXPECT_TRUE(problems.isEmpty()) << shell::describeProblems(problems).toStdString();
}

TEST_F(ProfitReportTest, CutSummaryTemplateStopsTheSearchBeforeTheBatch)
{
    TfrmRPT_4403 w;
    w.show();
    march(w);
    {
        // The inner scope closes the file once it is cut to 100 bytes, before the window reads the
        // template of the total report.
        QFile f(w.TemplatePath(TfrmRPT_4403::kCompareTotal));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(100));
    }
    // A marker row in the totals table survives only if the batch, whose first statement deletes
    // every row, never ran.
    exec("insert into R_CALCLIRUN_TOTAL(FMODELID,FAMOUNT_FAHUO) values(99,1)");
    w.sbsearchClick();
    EXPECT_EQ(ui.lastText(), msg::kNoTemplate);
    EXPECT_EQ(value("select count(*) from R_CALCLIRUN_TOTAL where FMODELID=99"), "1");   // no batch ran
    EXPECT_FALSE(w.GRDV(0)->Running());
}

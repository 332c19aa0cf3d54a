// The trade reports: statistics with charts (4201, 4203, 4205) and the monthly lists (4202, 4204,
// 4405). Their statements as tables, the chart pane drawn through its scene, and the windows over
// a small month of trade (March 2024) on a fresh data set.
#include "support/DocumentFixture.h"
#include "support/ScriptedUi.h"

#include "reportengine/Report.h"
#include "reportengine/ReportLayout.h"
#include "reportengine/ReportViewer.h"
#include "reports/ReportChart.h"
#include "reports/TradeReportSql.h"
#include "reports/uniTradeReport.h"
#include "ReportData.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "shell/CaptionCheck.h"

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QListWidget>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QBarSeries>
#include <QRadioButton>
#include <QSplitter>
#include <memory>

using namespace tavrin;
using tavrin::test::exec;
using tavrin::test::value;

namespace {

// Every search part built here uses 4201's searched columns and the whole of March. The status
// filter stays on even when nothing is ticked, so every kind below gets the same text and date
// conditions.
SearchParts marchParts(const QStringList &ticked = {}, const QString &text = {})
{
    SearchInput in;
    in.searchText = text;
    in.columns = tradesql::TradeReportOf(4201).searchColumns;
    in.statusFilter = true;
    in.tickedStatus = ticked;
    in.dateRange = true;
    in.from = test::marchFirst();
    in.to = test::marchLast();
    return BuildSearchParts(in);
}

} // namespace

TEST(TradeReportSql, StatementsFollowTheKind)
{
    // One ticked status and two words of text. The quote in the first word checks how the text is
    // quoted.
    const SearchParts p = marchParts({"已审核"}, "甲'商 250g");
    // The date and status condition every list and chart statement must carry, between the kind's
    // source and the text condition; there is a double space before IfNull.
    const QString dates = " and fdate between '2024-03-01' and '2024-03-31' and  IfNull(FBILLSTATUS,'INCLUDE') in('已审核','INCLUDE')";
    struct Case {
        int module;
        QString listHead;         // up to the date condition
        QString listTail;         // after the text condition
        QString chartSource;      // empty: no chart
    };
    const Case cases[] = {
        {4201, " select * from V_STOCKBILL where FTYPE=103 ", "", " from V_STOCKBILL where FTYPE=103 "},
        {4203, " select * from V_STOCKBILL where FTYPE=112 ", "", " from V_STOCKBILL where FTYPE=112 "},
        {4205, " select * from V_ORDERBILL where 1=1 ", "", " from V_ORDERBILL where 1=1 "},
        {4202, " select strftime('%Y年',FDATE)||strftime('%m月',FDATE) as 年月,strftime('%m月',FDATE) as 月份, * from V_STOCKBILL where FTYPE=103 ",
         " order by FInterID asc,FEntryID asc ", ""},
        {4204, " select * from V_STOCKBILL where FTYPE=112 ", " order by FInterID asc,FEntryID asc ", ""},
        {4405, " select strftime('%Y年',FDATE)||strftime('%m月',FDATE) as 年月,strftime('%m月',FDATE) as 月份, * from V_STOCKBILL where FTYPE=103 ",
         " order by FInterID asc,FEntryID asc ", ""},
    };
    // Each kind's list statement is compared whole. This pins the order head, dates, text, tail,
    // and the chart statement is checked against the same pieces.
    for (const Case &c : cases) {
        const tradesql::TradeReportKind &k = tradesql::TradeReportOf(c.module);
        ASSERT_EQ(k.module, c.module);
        EXPECT_EQ(tradesql::TradeListQuery(k, p), c.listHead + dates + p.text + c.listTail) << c.module;
        const QString chart = tradesql::TradeChartStatement(k, tradesql::TradeGrouping::ByMerchant, p);
        // The list-only kinds (4202, 4204, 4405) give an empty chart statement instead of one with
        // no source.
        if (c.chartSource.isEmpty()) {
            EXPECT_TRUE(chart.isEmpty()) << c.module;
            continue;
        }
        EXPECT_EQ(chart, " insert into R_CHART_TEMP(FXVALUE,FYVALUE)  select IfNull(FCSNAME,\"\"), sum(FAmount-FZhekouAmount) "
                             + c.chartSource + dates + p.text + " group by FCSNAME  order by FCSNAME asc ");
        // By product, the x value joins the name and the model text with a blank. The grouping
        // repeats that expression, while the ordering uses the name alone.
        EXPECT_TRUE(tradesql::TradeChartStatement(k, tradesql::TradeGrouping::ByProduct, p)
                        .contains("select IfNull(FCPNAME,\"\")||\" \"||IfNull(FCPXHGG,\"\"), sum(FAmount-FZhekouAmount) "));
        EXPECT_TRUE(tradesql::TradeChartStatement(k, tradesql::TradeGrouping::ByProduct, p)
                        .endsWith(" group by IfNull(FCPNAME,\"\")||\" \"||IfNull(FCPXHGG,\"\")  order by FCPNAME asc "));
    }
    // Typed text reaches the statements quoted, word by word over the kind's columns.
    EXPECT_TRUE(p.text.startsWith(" and (fbillno like '%甲''商%' or fjingshou like '%甲''商%'"));
    // Two words give two bracketed groups, one per word, each ORing its word over the searched
    // columns.
    EXPECT_EQ(p.text.count(" and ("), 2);
    // The searched columns of the table of differences.
    EXPECT_EQ(tradesql::TradeReportOf(4201).searchColumns.size(), 19);
    EXPECT_EQ(tradesql::TradeReportOf(4203).searchColumns.size(), 16);
    EXPECT_EQ(tradesql::TradeReportOf(4205).searchColumns.size(), 15);
    EXPECT_FALSE(tradesql::TradeReportOf(4205).searchColumns.contains("FSHFLAG"));
    // The monthly kinds reuse the searched columns of the statistic kind over the same source;
    // 4205 has fewer columns and no FSHFLAG.
    EXPECT_EQ(tradesql::TradeReportOf(4204).searchColumns, tradesql::TradeReportOf(4203).searchColumns);
    EXPECT_EQ(tradesql::TradeReportOf(4405).searchColumns, tradesql::TradeReportOf(4201).searchColumns);
}

TEST(ReportChart, ManyRowsDrawTheLargestAndThePieOnlyPositiveAmounts)
{
    // Thirty rows is the most that ChartDrawnPoints returns unchanged.
    QList<ChartPoint> rows;
    for (int i = 0; i < 30; ++i)
        rows << ChartPoint{QString::number(i), 100.0 - i};
    EXPECT_EQ(ChartDrawnPoints(rows), rows);
    // With 32 rows, the first 29 stay and rows 29 to 31 fold into one "其他" point: 71 + 5 − 2 = 74,
    // with the negative amount included in the sum.
    rows << ChartPoint{"30", 5} << ChartPoint{"31", -2};
    const QList<ChartPoint> drawn = ChartDrawnPoints(rows);
    ASSERT_EQ(drawn.size(), 30);
    EXPECT_EQ(drawn.mid(0, 29), rows.mid(0, 29));
    EXPECT_EQ(drawn.last(), (ChartPoint{"其他", 71 + 5 - 2}));
    // The share is shown with one decimal (0.86992 gives 87.0%) and the amount with thousands
    // separators and two decimals.
    EXPECT_EQ(PieSliceLabel("乙百货", 0.86992, 2140), "乙百货 87.0% 2,140.00");

    // The pie cannot draw amounts of 0 or less; the bars show them.
    TReportChart chart;
    // Rows of zero and below give no slice, so the pie has one slice while the bars and Rows()
    // keep all three.
    chart.ShowRows({{"甲", 5}, {"乙", 0}, {"丙", -2}});
    EXPECT_EQ(chart.DB_PIE->count(), 1);
    EXPECT_EQ(chart.DB_BAR->count(), 3);
    EXPECT_EQ(chart.Rows().size(), 3);
    // An empty row list clears the bars and brings back the default title.
    chart.ShowRows({});
    EXPECT_EQ(chart.DB_BAR->count(), 0);
    EXPECT_EQ(chart.TitleText(), "图形报表");
}

// Long merchant names in a narrow pane: the legend names every slice (then every bar) in full, each
// item as tall as its wrapped lines, and nothing the chart draws is cut short.
TEST(ReportChart, LongLabelsStandInFullInTheLegend)
{
    TReportChart pane;
    // A 320-pixel-wide pane forces the long names to wrap in the legend.
    pane.resize(320, 480);
    pane.show();
    const QList<ChartPoint> rows{{"东方红星商贸有限责任公司华东区第一分公司", 2140}, {"乙百货", 320},
                                 {"杭州市西湖区文三路一百八十八号小卖部", 150}, {"丙", 10}};
    pane.ShowRows(rows);
    // Layout and legend sizes settle only after the pending events run.
    QCoreApplication::processEvents();
    auto legendTexts = [&] {
        QStringList out;
        for (int i = 0; i < pane.LEGEND->count(); ++i)
            out << pane.LEGEND->item(i)->text();
        return out;
    };
    // Shares are of the sum 2,620, so the first label reads 2140/2620, which is 81.7%.
    const double total = 2140 + 320 + 150 + 10;
    QStringList expected;
    for (const ChartPoint &p : rows)
        expected << PieSliceLabel(p.label, p.value / total, p.value);
    EXPECT_EQ(legendTexts(), expected);
    EXPECT_TRUE(pane.LEGEND->isVisible());
    const QFontMetrics fm(pane.LEGEND->font());
    for (int i = 0; i < pane.LEGEND->count(); ++i) {
        const QRect r = pane.LEGEND->visualItemRect(pane.LEGEND->item(i));
        // The text part of an item is its width less the icon and an 8-pixel allowance. The item
        // must be at least as tall as the word-wrapped text at that width.
        const int textWidth = r.width() - pane.LEGEND->iconSize().width() - 8;
        EXPECT_GE(r.height(), fm.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, expected.at(i)).height())
            << expected.at(i).toStdString();
    }
    // The chart's scene: no text ends in "..." (Qt's mark of a cut label).
    auto cutTexts = [&] {
        QStringList out;
        // Only visible text items count, since hidden items are never drawn.
        for (QGraphicsItem *it : pane.DBC->scene()->items())
            if (auto *t = dynamic_cast<QGraphicsTextItem *>(it); t && t->isVisible() && t->toPlainText().endsWith("..."))
                out << t->toPlainText();
        return out;
    };
    EXPECT_EQ(cutTexts(), QStringList());
    // Clicking the bars redraws without a new search; a bar label carries the amount with no
    // share.
    pane.RB_BAR->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(legendTexts().first(), "东方红星商贸有限责任公司华东区第一分公司 2,140.00");
    EXPECT_EQ(legendTexts().size(), 4);
    EXPECT_EQ(cutTexts(), QStringList());
    pane.ShowRows({});
    EXPECT_FALSE(pane.LEGEND->isVisible());
}

namespace {

// Draws the chart through its scene (a chart view that was never shown paints nothing).
QImage drawChart(TReportChart &c)
{
    const QSize size(640, 420);
    // Posted events are sent so that the chart lays out at the new size before it is rendered.
    c.chart->resize(size);
    QCoreApplication::sendPostedEvents();
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Only the chart's own rectangle of the scene is rendered, scaled into the 640×420 image.
    c.DBC->scene()->render(&painter, QRectF(QPointF(0, 0), size), c.chart->geometry());
    return image;
}

bool hasColour(const QImage &image, const QColor &colour)
{
    // This needs an exact RGB match, since rgb() drops alpha, and it returns at the first matching
    // pixel.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

// "label amount" of each chart row, as the chart holds them (largest first).
QStringList chartRows(const TfrmTradeReport &w)
{
    QStringList out;
    for (const ChartPoint &p : w.PCHART->Rows())
        out << p.label + " " + FormatFloat("#,##0.00", p.value);
    return out;
}

// "key amount" of each group footer of `level` on show: the group's key fields (of its first
// record) and its net amount.
QStringList groupTotals(TfrmTradeReport &w, int level, const QStringList &keys)
{
    QStringList out;
    const int view = w.shownView();
    TGridppReport *r = w.GR(view);
    // A view that isn't running has no layout, so the result is an empty list; the tests use this
    // to detect a search that found nothing.
    if (!w.GRDV(view)->Running())
        return out;
    const report::ReportLayout &layout = w.GRDV(view)->model()->layout();
    const int column = r->Template().columnIndex("FNETAMOUNT");
    // Walks the laid-out rows and keeps only the footers of the requested level. Key fields come
    // from the footer's record, and the amount comes from that footer row's FNETAMOUNT cell.
    for (int row = 0; row < layout.rows().size(); ++row) {
        const report::LayoutRow &lr = layout.rows().at(row);
        if (lr.kind != report::LayoutRow::GroupFooter || lr.level != level)
            continue;
        QStringList parts;
        for (const QString &k : keys)
            parts << DataSet::valueToText(r->RecordValue(lr.record, r->FieldIndex(k)));
        // A footer cell that doesn't parse as a number shows as -1.00, which no expected list
        // contains.
        parts << FormatFloat("#,##0.00", ParseNumber(DataSet::valueToText(layout.cellValue(*r, row, column))).value_or(-1));
        out << parts.join(' ');
    }
    return out;
}

class TradeReportTest : public test::DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // If the base fixture failed fatally, the data below is not written.
        if (HasFatalFailure())
            return;
        using test::ReportLine;
        // March works out as: 甲商行 10×20 less 20 plus 4×35 = 320; 乙百货 5×20 + 2×20 = 140, plus 2,000
        // on the unaudited note 5. Purchases come to 40×10 + 10×18 = 580 and the order to 20×19 =
        // 380. The February notes fall outside every search.
        exec(test::product(1, "绿茶", "250g", "100") + test::product(2, "绿茶", "500g", "0") + test::product(3, "红茶", "", "10")
             + test::merchant(1, "甲商行") + test::merchant(2, "乙百货") + test::merchant(3, "丙供应", "供应商")
             + test::stockNote(1, 112, "2024-02-15", 3, "已审核", {{1, "50", "10"}})
             + test::stockNote(2, 103, "2024-02-20", 1, "已审核", {{1, "30", "20"}})
             + test::stockNote(3, 103, "2024-03-01", 1, "已审核", {{1, "10", "20", "20"}, {2, "4", "35"}})
             + test::orderNote(1, "2024-03-05", 1, "已审核", {{1, "20", "19"}})
             + test::stockNote(4, 103, "2024-03-18", 2, "已审核", {{1, "5", "20"}, {1, "2", "20"}})
             + test::stockNote(5, 103, "2024-03-25", 2, "未审核", {{1, "100", "20"}})
             + test::stockNote(6, 112, "2024-03-31", 3, "已审核", {{1, "40", "10"}, {2, "10", "18"}}));
    }

    static std::unique_ptr<TfrmTradeReport> open(int module)
    {
        auto w = std::make_unique<TfrmTradeReport>(tradesql::TradeReportOf(module));
        // The width test measures from this 1000-pixel width.
        w->resize(1000, 700);
        w->show();
        w->dtpfrom->setDate(test::marchFirst());
        w->dtpto->setDate(test::marchLast());
        return w;
    }

    test::ScriptedUi ui;
};

} // namespace

TEST_F(TradeReportTest, ChartsAndGroupTotalsOfMarch)
{
    struct Case {
        int module;
        bool byProduct;
        bool auditedOnly;
        QStringList chart;
    };
    // By merchant with nothing ticked, 乙百货 leads with 2,140 because the unaudited 2,000 counts.
    // Ticking 已审核 drops it to 140 and it moves below 甲商行, since rows go largest first.
    const Case cases[] = {
        {4201, false, false, {"乙百货 2,140.00", "甲商行 320.00"}},
        {4201, false, true, {"甲商行 320.00", "乙百货 140.00"}},
        {4201, true, false, {"绿茶 250g 2,320.00", "绿茶 500g 140.00"}},
        {4201, true, true, {"绿茶 250g 320.00", "绿茶 500g 140.00"}},
        {4203, false, false, {"丙供应 580.00"}},
        {4203, false, true, {"丙供应 580.00"}},
        {4205, false, false, {"甲商行 380.00"}},
        {4205, false, true, {"甲商行 380.00"}},
    };
    for (const Case &c : cases) {
        const std::string what = std::to_string(c.module) + (c.byProduct ? " by product" : " by merchant")
                                 + (c.auditedOnly ? ", 已审核" : ", nothing ticked");
        auto w = open(c.module);
        (c.byProduct ? w->rbsp : w->rbcs)->setChecked(true);
        // Item 1 of the status box is 已审核 here; when nothing is ticked, every status counts.
        w->edStatus->setItemChecked(1, c.auditedOnly);
        w->sbsearchClick();
        EXPECT_EQ(chartRows(*w), c.chart) << what;
        // After a search with rows, the chart title is cleared; the default title shows only while
        // the chart is empty.
        EXPECT_TRUE(w->PCHART->TitleText().isEmpty()) << what;
        EXPECT_EQ(w->shownView(), c.byProduct ? 1 : 0) << what;
        // The list beside it: the same figures as its group totals.
        QStringList totals = groupTotals(*w, 0, {c.byProduct ? "FCPLABEL" : "FCSName"});
        // Both lists are sorted because the chart is ordered by amount and the list by its group
        // key.
        QStringList expected = c.chart;
        totals.sort();
        expected.sort();
        EXPECT_EQ(totals, expected) << what;
        EXPECT_EQ(w->GR(w->shownView())->Title(), tradesql::TradeReportOf(c.module).reportTitle);
    }
    // No case in the loop may raise a message.
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

TEST_F(TradeReportTest, PieAndBarsSwitchWithoutASearchAndDrawThroughTheScene)
{
    auto w = open(4201);
    TReportChart &c = *w->PCHART;
    // Before any search, the chart shows its default title with the pie chosen.
    EXPECT_EQ(c.TitleText(), "图形报表");
    EXPECT_TRUE(c.RB_PIE->isChecked());
    w->sbsearchClick();
    ASSERT_EQ(c.DB_PIE->count(), 2);
    EXPECT_EQ(c.DB_PIE->slices().at(0)->label(), "乙百货 87.0% 2,140.00");
    EXPECT_EQ(c.DB_PIE->slices().at(1)->label(), "甲商行 13.0% 320.00");
    EXPECT_TRUE(c.LEGEND->isVisible());
    EXPECT_EQ(c.LEGEND->item(0)->text(), "乙百货 87.0% 2,140.00");
    // Each slice's colour must appear among the rendered pixels, which shows the scene really
    // draws.
    const QImage pie = drawChart(c);
    for (QPieSlice *s : c.DB_PIE->slices())
        EXPECT_TRUE(hasColour(pie, s->color())) << s->label().toStdString();
    EXPECT_NE(c.DB_PIE->slices().at(0)->color(), c.DB_PIE->slices().at(1)->color());

    // The bars: one set, one bar and one colour per row. The chart work table is not read again.
    exec("delete from R_CHART_TEMP");
    c.RB_BAR->click();
    EXPECT_FALSE(c.PieActive());
    EXPECT_TRUE(c.BarActive());
    ASSERT_EQ(c.DB_BAR->count(), 2);
    EXPECT_EQ(c.DB_BAR->barSets().at(0)->label(), "乙百货");
    const QImage bars = drawChart(c);
    EXPECT_NE(bars, pie);
    for (QBarSet *s : c.DB_BAR->barSets())
        EXPECT_TRUE(hasColour(bars, s->color())) << s->label().toStdString();
    c.RB_PIE->click();
    EXPECT_TRUE(c.PieActive());
    EXPECT_FALSE(c.BarActive());
    // Switching back to the pie keeps both rows.
    EXPECT_EQ(chartRows(*w).size(), 2);
}

TEST_F(TradeReportTest, GroupingChoiceWaitsForTheNextSearch)
{
    auto w = open(4201);
    w->sbsearchClick();
    // Choosing product grouping alone changes nothing: view 0 and the merchant chart stay until
    // the next search.
    w->rbsp->setChecked(true);
    EXPECT_EQ(w->shownView(), 0);
    EXPECT_TRUE(w->GRDV(0)->Running());
    EXPECT_EQ(chartRows(*w).first(), "乙百货 2,140.00");
    w->sbsearchClick();
    EXPECT_EQ(w->shownView(), 1);
    EXPECT_FALSE(w->GRDV(0)->isVisibleTo(w.get()));
    EXPECT_TRUE(w->GRDV(1)->isVisibleTo(w.get()));
    EXPECT_EQ(chartRows(*w).first(), "绿茶 250g 2,320.00");
    // Products with the same name and another model text are separate; no model text
    // leaves the name and a blank.
    exec(test::stockNote(7, 103, "2024-03-20", 1, "已审核", {{3, "1", "50"}}));
    w->sbsearchClick();
    EXPECT_TRUE(chartRows(*w).contains("红茶  50.00"));
}

TEST_F(TradeReportTest, CutTemplateChangesNeitherChartNorList)
{
    auto w = open(4201);
    w->sbsearchClick();
    const QStringList before = chartRows(*w);
    {
        // Cutting the view-0 template to 100 bytes leaves a file the next search cannot load.
        QFile f(w->TemplatePath(0));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(100));
    }
    // A marker row in the chart work table shows whether the chart statement ran.
    exec("delete from R_CHART_TEMP\r\ninsert into R_CHART_TEMP(FXVALUE,FYVALUE) values('留',1)");
    w->edStatus->setItemChecked(1, true);
    // The search stops with kNoTemplate before touching the chart. The earlier chart rows stay,
    // and so does the earlier list with its two merchant totals.
    w->sbsearchClick();
    EXPECT_EQ(ui.lastText(), msg::kNoTemplate);
    EXPECT_EQ(chartRows(*w), before);
    EXPECT_TRUE(w->GRDV(0)->Running());
    EXPECT_EQ(groupTotals(*w, 0, {"FCSName"}).size(), 2);
    EXPECT_EQ(value("select FXVALUE from R_CHART_TEMP"), "留");   // nothing was sent
}

TEST_F(TradeReportTest, SearchWithoutRowsOrWithAFailedChartEmptiesTheChart)
{
    auto w = open(4201);
    w->sbsearchClick();
    ASSERT_FALSE(w->PCHART->Rows().isEmpty());
    // A customer name that matches nothing leaves the list not running and clears the chart back
    // to its default title.
    w->edcs->setEditText("没有这个客户");
    w->sbsearchClick();
    EXPECT_FALSE(w->GRDV(0)->Running());
    EXPECT_TRUE(w->PCHART->Rows().isEmpty());
    EXPECT_EQ(w->PCHART->DB_PIE->count(), 0);
    EXPECT_EQ(w->PCHART->TitleText(), "图形报表");

    // A quote in the exact name is text, not SQL.
    w->cbmohu->setChecked(false);
    w->edcs->setEditText("甲'商行");
    w->sbsearchClick();
    EXPECT_FALSE(w->GRDV(0)->Running());
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();

    // The chart cannot be refilled: the list is shown, the chart stays empty.
    w->edcs->setEditText("甲商行");
    w->sbsearchClick();
    ASSERT_EQ(chartRows(*w), QStringList{"甲商行 320.00"});
    // (lines without a discount column: the list still reads them, the chart's sum cannot)
    alterSchema("drop view V_STOCKBILL\r\n"
         "create view V_STOCKBILL as select h.FInterID,h.FType as FTYPE,h.FDate,h.FBillStatus,e.FEntryID,e.FAMOUNT,"
         "c.FCSName from cqStockBillEntry e join cqStockBill h on h.FInterID=e.FInterID "
         "left join picuslink c on c.FItemID=h.FCSID");
    w->sbsearchClick();
    EXPECT_TRUE(w->GRDV(0)->Running());
    EXPECT_TRUE(w->PCHART->Rows().isEmpty());
    EXPECT_EQ(w->PCHART->TitleText(), "图形报表");
}

TEST_F(TradeReportTest, EachWindowKeepsItsOwnChart)
{
    auto sales = open(4201);
    // Both windows are open at once; the purchases search must not change the sales chart's rows
    // or its two pie slices.
    auto purchases = open(4203);
    sales->sbsearchClick();
    const QStringList before = chartRows(*sales);
    purchases->sbsearchClick();
    EXPECT_EQ(chartRows(*purchases), QStringList{"丙供应 580.00"});
    EXPECT_EQ(chartRows(*sales), before);
    EXPECT_EQ(sales->PCHART->DB_PIE->count(), 2);
}

TEST_F(TradeReportTest, SixWindowsFromOneTableWithTheirTextsInTheFont)
{
    struct Case {
        int module;
        const char *caption, *choice, *pickerHint;
        // Template ids of view 0 and view 1, with 0 for a kind that has a single view.
        int templates[2];
    };
    const Case cases[] = {
        {4201, "销售统计分析", "按客户统计", "双击选择客户", {501, 502}},
        {4202, "销售月度报表", "按客户统计", "双击选择客户", {511, 512}},
        {4203, "进货统计分析", "按供方统计", "双击选择供应商", {521, 522}},
        {4204, "进货月度报表", "按供方统计", "双击选择供应商", {531, 532}},
        {4205, "客户订货统计分析", "按客户统计", "双击选择客户", {541, 542}},
        {4405, "销售综合分析表", nullptr, "双击选择客户", {341, 0}},
    };
    for (const Case &c : cases) {
        auto w = open(c.module);
        EXPECT_EQ(w->windowTitle(), c.caption);
        EXPECT_EQ(w->Label3->toolTip(), c.pickerHint);
        // 4405 has no grouping button, so rbcs is null and no choice text is expected.
        EXPECT_EQ(w->rbcs ? w->rbcs->text() : QString(), c.choice ? QString(c.choice) : QString());
        EXPECT_EQ(w->TemplateId(0), c.templates[0]);
        EXPECT_EQ(w->TemplateId(1), c.templates[1]);
        EXPECT_EQ(w->PCHART != nullptr, tradesql::TradeReportOf(c.module).chart);
        EXPECT_EQ(w->edcs->completer(), nullptr) << "the box opens without completion";
        // The caption check must report no problems.
        EXPECT_EQ(shell::describeProblems(shell::checkCaptions(w.get())), QString()) << c.module;
    }
}

TEST_F(TradeReportTest, ListKeepsSixtyPercentOfTheWidth)
{
    auto w = open(4201);
    EXPECT_EQ(w->width(), 1000);
    // Sixty percent of 1000 is 600.
    EXPECT_EQ(w->PTOTAL->width(), 600);
    EXPECT_GT(w->PCHART->width(), 300);
    w->resize(1201, 700);
    // 0.6 × 1201 is 720.6, which comes out as 721.
    EXPECT_EQ(w->PTOTAL->width(), 721);
    // The monthly lists have no chart: the list takes the width.
    auto monthly = open(4202);
    EXPECT_EQ(monthly->PCHART, nullptr);
    // Without a chart, the list fills nearly all of the 1000 pixels the window is opened with.
    EXPECT_GT(monthly->PTOTAL->width(), 950);
}

namespace {

class MonthlyListTest : public test::DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        // February gives 甲商行 10×20 = 200. In March, note 2 gives 甲商行 50×20 less 50 plus 2×50 plus
        // 1×0 = 1,050 and note 3 gives 乙百货 3×50 = 150. The unaudited note 4 adds 5×20 = 100 for
        // 乙百货 when every status counts.
        exec(test::product(1, "绿茶", "", "0", "12") + test::product(2, "红茶", "", "0", "30")
             + test::product(3, "白茶", "", "0", "0") + test::merchant(1, "甲商行") + test::merchant(2, "乙百货")
             + test::merchant(3, "丙供应", "供应商")
             + test::stockNote(1, 103, "2024-02-10", 1, "已审核", {{1, "10", "20"}})
             + test::stockNote(2, 103, "2024-03-01", 1, "已审核", {{1, "50", "20", "50"}, {2, "2", "50"}, {3, "1", "0"}})
             + test::stockNote(3, 103, "2024-03-18", 2, "已审核", {{2, "3", "50"}})
             + test::stockNote(4, 103, "2024-03-25", 2, "未审核", {{1, "5", "20"}})
             + test::stockNote(5, 112, "2024-03-05", 3, "已审核", {{1, "30", "20"}, {3, "2", "0"}}));
    }
    static std::unique_ptr<TfrmTradeReport> open(int module)
    {
        auto w = std::make_unique<TfrmTradeReport>(tradesql::TradeReportOf(module));
        w->show();
        // The range starts in February so that the monthly groups span two months.
        w->dtpfrom->setDate(QDate(2024, 2, 1));
        w->dtpto->setDate(test::marchLast());
        return w;
    }
    test::ScriptedUi ui;
};

} // namespace

TEST_F(MonthlyListTest, SalesByMonthAndCustomer)
{
    auto w = open(4202);
    EXPECT_EQ(w->windowTitle(), "销售月度报表");
    EXPECT_EQ(w->ltitle->text(), "月度销售统计报表");
    EXPECT_EQ(w->edStatus->text(), "[所有]");
    w->edStatus->setItemChecked(1, true);
    w->sbsearchClick();
    // Level 1 groups by month, then customer; with only 已审核 ticked, 乙百货 has 150.00 in March.
    EXPECT_EQ(groupTotals(*w, 1, {"年月", "FCSName"}),
              (QStringList{"2024年02月 甲商行 200.00", "2024年03月 甲商行 1,050.00", "2024年03月 乙百货 150.00"}));
    // The month column holds only the month part.
    EXPECT_EQ(w->ShownTexts("月份", 0).first(), "02月");
    w->edStatus->setItemChecked(1, false);
    w->sbsearchClick();
    EXPECT_EQ(w->edStatus->text(), "[所有]");
    EXPECT_EQ(groupTotals(*w, 1, {"年月", "FCSName"}).last(), "2024年03月 乙百货 250.00");
    // Level 0 totals each month; March with every status is 1,050 + 250 = 1,300.
    EXPECT_EQ(groupTotals(*w, 0, {"年月"}), (QStringList{"2024年02月 200.00", "2024年03月 1,300.00"}));
    // By product, at the next search.
    w->rbsp->setChecked(true);
    w->sbsearchClick();
    // Model texts are empty, so each label is the name and a blank. 白茶's zero-price lines still
    // form a 0.00 group, and March 绿茶 is 950 plus the unaudited 100.
    EXPECT_EQ(groupTotals(*w, 1, {"年月", "FCPLABEL"}),
              (QStringList{"2024年02月 绿茶  200.00", "2024年03月 白茶  0.00", "2024年03月 红茶  250.00",
                           "2024年03月 绿茶  1,050.00"}));
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

TEST_F(MonthlyListTest, PurchaseRowsHaveNoMonthColumnsAndTheTemplateGroupsByMonthItself)
{
    auto w = open(4204);
    EXPECT_EQ(w->rbcs->text(), "按供方统计");
    w->sbsearchClick();
    // Purchase rows have no 年月 or 月份 fields, yet FMONTH still groups by month: 30×20 + 2×0 = 600.
    EXPECT_EQ(w->GR(0)->FieldIndex("年月"), -1);
    EXPECT_EQ(w->GR(0)->FieldIndex("月份"), -1);
    EXPECT_EQ(groupTotals(*w, 1, {"FMONTH", "FCSName"}), QStringList{"2024年03月 丙供应 600.00"});
    // Lines in document and line order.
    EXPECT_EQ(w->ShownTexts("FEntryID", 0), (QStringList{"1", "2"}));
}

TEST_F(MonthlyListTest, SalesSummaryHasOneViewByCustomerAndMonth)
{
    auto w = open(4405);
    EXPECT_EQ(w->rbcs, nullptr);
    EXPECT_EQ(w->viewCount(), 1);
    EXPECT_EQ(w->TemplateId(0), 341);
    w->edStatus->setItemChecked(1, true);
    w->sbsearchClick();
    // 甲商行's 1,250 is 200 + 1,050 across both months, with only audited notes counted.
    EXPECT_EQ(groupTotals(*w, 0, {"FCSName"}), (QStringList{"甲商行 1,250.00", "乙百货 150.00"}));
    EXPECT_EQ(groupTotals(*w, 1, {"FCSName", "年月"}),
              (QStringList{"甲商行 2024年02月 200.00", "甲商行 2024年03月 1,050.00", "乙百货 2024年03月 150.00"}));
    EXPECT_EQ(w->GR(0)->Title(), "ZELMOR - 销售综合分析表");
}

// The order progress report: its statements as a table, and the window over a few March orders
// on a fresh data set (delivered quantities written as the audit of the delivery notes leaves them).
#include "ReportData.h"
#include "support/DocumentFixture.h"
#include "support/ScriptedUi.h"

#include "common/Messages.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "reports/OrderProgressSql.h"
#include "reports/uniRPT_4404.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSplitter>

using namespace tavrin;
using tavrin::test::exec;
using tavrin::test::value;

// A search with a date range, two words ("绿'" and "甲") and an own-rows user. The quotes in both
// should come out doubled in the SQL.
TEST(OrderProgressSql, ConditionsOrderAndIdsAreBuiltSafely)
{
    SearchInput in;
    in.dateRange = true;
    in.from = test::marchFirst();
    in.to = test::marchLast();
    in.searchText = QStringLiteral("绿' 甲");
    in.columns = orderprogresssql::OrderProgressSearchColumns();
    in.ownRowsUser = QStringLiteral("小'王");
    const SearchParts parts = BuildSearchParts(in);

    struct Case {
        orderprogresssql::OrderCompletion completion;
        bool newestFirst;
        QString condition, order;
    };
    // Each completion choice adds its own condition. Completed means closed, or nothing left to
    // deliver. Open means not closed and something left. newestFirst turns the date and order id
    // to Desc, while line ids stay ascending.
    const Case cases[] = {
        {orderprogresssql::OrderCompletion::All, false, " and  1=1  and (fbillno like", " order by FDate asc,FInterID asc,FEntryID asc "},
        {orderprogresssql::OrderCompletion::Completed, true, " and  ((IfNull(FCLOSED,0)=1)or((FQty-IfNull(FOutQty,0)<=0)))  and (",
         " order by FDate Desc,FInterID Desc,FEntryID asc "},
        {orderprogresssql::OrderCompletion::Open, false, " and  (IfNull(FCLOSED,0)=0) and (FQty-IfNull(FOutQty,0)>0)  and (",
         " order by FDate asc,FInterID asc,FEntryID asc "},
    };
    for (const Case &c : cases) {
        const QString sql = orderprogresssql::OrderProgressQuery(parts, c.completion, c.newestFirst);
        EXPECT_TRUE(sql.startsWith(" select * from V_ORDERBILL where 1=1  and fdate between '2024-03-01' and '2024-03-31'"))
            << sql.toStdString();
        EXPECT_TRUE(sql.contains(c.condition)) << sql.toStdString();
        EXPECT_TRUE(sql.endsWith(" and FBillStatus='已审核'" + c.order)) << sql.toStdString();
        EXPECT_TRUE(sql.contains("FCPXHGG like '%绿''%'")) << sql.toStdString();
        EXPECT_TRUE(sql.contains(" and FZHIDAN='小''王'")) << sql.toStdString();
    }
    // Empty search parts give no query at all, rather than one without conditions.
    EXPECT_TRUE(orderprogresssql::OrderProgressQuery(SearchParts(), orderprogresssql::OrderCompletion::All, false).isEmpty());

    // The deliveries of an order or of one line; both ids must be whole numbers.
    EXPECT_EQ(orderprogresssql::OrderDeliveryQuery(" 7 ", "2", false),
              " select * from V_STOCKBILL  where FTYPE=103  and FBillStatus='已审核' and IfNull(FSaleOrderInterID,0)=7"
              " order by FDate,FInterID,FEntryID ");
    // Per-line mode adds the entry id. In per-order mode the entry "2" above is ignored.
    EXPECT_TRUE(orderprogresssql::OrderDeliveryQuery("7", "2", true).contains("IfNull(FSaleOrderInterID,0)=7 and IfNull(FSaleOrderEntryID,0)=2"));
    // Any id that is not a whole number gives an empty query. This includes an empty string and
    // "1.5".
    for (const auto &[order, entry] : {std::pair{"7 or 1=1", "2"}, {"7", "2;delete"}, {"", "2"}, {"7", ""}, {"1.5", "1"}})
        EXPECT_TRUE(orderprogresssql::OrderDeliveryQuery(order, entry, true).isEmpty()) << order << " / " << entry;
    EXPECT_EQ(orderprogresssql::OrderDeliveryHeading(true, "O-1", "红茶", "250g"), "发货明细表  →【单品明细】订货单：O-1；商品：红茶 250g");
}

namespace {

class OrderProgressTest : public test::DocumentTest {
protected:
    void SetUp() override
    {
        // O1 leaves 0 and 6 to deliver. O2 is over-delivered by 2. O3 has 10 left but is closed,
        // and O4 is unaudited, so it never lists.
        DocumentTest::SetUp();
        if (HasFatalFailure())
            return;
        using test::OrderDeliveryLine;
        using test::ReportLine;
        // O1 (甲商行): 绿茶 10, 红茶 10; an audited delivery carries 10 and 4, an unaudited one 红茶 6.
        // O2 (乙百货, made by 小王): 绿茶 10, 12 delivered. O3: 红茶 10, none delivered, marked
        // complete. O4: not audited. O2 and O3 share a date.
        exec(test::merchant(1, "甲商行") + test::merchant(2, "乙百货") + test::product(1, "绿茶", "") + test::product(2, "红茶", "250g")
             + test::orderNote(1, "2024-03-02", 1, "已审核", {{1, "10", "20"}, {2, "10", "50"}})
             + test::orderNote(2, "2024-03-04", 2, "已审核", {{1, "10", "20"}}, "小王")
             + test::orderNote(3, "2024-03-04", 1, "已审核", {{2, "10", "50"}})
             + test::orderNote(4, "2024-03-05", 1, "未审核", {{1, "5", "20"}})
             + test::orderDelivery(11, "2024-03-06", 1, "已审核", 1, {{1, {1, "10", "20"}}, {2, {2, "4", "50"}}})
             + test::orderDelivery(12, "2024-03-07", 1, "未审核", 1, {{2, {2, "6", "50"}}})
             + test::orderDelivery(13, "2024-03-08", 2, "已审核", 2, {{1, {1, "12", "20"}}})
             + "update cqOrderBillEntry set FOutQty=10 where FInterID=1 and FEntryID=1\r\n"
               "update cqOrderBillEntry set FOutQty=4 where FInterID=1 and FEntryID=2\r\n"
               "update cqOrderBillEntry set FOutQty=12 where FInterID=2\r\n"
               "update cqOrderBill set FCLOSED=1 where FInterID=3");
        // The window is built after the data is in place. A width of 1000 makes the detail panel's
        // 0.4 share about 400.
        w = std::make_unique<TfrmRPT_4404>();
        w->resize(1000, 600);
        w->show();
        w->dtpfrom->setDate(test::marchFirst());
        w->dtpto->setDate(test::marchLast());
    }
    void TearDown() override
    {
        // The window goes first, then the user name and admin flag that the ownership test changes
        // are restored before the base teardown.
        w.reset();
        gUserName = superUser();
        gIfAdmin = QStringLiteral("1");
        DocumentTest::TearDown();
    }
    // "order number/line" of every order line on show.
    QStringList lines()
    {
        QStringList out;
        // Pairs bill number and line id row by row, such as "O-1/2".
        const QStringList no = w->ShownTexts("FBillNo", 0), entry = w->ShownTexts("FEntryID", 0);
        for (int i = 0; i < no.size(); ++i)
            out << no[i] + "/" + entry[i];
        return out;
    }
    QStringList search(QRadioButton *completion)
    {
        completion->setChecked(true);
        w->sbsearchClick();
        return lines();
    }
    void drill(const QString &line)
    {
        const int rec = int(lines().indexOf(line));
        ASSERT_GE(rec, 0) << line.toStdString();
        // Selects the found row in grid 0, because the double-click works on the current record.
        ASSERT_TRUE(w->GR(0)->SetRecNo(rec));
        w->TotalDblClick();
    }

    test::ScriptedUi ui;
    std::unique_ptr<TfrmRPT_4404> w;
};

} // namespace

TEST_F(OrderProgressTest, CompletionChoiceListsTheAuditedOrderLines)
{
    EXPECT_EQ(w->GRDV(0)->objectName(), "GRDV_ORDER");
    // O4 is unaudited, so it never lists.
    EXPECT_EQ(search(w->rball), (QStringList{"O-1/1", "O-1/2", "O-2/1", "O-3/1"}));
    // O-2/1 counts as complete because 12 delivered exceeds 10. O-3/1 counts as complete only
    // because it is closed.
    EXPECT_EQ(search(w->rbywg), (QStringList{"O-1/1", "O-2/1", "O-3/1"}));
    EXPECT_EQ(search(w->rbwwg), QStringList{"O-1/2"});
    // The template shows what is left to deliver and the completion of each line.
    search(w->rball);
    // What is left is quantity minus delivered: 0, 6, −2 and 10. O-3 shows 10 left yet counts as
    // complete.
    EXPECT_EQ(w->ShownTexts("FWEIFAQTY", 0), (QStringList{"0", "6", "-2", "10"}));
    EXPECT_EQ(w->ShownTexts("FWANGONG", 0), (QStringList{"已完工", "未完工", "已完工", "已完工"}));
    EXPECT_EQ(w->GR(0)->Title(), "ZELMOR - 订单发货进度（订单列表）");
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

TEST_F(OrderProgressTest, DoubleClickShowsTheAuditedDeliveriesOfTheOrderOrOfTheLine)
{
    search(w->rball);
    EXPECT_FALSE(w->PDETAIL->isVisible());
    drill("O-1/2");
    EXPECT_TRUE(w->PDETAIL->isVisible());
    // Whole-order mode lists both lines of the audited D-11. The unaudited D-12 is left out.
    EXPECT_EQ(w->ShownTexts("FBillNo", 1), (QStringList{"D-11", "D-11"}));
    EXPECT_EQ(w->ShownTexts("fqty", 1), (QStringList{"10", "4"}));
    EXPECT_EQ(w->PDETAIL_TITLE->text(), "发货明细表  →【整单明细】订货单：O-1");
    // The panel takes 0.4 of the window's width.
    EXPECT_NEAR(w->Splitter1->sizes().value(1), 400, 2);

    // Per-line mode keeps only the delivery of the drilled line, 红茶 4, and adds the product to the
    // heading.
    w->rbonesp->setChecked(true);
    drill("O-1/2");
    EXPECT_EQ(w->ShownTexts("fcpname", 1), QStringList{"红茶"});
    EXPECT_EQ(w->ShownTexts("fqty", 1), QStringList{"4"});
    EXPECT_EQ(w->PDETAIL_TITLE->text(), "发货明细表  →【单品明细】订货单：O-1；商品：红茶 250g");

    // An order without audited deliveries: the panel empties, the heading names it.
    drill("O-3/1");
    // O-3 has no deliveries, so the detail grid stops, and the heading still names the order and
    // product.
    EXPECT_FALSE(w->GRDV(1)->Running());
    EXPECT_EQ(w->PDETAIL_TITLE->text(), "发货明细表  →【单品明细】订货单：O-3；商品：红茶 250g");

    // A new search hides the panel again.
    w->sbsearchClick();
    EXPECT_FALSE(w->PDETAIL->isVisible());
    EXPECT_FALSE(w->GRDV(1)->Running());
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

TEST_F(OrderProgressTest, UserWithoutAllOrdersRightSeesOnlyHisOwn)
{
    // A user without the admin flag sees only the orders he made, here O-2.
    gUserName = QStringLiteral("小王");
    gIfAdmin = QStringLiteral("0");
    EXPECT_EQ(search(w->rball), QStringList{"O-2/1"});
    exec("insert into cq_UserPermission(FUserID,FPermissionID) values(" + gUserID + ",110118)");
    // Once the right is granted, the same user sees all four lines.
    EXPECT_EQ(search(w->rball).size(), 4);
}

TEST_F(OrderProgressTest, TitleDoubleClickListsNewestOrdersFirstWithLinesInOrder)
{
    // A double-click on the title switches the list to newest first.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->ltitle, &dbl);
    EXPECT_TRUE(w->f_PAIXU);
    // O-2 and O-3 share 03-04, so the descending order id puts O-3 first. The lines of O-1 stay
    // ascending.
    EXPECT_EQ(search(w->rball), (QStringList{"O-3/1", "O-2/1", "O-1/1", "O-1/2"}));
    // Search words and the exact merchant name.
    w->edcs->setEditText("甲商行 红茶");
    // Both words must match: 甲商行's audited orders with 红茶 are O-3/1 and O-1/2.
    EXPECT_EQ(search(w->rball), (QStringList{"O-3/1", "O-1/2"}));
    w->cbmohu->setChecked(false);
    w->edcs->setEditText("乙百货");
    EXPECT_EQ(search(w->rball), QStringList{"O-2/1"});
    // With fuzzy matching off, the quote is taken literally and nothing matches.
    w->edcs->setEditText("乙'百货");
    EXPECT_EQ(search(w->rball), QStringList{});
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

TEST_F(OrderProgressTest, CutOrMissingTemplatesStopBeforeAnyRead)
{
    {
        // Cuts the list template to 100 bytes. The block closes the file before the search reads
        // it.
        QFile f(w->TemplatePath(0));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(100));
    }
    w->sbsearchClick();
    EXPECT_EQ(ui.lastText(), msg::kNoTemplate);
    EXPECT_FALSE(w->GRDV(0)->Running());

    // The refresh brings the template back, but reports success only when both came.
    exec("delete from cq_show_template where FItemID=332");
    w->N2Click();
    EXPECT_EQ(ui.lastText(), msg::kTemplateRefreshFailed);
    // The refresh reported failure, yet it rewrote the cut list template, so the next search lists
    // all four lines again.
    EXPECT_TRUE(TfrmListBase::TemplatePresent(w->TemplatePath(0)));
    w->sbsearchClick();
    EXPECT_EQ(lines().size(), 4);
}

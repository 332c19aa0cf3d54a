// The list rules without a window (search pieces, merchant names), and a list window that is only a
// ListSpec row.
#include "ListsFixture.h"
#include "support/FixtureCalls.h"
#include "common/ListQuery.h"
#include "common/ui/ListSpec.h"
#include "common/ui/uniListBase.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/uniType.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

using namespace tavrin;
using namespace tavrin::test;

// Checks that BuildSearchParts turns the control settings in a SearchInput into SQL pieces; each
// case starts from a copy of the shared input, changes a few settings, and compares every piece
// with the expected ones.
TEST(ListQuery, SearchPartsFromTheControls)
{
    SearchInput in;
    in.columns = {"FBillNo", "FMemo"};
    // The exact field is used only when fuzzy is off; the fuzzy word conditions search the two
    // columns instead.
    in.exactField = "FCSName";

    struct Case {
        const char *what;
        std::function<void(SearchInput &)> set;
        std::function<void(SearchParts &)> expect;   // the pieces that are not empty
    };
    const QDate from(2026, 3, 1), to(2026, 3, 31);
    const QList<Case> cases = {
        {"empty box, nothing else", [](SearchInput &) {}, [](SearchParts &) {}},
        {"two words, fuzzy", [](SearchInput &i) { i.searchText = " 张  北京 "; },
         [](SearchParts &e) {
             // " 张  北京 " splits on blanks into two words; each word is ORed over both columns and
             // the groups are ANDed. The search text is trimmed but keeps its inner blanks.
             e.text = " and (FBillNo like '%张%' or FMemo like '%张%') and (FBillNo like '%北京%' or FMemo like '%北京%')";
             e.searchText = "张  北京";
         }},
        {"exact match keeps the whole text", [](SearchInput &i) { i.searchText = "O'Neil 五金"; i.fuzzy = false; },
         [](SearchParts &e) {
             // Exact match does not split the text, and the single quote is doubled, so the whole
             // name becomes one quoted literal.
             e.text = " and FCSName='O''Neil 五金'";
             e.searchText = "O'Neil 五金";
         }},
        {"first group without and", [](SearchInput &i) { i.searchText = "a"; i.leadingAnd = false; },
         [](SearchParts &e) {
             e.text = " (FBillNo like '%a%' or FMemo like '%a%')";
             e.searchText = "a";
         }},
        {"status, nothing ticked", [](SearchInput &i) { i.statusFilter = true; },
         [](SearchParts &e) { e.status = " 1=1 "; }},
        {"status, both ticked", [](SearchInput &i) { i.statusFilter = true; i.tickedStatus = {"未审核", "已审核"}; },
         [](SearchParts &e) { e.status = " IfNull(FBILLSTATUS,'INCLUDE') in('未审核','已审核','INCLUDE')"; }},
        {"dates on another field",
         [&](SearchInput &i) { i.dateRange = true; i.from = from; i.to = to; i.dateField = "FDate"; },
         [&](SearchParts &e) {
             // Both the condition and the from/to strings use yyyy-MM-dd dates; the QDate fields
             // carry the pickers' values unchanged.
             e.dates = " and FDate between '2026-03-01' and '2026-03-31'";
             e.from = "2026-03-01";
             e.to = "2026-03-31";
             e.fromDate = from;
             e.toDate = to;
         }},
        {"row limit", [](SearchInput &i) { i.rowLimit = true; i.rowLimitText = "500"; },
         [](SearchParts &e) { e.limit = " limit 0,500"; }},
        {"row limit of all rows", [](SearchInput &i) { i.rowLimit = true; i.rowLimitText = "全部"; }, [](SearchParts &) {}},
        {"own rows only", [](SearchInput &i) { i.ownRowsUser = "O'Brien"; },
         [](SearchParts &e) { e.user = " and FZHIDAN='O''Brien'"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a copy, so settings from one case never leak into the next.
        SearchInput i = in;
        c.set(i);
        const SearchParts p = BuildSearchParts(i);
        // A default SearchParts leaves every piece a case does not set empty. Comparing the pieces
        // one by one makes a failure name the piece that differs.
        SearchParts expected;
        c.expect(expected);
        EXPECT_EQ(p.text, expected.text);
        EXPECT_EQ(p.status, expected.status);
        EXPECT_EQ(p.dates, expected.dates);
        EXPECT_EQ(p.from, expected.from);
        EXPECT_EQ(p.to, expected.to);
        EXPECT_EQ(p.fromDate, expected.fromDate);
        EXPECT_EQ(p.toDate, expected.toDate);
        EXPECT_EQ(p.limit, expected.limit);
        EXPECT_EQ(p.searchText, expected.searchText);
        EXPECT_EQ(p.user, expected.user);
    }
    // Row limit texts that are not plain digits, such as "1,000" with a comma or "abc", give no
    // limit, just as "全部" does.
    EXPECT_EQ(RowLimitText("1,000"), "");
    EXPECT_EQ(RowLimitText("abc"), "");
}


namespace {

// A merchant list that is nothing but its row.
ListSpec merchantRow(QStringList *queries)
{
    // Builds a whole list window from data alone. The query lambda appends each SQL it returns to
    // the caller's list, so that list must outlive the window.
    ListSpec s;
    s.objectName = "frmMerchantRow";
    s.caption = "商户资料";
    s.title = "   商户资料列表";
    s.views = {{3, "ZELMOR - 商户管理"}};
    s.features = ListSpec::SearchBox | ListSpec::FuzzyBox | ListSpec::TickColumn;
    s.searchColumns = {"fCSname", "fCSphone"};
    // Chooses which merchant names the search box offers; the window test checks it against the
    // customer side.
    s.merchants = MerchantList::Customers;
    s.query = [queries](const SearchParts &p) {
        const QString sql = " select NULL as FCHECK,* from picuslink where IfNull(FHide,0)=0 " + p.text + " order by FCSName";
        *queries << sql;
        return sql;
    };
    return s;
}

class ListSpecTest : public ListsTest {
protected:
    void SetUp() override
    {
        ListsTest::SetUp();
        seedMasterData();
        // Turns the customer types on, so each side lists only its own merchants plus those
        // without a type.
        gSysParas.set(SysPara::CON_CUSTOMER_TYPE, "1");
    }
};

} // namespace

// The merchant names of each side on the data set: visible merchants only, by name; with the
// customer types on, a side lists its own and those without a type.
TEST_F(ListSpecTest, MerchantNamesOfEachSide)
{
    // Removes rows beyond the seed and adds a visible merchant with a null type, so the rule for
    // untyped rows can be seen on both sides.
    exec("delete from picuslink where FItemID>5\r\n"
         "insert into picuslink(FItemID,FCSName,FCSType,FHide) values(6,'无类型',null,0)");
    const auto names = [](const QString &sql) {
        const ::tavrin::test::FixtureCalls own;
        DataSet ds;
        EXPECT_TRUE(DATASRV_OpenDataSet(sql, ds)) << sql.toStdString();
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.textAt(r, "FCSName");
        return out;
    };
    const QStringList all{"O'Neil 五金", "东方供应", "华东贸易", "华南五金", "无类型"};
    // No merchant side gives no SQL at all, so no names are loaded.
    EXPECT_EQ(MerchantNamesSQL(MerchantList::None, "1"), "");
    EXPECT_EQ(names(MerchantNamesSQL(MerchantList::Both, "1")), all);
    // With the type parameter "0", either side lists every visible merchant. The hidden customer 4
    // never appears.
    EXPECT_EQ(names(MerchantNamesSQL(MerchantList::Customers, "0")), all);
    EXPECT_EQ(names(MerchantNamesSQL(MerchantList::Suppliers, "0")), all);
    EXPECT_EQ(names(MerchantNamesSQL(MerchantList::Customers, "1")),
              (QStringList{"O'Neil 五金", "华东贸易", "华南五金", "无类型"}));
    // An empty parameter does not switch the types off here: the supplier side still leaves the
    // customers out.
    EXPECT_EQ(names(MerchantNamesSQL(MerchantList::Suppliers, "")), (QStringList{"东方供应", "无类型"}));
}

TEST_F(ListSpecTest, AWindowBuiltFromItsRowSearchesWithTheRowsQuery)
{
    QStringList queries;
    // A plain TfrmListBase, with no subclass, builds its title, views, features and query from the
    // row.
    TfrmListBase w(merchantRow(&queries));
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.objectName(), "frmMerchantRow");
    EXPECT_EQ(w.windowTitle(), "商户资料");
    EXPECT_EQ(w.ltitle->text(), "   商户资料列表");
    EXPECT_EQ(w.TemplateId(0), 3);
    EXPECT_TRUE(w.cbmohu->isVisible());
    EXPECT_FALSE(w.edfanhuirow->isVisible());
    // The box offers the customers only (the supplier and the hidden one are left out).
    QStringList offered;
    for (int i = 0; i < w.edcs->count(); ++i)
        offered << w.edcs->itemText(i);
    EXPECT_EQ(offered, (QStringList{"O'Neil 五金", "华东贸易", "华南五金"}));

    w.edcs->setEditText("五金");
    w.sbsearchClick();
    // One recorded query shows the search ran exactly once, through the row's lambda.
    ASSERT_EQ(queries.size(), 1);
    EXPECT_TRUE(queries.last().contains("(fCSname like '%五金%' or fCSphone like '%五金%')"));
    EXPECT_EQ(w.GR()->RecordCount(), 2);

    w.cbmohu->setChecked(false);
    w.edcs->setEditText("华南五金");
    w.sbsearchClick();
    // With fuzzy off, the whole text is matched against FCSName, the exact field, and not against
    // the row's search columns.
    EXPECT_TRUE(queries.last().contains(" and FCSName='华南五金'"));
    EXPECT_EQ(w.GR()->RecordCount(), 1);

    // An empty box does nothing in this row.
    w.edcs->setEditText(" ");
    // With the default empty-search mode, a blank box runs no query, so the count stays at two.
    w.sbsearchClick();
    EXPECT_EQ(queries.size(), 2);
}

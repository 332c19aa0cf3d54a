// Master-data look-ups answer the same from the caches and from the data server; the cache
// filters; the combo fillers; the quick adds.
#include "ListsFixture.h"
#include "common/SqlText.h"
#include "common/ui/uniCombos.h"
#include "common/uniLookup.h"
#include "server/uniType.h"

#include <QComboBox>
#include <QThread>
#include <atomic>
#include "support/FixtureCalls.h"

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;
using namespace tavrin::test;

namespace {

// Each test starts from freshly seeded master rows, so quick adds and inserts in one test never
// reach another. The base setup runs first.
class LookupTest : public ListsTest {
protected:
    void SetUp() override
    {
        ListsTest::SetUp();
        seedMasterData();
    }
    // Loads all four caches with the pre-read parameter on and checks that the product and
    // customer caches are in use. It then sets the parameter to the requested state. With on false
    // the caches stay loaded but unused, so one loaded state serves both the cache path and the
    // server path.
    void useCaches(bool on)
    {
        gSysParas.set(SysPara::DOWNLOADZILIAO, QStringLiteral("1"));
        DATASRV_LoadProductCache();
        DATASRV_LoadProductClassCache();
        DATASRV_LoadCSCache();
        DATASRV_LoadCSClassCache();
        // Inside this void helper, a failed ASSERT returns only from useCaches and not from the
        // calling test, which goes on.
        ASSERT_TRUE(UseCache(gProductCache));
        ASSERT_TRUE(UseCache(gCSCache));
        // Loaded but switched off: every look-up goes to the server.
        gSysParas.set(SysPara::DOWNLOADZILIAO, on ? QStringLiteral("1") : QStringLiteral("0"));
    }
};

// One look-up to run in both modes: a label for the failure message, a closure that performs the
// look-up, and the text both paths must return.
struct ValueCase {
    const char *what;
    std::function<QString()> ask;
    QString expected;
};

// Each look-up takes both the full server SQL and the matching cache filter; the two forms must
// name the same rows for the answers to agree.
TEST_F(LookupTest, SameAnswersWithCachesOnAndOff)
{
    // The apostrophe makes SqlQuote's quoting matter twice: once in the SQL text and once in the
    // cache filter parser.
    const QString quoted = QStringLiteral("O'Neil 五金");
    const QList<ValueCase> cases = {
        {"code of a customer by id",
         [] {
             return GetCSValue("select FCSBianma from picuslink where FItemID=3", "FItemID=3", "FCSBianma");
         },
         "C003"},
        {"name holding a quote",
         [&] {
             return GetCSValue("select FCSBianma from picuslink where FCSName=" + SqlQuote(quoted),
                               "FCSName=" + SqlQuote(quoted), "FCSBianma");
         },
         "C002"},
        {"unknown customer",
         [] {
             // A name that matches no row must give an empty string on both paths, not an error.
             return GetCSValue("select FCSBianma from picuslink where FCSName='无此人'", "FCSName='无此人'",
                               "FCSBianma");
         },
         ""},
        {"product by name and spec",
         [] {
             return GetProductValue("select FModelID from cqproduct where FCPName='螺丝' and FCPXHGG='M4'",
                                    "FCPName='螺丝' and FCPXHGG='M4'", "FModelID");
         },
         "2"},
        {"lowest price by id",
         [] {
             // The price is compared as text, so both paths must format the stored value as "0.6".
             return GetProductValue("select FLOWESTPRICE from cqproduct where FModelID=1", "FModelID=1",
                                    "FLOWESTPRICE");
         },
         "0.6"},
        {"product whose name holds a quote",
         [] {
             return GetProductValue("select FCPBianma from cqproduct where FCPName=" + SqlQuote("O'Ring 垫圈"),
                                    "FCPName=" + SqlQuote("O'Ring 垫圈"), "FCPBianma");
         },
         "P003"},
    };
    // Each pass calls useCaches again, so the cache is reloaded before every pass: server answers
    // first, then cache answers against the same expectations.
    for (bool cacheOn : {false, true}) {
        useCaches(cacheOn);
        for (const ValueCase &c : cases)
            EXPECT_EQ(c.ask(), c.expected) << c.what << (cacheOn ? " (cache)" : " (server)");
        // Two products share the name 螺丝, so counting must not use the exactly-one-row rule that
        // single-value look-ups follow.
        EXPECT_EQ(CountProducts("select FModelID from cqproduct where FCPName='螺丝'", "FCPName='螺丝'"), 2);
        EXPECT_EQ(CountProducts("select FModelID from cqproduct where FCPName=" + SqlQuote("O'Ring 垫圈"),
                                "FCPName=" + SqlQuote("O'Ring 垫圈")),
                  1);
        EXPECT_EQ(CountCS("select FItemID from picuslink where FCSName=" + SqlQuote(quoted),
                          "FCSName=" + SqlQuote(quoted)),
                  1);
        EXPECT_EQ(CountCSClasses("select FClassID from picuslinkclass where FClassID=1", "FClassID=1"), 1);

        // Arrears is preset to a marker so the check below proves GetCSInfo overwrote it rather
        // than leaving a stale value.
        TCSInfo cs;
        cs.Arrears = QStringLiteral("keep");
        ASSERT_TRUE(GetCSInfo("1", cs));
        EXPECT_EQ(cs.Arrears, "120.5");
        EXPECT_EQ(cs.Address, "上海 浦东");
        // The same struct is reused for customer 5; every checked field must come from the second
        // read.
        ASSERT_TRUE(GetCSInfo("5", cs));
        EXPECT_EQ(cs.Arrears, "88");
        EXPECT_EQ(cs.CSType, "供应商");
        TProductInfo p;
        ASSERT_TRUE(GetProductInfo("3", p));
        EXPECT_EQ(p.Name, "O'Ring 垫圈");
        EXPECT_EQ(p.StockQty, "8");
        EXPECT_EQ(p.InPrice, "1.5");
        // An id that is not a whole number is refused with false on both paths before any look-up
        // runs.
        EXPECT_FALSE(GetProductInfo("1 or 1=1", p)) << "an id goes in only as a whole number";
    }
}

// Customer 4 is the seeded hidden row.
TEST_F(LookupTest, HiddenRowsDifferOnlyWhereTheCacheLacksThem)
{
    // The caches hold visible rows only: a hidden customer is found on the server, not in the cache.
    useCaches(false);
    TCSInfo cs;
    EXPECT_TRUE(GetCSInfo("4", cs));
    useCaches(true);
    EXPECT_FALSE(GetCSInfo("4", cs));
}

// A single-value look-up from the cache needs exactly one matching row and gives "" for two. The
// server instead returns the first row of the ordered result, id 1.
TEST_F(LookupTest, ExactlyOneRowRuleOfTheCache)
{
    // Two products named 螺丝: the cache gives nothing, the server its first value.
    useCaches(true);
    EXPECT_EQ(GetProductValue("select FModelID from cqproduct where FCPName='螺丝' order by FModelID",
                              "FCPName='螺丝'", "FModelID"),
              "");
    useCaches(false);
    EXPECT_EQ(GetProductValue("select FModelID from cqproduct where FCPName='螺丝' order by FModelID",
                              "FCPName='螺丝'", "FModelID"),
              "1");
}

TEST_F(LookupTest, CacheIsNeverLeftFilteredAndThreadsFilterTheirOwnCopies)
{
    useCaches(true);
    // The record count is taken before filtering, so a filter left on the shared cache would show
    // up as a smaller count afterwards.
    const int all = gProductCache->recordCount();
    EXPECT_EQ(CountProducts("", "FCPName='螺丝'"), 2);
    EXPECT_FALSE(gProductCache->isFiltered());
    EXPECT_EQ(gProductCache->recordCount(), all);

    // A background thread asking other questions at the same time never sees the main thread's filter.
    std::atomic<bool> wrong{false};
    // The worker repeatedly asks for product 3 while the main thread filters on 螺丝. If both
    // threads filtered the shared cache itself, one would see the other's rows. The flag is atomic
    // because the worker writes it and the main thread reads it after the join.
    QThread *t = QThread::create([&] {
        for (int i = 0; i < 200; ++i)
            if (CountProducts("", "FModelID=3") != 1)
                wrong = true;
    });
    t->start();
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(CountProducts("", "FCPName='螺丝'"), 2);
    // The join must come before deleting the thread object and before reading the flag.
    t->wait();
    delete t;
    EXPECT_FALSE(wrong);
}

TEST_F(LookupTest, CacheFilterReading)
{
    struct Case {
        QString filter;
        int count;   // -1: does not read as a filter
    };
    useCaches(true);
    const QList<Case> cases = {
        {"FModelID=2", 1},
        {"FMODELID = 2", 1},                        // field names ignore case
        {"FCPName='螺丝' and FCPXHGG='M3'", 1},
        {"FCPName='螺丝' AND FCPXHGG<>'M3'", 1},
        {"FCPName='luosi'", 0},                     // texts compare exactly
        {"FCPBianma='p001'", 0},
        {"FStockQty=100.0", 1},                     // numbers by value
        {"FCPName='螺丝", -1},                       // open literal
        {"FCPName=螺丝", -1},                         // a bare value must be a number
        {"FCPName='x' or 1=1", -1},
        {"NoSuchField=1", -1},
        {"", 3},                                   // an empty filter keeps every visible row
    };
    for (const Case &c : cases) {
        // A filter that does not parse counts zero rows instead of failing, and FilteredCopy gives
        // an empty optional for it. The two checks together separate "no match" from "not a
        // filter".
        EXPECT_EQ(CountProducts("", c.filter), c.count < 0 ? 0 : c.count) << c.filter.toStdString();
        EXPECT_EQ(FilteredCopy(*gProductCache, c.filter).has_value(), c.count >= 0) << c.filter.toStdString();
    }
}

TEST_F(LookupTest, CustomerGradeDefaultsAndLevel)
{
    // The outputs start as non-default values, so the checks below prove a failed look-up resets
    // them to 0, "" and "100".
    int id = 7;
    QString name = "x", discount = "x";
    EXPECT_FALSE(GetCustomerGrade("5", id, name, discount)) << "a supplier has no member level";
    EXPECT_EQ(id, 0);
    EXPECT_EQ(name, "");
    EXPECT_EQ(discount, "100");
    // Two statements in one exec call, split by CRLF: they add grade 3 and link customer 1 to it.
    exec("insert into piCSDENGJI(FItemID,FDJNAME,FDJZHEKOULV) values(3,'金卡','95')\r\n"
         "update picuslink set FCSDENGJIID=3 where FItemID=1");
    EXPECT_TRUE(GetCustomerGrade("1", id, name, discount));
    EXPECT_EQ(id, 3);
    EXPECT_EQ(name, "金卡");
    EXPECT_EQ(discount, "95");
}

TEST_F(LookupTest, ComboFillers)
{
    QComboBox box;
    // The last argument is the first-row text; with "-" that row is blank and has id 0. The four
    // customers that are not hidden plus this first row give 5 items, and index 2 holds customer
    // 2.
    ASSERT_TRUE(FillComboFromSQL("select FItemID,FCSName from picuslink where FHide=0 order by FItemID", &box, "-"));
    ASSERT_EQ(box.count(), 5);
    EXPECT_EQ(box.itemText(0), "");
    EXPECT_EQ(box.itemData(0).value<TCombos>().INT1, 0);
    EXPECT_EQ(box.itemText(2), "O'Neil 五金");
    EXPECT_EQ(box.itemData(2).value<TCombos>().INT1, 2);
    EXPECT_EQ(box.currentIndex(), 0);

    // Any other first-row text is shown as given.
    ASSERT_TRUE(FillComboFromSQL("select FItemID,FCSName from picuslink where FItemID=5", &box, "选择单据类型"));
    EXPECT_EQ(box.itemText(0), "选择单据类型");
    EXPECT_EQ(box.itemText(1), "东方供应");

    // An empty result returns false and leaves the box with no items at all, not even the first
    // row.
    EXPECT_FALSE(FillComboFromSQL("select FItemID,FCSName from picuslink where 1=0", &box, "-"));
    EXPECT_EQ(box.count(), 0);
    EXPECT_FALSE(FillComboFromSQL("   ", &box, ""));
    ui.clear();
    // SQL that fails shows the user message and returns false.
    EXPECT_FALSE(FillComboFromSQL("select nothing from nowhere", &box, ""));
    EXPECT_EQ(ui.lastText(), QString::fromUtf8("小二开小差了！未能及时显示数据！\r\r提示：尝试重新打开本功能或刷新试试吧！"));

    // Two visible staff and one hidden, plus one payment bill that names a salesman and a handler.
    exec("insert into piperlink(FItemID,FEMName,FHide) values(1,'张三',0),(2,'李四',0),(3,'离职',1)\r\n"
         "insert into cqcgfukuan(FInterID,FBillNo,fyewuyuan,fjingshou) values(1,'FK1','王五','赵六')");
    // Gives two entries, matching the two staff who are not hidden.
    FillSalesmanCombo(&box, 103, 2);
    EXPECT_EQ(box.count(), 2);
    // The handler list for this bill type holds only the handler named on the bill.
    FillHandlerCombo(&box, 113, 1);
    ASSERT_EQ(box.count(), 1);
    EXPECT_EQ(box.itemText(0), "赵六");
    FillHandlerCombo(&box, 102, 2);
    EXPECT_EQ(box.count(), 0) << "the order has no handler query, so no staff list either";
}

TEST_F(LookupTest, QuickAddCustomer)
{
    useCaches(true);
    // A name that exists as a supplier, asked as a customer: nothing added.
    EXPECT_EQ(QuickAddCS("东方供应", "", "", "", "", "", "客户", "1"), "0");
    // The new row gets id 6 after the five seeded customers. Its number is expected as 1.6 and its
    // index as 6.
    const QString id = QuickAddCS("O'Brien 商行", "C9", "地址", "电话", "传真", "联系人", "客户", "1");
    EXPECT_EQ(id, "6");
    DataSet r = rows("select * from picuslink where FItemID=6");
    ASSERT_EQ(r.recordCount(), 1);
    EXPECT_EQ(r.text("FCSName"), "O'Brien 商行");
    EXPECT_EQ(r.text("FCSNumber"), "1.6");
    EXPECT_EQ(r.text("FIndex"), "6");
    EXPECT_EQ(r.text("FCSType"), "客户");
    // The cache was reloaded: the new customer is found there.
    EXPECT_EQ(CountCS("", "FCSName=" + SqlQuote("O'Brien 商行")), 1);
    EXPECT_EQ(QuickAddCS("O'Brien 商行", "", "", "", "", "", "客户", "1"), "0");
    // The last argument must be a whole number; any other text adds nothing.
    EXPECT_EQ(QuickAddCS("新客户", "", "", "", "", "", "客户", "1 or 1=1"), "0");
}

TEST_F(LookupTest, QuickAddProduct)
{
    useCaches(true);
    // Name and spec are trimmed before the duplicate check, so they match the existing 螺丝 M3.
    EXPECT_EQ(QuickAddProduct("", "", "  螺丝 ", " M3  ", "个", "1"), "0") << "name and spec exist, blanks around";
    EXPECT_EQ(QuickAddProduct("P001", "", "新品", "", "个", "1"), "0") << "code exists";
    EXPECT_EQ(QuickAddProduct("", "690003", "新品", "", "个", "1"), "0") << "barcode exists";
    const QString id = QuickAddProduct("P010", "", "螺丝", "M5", "个", "1");
    EXPECT_EQ(id, "5") << "same name with another spec is added";
    DataSet r = rows("select * from cqproduct where FModelID=5");
    ASSERT_EQ(r.recordCount(), 1);
    EXPECT_EQ(r.text("FCPNumber"), "1.5");
    // The full-pinyin field is filled in by the add itself.
    EXPECT_EQ(r.text("FCPNAME_QUANPIN").isEmpty(), false);
    EXPECT_EQ(CountProducts("", "FCPName='螺丝'"), 3) << "the product cache was reloaded";
}

} // namespace

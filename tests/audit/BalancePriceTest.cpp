// Balance queries and price statements built without a server, and the price statements run on a data set.
#include "common/Balance.h"
#include "common/PriceHistory.h"
#include "server/uniType.h"
#include "support/DocumentFixture.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Flattens a BalancePlan into one list, putting "+" or "-" for the term's sign before its query,
// so one comparison checks both the text and the direction of every term.
QStringList sqlOf(BalanceKind kind, const char *key, int mode, const char *date = "2017-01-09")
{
    BalancePlan plan;
    QString error;
    EXPECT_TRUE(BuildBalancePlan(kind, QString::fromUtf8(key), mode, QString::fromUtf8(date), plan, &error))
        << error.toStdString();
    QStringList out;
    for (const BalanceTerm &t : plan.terms)
        out << (t.sign > 0 ? QStringLiteral("+") : QStringLiteral("-")) + t.sql;
    return out;
}

// Uses the shared document fixture, whose data set tavrin::test::exec and value run against.
class PriceHistoryCloud : public tavrin::test::DocumentTest {};

} // namespace

// Mode 1 sums the current FCQIANKUAN. Mode 2 adds the opening amount and audited deliveries before
// the date, and subtracts audited receipts. Mode 6 does the same for one customer, trimming " 7 "
// to 7. Mode 11 works by bill number with the quote doubled and no date limit. Mode 12 gives the
// opening amount only.
TEST(Balance, CustomerQueries)
{
    EXPECT_EQ(sqlOf(BalanceKind::Customer, "", 1), QStringList({"+ select IfNull(sum(FCQIANKUAN),0.00) from picuslink "}));
    EXPECT_EQ(sqlOf(BalanceKind::Customer, "", 2),
              QStringList({"+ select IfNull(sum(FCINIQIANKUAN),0.00) from picuslink ",
                           "+ select IfNull(sum(FAMOUNT-FZHEKOUAMOUNT),0.00) from V_STOCKBILL  where FTYPE=103 and  "
                           "IfNull(FBillStatus,'未审核')='已审核' and  FDate<'2017-01-09'",
                           "- select IfNull(sum(FAMOUNT),0.00) from cqsaleshoukuan  where  "
                           "IfNull(FBillStatus,'未审核')='已审核' and  FDate<'2017-01-09'"}));
    EXPECT_EQ(sqlOf(BalanceKind::Customer, " 7 ", 6),
              QStringList({"+select IfNull(sum(FCINIQIANKUAN),0.00) from picuslink where FItemID=7",
                           "+select IfNull(sum(FAMOUNT-FZHEKOUAMOUNT),0.00) from V_STOCKBILL where FCSID=7 and "
                           "FTYPE=103 and  IfNull(FBillStatus,'未审核')='已审核' and  FDate<'2017-01-09'",
                           "-select IfNull(sum(FAMOUNT),0.00) from cqsaleshoukuan where FCSID=7 and  "
                           "IfNull(FBillStatus,'未审核')='已审核' and  FDate<'2017-01-09'"}));
    EXPECT_EQ(sqlOf(BalanceKind::Customer, "XS'01", 11),
              QStringList({"+select IfNull(sum(FAMOUNT-FZHEKOUAMOUNT),0.00) from V_STOCKBILL where "
                           "IfNull(FBillNo,\"\")='XS''01' and FTYPE=103 and  IfNull(FBillStatus,'未审核')='已审核'",
                           "-select IfNull(sum(FAMOUNT),0.00) from cqsaleshoukuan where IfNull(FOutStockNo,\"\")='XS''01'"
                           " and  IfNull(FBillStatus,'未审核')='已审核'"}));
    EXPECT_EQ(sqlOf(BalanceKind::Customer, "7", 12),
              QStringList({"+select IfNull(sum(FCINIQIANKUAN),0.00) from picuslink where FItemID=7"}));
}

// The rules shown are for suppliers (purchase type 112), stock and accounts. Stock mode 6 is
// opening qty plus purchases minus deliveries. Account mode 6 is opening balance plus piperfinance
// type 1 minus type 2. Account modes 1 and 5 ignore the key and sum every account. Unhandled modes
// give an empty plan that still succeeds.
TEST(Balance, SupplierStockAndAccountQueries)
{
    EXPECT_EQ(sqlOf(BalanceKind::Supplier, "3", 5),
              QStringList({"+ select IfNull(sum(FSQIANKUAN),0.00) from picuslink where FItemID=3"}));
    EXPECT_EQ(sqlOf(BalanceKind::Supplier, "JH1", 11),
              QStringList({"+select IfNull(sum(FAMOUNT-FZHEKOUAMOUNT),0.00) from V_STOCKBILL where "
                           "IfNull(FBillNo,\"\")='JH1' and FTYPE=112 and  IfNull(FBillStatus,'未审核')='已审核'",
                           "-select IfNull(sum(FAMOUNT),0.00) from cqcgfukuan where IfNull(FInStockNo,\"\")='JH1'"
                           " and  IfNull(FBillStatus,'未审核')='已审核'"}));
    EXPECT_EQ(sqlOf(BalanceKind::Stock, "4", 6),
              QStringList({"+select IfNull(sum(FINISTOCKQTY),0.00) from cqproduct where FModelID=4",
                           "+ select IfNull(sum(FQTY),0.00) from V_STOCKBILL  where FModelID=4 and +FTYPE=112 and  "
                           "IfNull(FBillStatus,'未审核')='已审核' and  FDate<'2017-01-09'",
                           "- select IfNull(sum(FQTY),0.00) from V_STOCKBILL  where FModelID=4 and +FTYPE=103 and  "
                           "IfNull(FBillStatus,'未审核')='已审核' and  FDate<'2017-01-09'"}));
    EXPECT_TRUE(sqlOf(BalanceKind::Stock, "4", 11).isEmpty());
    EXPECT_EQ(sqlOf(BalanceKind::Account, "O'K", 6),
              QStringList({"+select IfNull(sum(FINIBalance),0.00) from cqcwaccount where FName='O''K'",
                           "+ select IfNull(sum(FAmount),0.00) from piperfinance where FTYPE=1 and FAccount='O''K' "
                           "and FBillStatus='已审核' and FDate<'2017-01-09'",
                           "- select IfNull(sum(FAmount),0.00) from piperfinance where FTYPE=2 and FAccount='O''K' "
                           "and FBillStatus='已审核' and FDate<'2017-01-09'"}));
    EXPECT_EQ(sqlOf(BalanceKind::Account, "现金", 1),
              QStringList({"+ select IfNull(sum(FBalance),0.00) from cqcwaccount "}));
    EXPECT_EQ(sqlOf(BalanceKind::Account, "", 5), QStringList({"+ select IfNull(sum(FBalance),0.00) from cqcwaccount "}));
    EXPECT_EQ(sqlOf(BalanceKind::Account, "", 12), QStringList({"+select sum(IfNull(FINIBalance,0)) from cqcwaccount "}));
    EXPECT_TRUE(sqlOf(BalanceKind::Account, "", 11).isEmpty());
    EXPECT_TRUE(sqlOf(BalanceKind::Customer, "x", 3).isEmpty());
}

// Refused inputs: ids that are not plain integers, an empty customer id in mode 12, a comma in a
// product id, a date not written as yyyy-MM-dd with two-digit parts, and a date carrying a quote
// even with an empty key.
TEST(Balance, RefusesBadKeysAndDates)
{
    struct Case {
        const char *name;
        BalanceKind kind;
        const char *key;
        int mode;
        const char *date;
    };
    const Case cases[] = {
        {"customer id not a number", BalanceKind::Customer, "7 or 1=1", 5, ""},
        {"empty customer id", BalanceKind::Customer, "", 12, ""},
        {"product id with a separator", BalanceKind::Stock, "1,2", 5, ""},
        {"date not a date", BalanceKind::Customer, "7", 6, "2017-1-9"},
        {"date with a quote", BalanceKind::Account, "", 2, "2017-01-09' or '1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BalancePlan plan;
        QString error;
        EXPECT_FALSE(BuildBalancePlan(c.kind, QString::fromUtf8(c.key), c.mode, QString::fromUtf8(c.date), plan, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// Each reply is multiplied by its term's sign and summed, with an empty reply counted as 0: 100 +
// 25.5 − 0 = 125.5, and 0 + 10 − 30 = −20. A reply that is not a number, or a reply count that
// differs from the term count, fails.
TEST(Balance, CombineReplies)
{
    BalancePlan plan;
    ASSERT_TRUE(BuildBalancePlan(BalanceKind::Customer, QStringLiteral("7"), 6, QStringLiteral("2017-01-09"), plan));
    double v = 0;
    ASSERT_TRUE(CombineBalanceReplies(plan, {QStringLiteral("100"), QStringLiteral("25.5"), QString()}, v));
    EXPECT_DOUBLE_EQ(v, 125.5);
    ASSERT_TRUE(CombineBalanceReplies(plan, {QStringLiteral("0.0"), QStringLiteral("10"), QStringLiteral("30")}, v));
    EXPECT_DOUBLE_EQ(v, -20);
    EXPECT_FALSE(CombineBalanceReplies(plan, {QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("1")}, v));
    EXPECT_FALSE(CombineBalanceReplies(plan, {QStringLiteral("1")}, v));
}

// The price-history statements, run in turn on one data set: mode 2 inserts a pair once, mode 1
// updates it (an empty date as 1899-01-01), any other mode builds nothing; typed values that are no
// number or id are refused.
TEST_F(PriceHistoryCloud, StatementsOnTheDataSet)
{
    struct Case {
        const char *name;
        const char *cs, *model, *price, *date;
        int mode;
        const char *rows;   // cqPRICE afterwards: FCSID/FMODELID:FPRICE:FDATE, by pair
    };
    // The cases share one table and run in order, so each expected row depends on earlier ones.
    // "1,280.00" is stored as 1280. Empty ids and price become a new 0/0 pair with price 0. The
    // date with a quote is stored as text rather than refused.
    const Case cases[] = {
        {"update of a missing pair", "5", "3", "12.50", "2017-01-09", 1, ""},
        {"insert when missing", "5", "3", "12.50", "2017-01-09", 2, "5/3:12.5:2017-01-09"},
        {"no second insert", "5", "3", "99", "2017-01-10", 2, "5/3:12.5:2017-01-09"},
        {"thousands separator and empty date", "5", "3", "1,280.00", "", 1, "5/3:1280:1899-01-01"},
        {"empty ids and price", "", "", "", "2017-01-09", 2, "0/0:0:2017-01-09 5/3:1280:1899-01-01"},
        {"a quote in the date", "5", "3", "1", "2017'", 1, "0/0:0:2017-01-09 5/3:1:2017'"},
        {"other mode", "5", "3", "7", "2017-01-09", 3, "0/0:0:2017-01-09 5/3:1:2017'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString sql, error;
        ASSERT_TRUE(BuildPriceHistorySQL(QString::fromUtf8(c.cs), QString::fromUtf8(c.model), QString::fromUtf8(c.price),
                                         QString::fromUtf8(c.date), c.mode, sql, &error))
            << error.toStdString();
        // Mode 3 builds no statement, so there is nothing to run and the rows stay as they were.
        if (c.mode == 3)
            EXPECT_TRUE(sql.isEmpty());
        else
            ASSERT_TRUE(tavrin::test::exec(sql));
        // group_concat joins the rows ordered by pair into one string. IfNull turns an empty table
        // into "", which matches the first case.
        EXPECT_EQ(tavrin::test::value("select IfNull(group_concat(r,' '),'') from (select FCSID||'/'||FMODELID||':'||"
                                      "FPRICE||':'||FDATE as r from cqPRICE order by FCSID,FMODELID)"),
                  QString::fromUtf8(c.rows));
    }
    // Unlike the quoted date, a price carrying SQL text or a customer id with extra words is
    // refused.
    QString sql;
    EXPECT_FALSE(BuildPriceHistorySQL(QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("1;delete"),
                                      QString(), 1, sql));
    EXPECT_FALSE(BuildPriceHistorySQL(QStringLiteral("5 or 1=1"), QStringLiteral("3"), QStringLiteral("1"), QString(), 1, sql));
}

// Each price source read on a data set: the product's prices, its newest price above 0, and the
// customer's own; a source the setting does not name reads nothing.
TEST_F(PriceHistoryCloud, SalePriceOfEachSourceOnTheDataSet)
{
    // Seeds product 9301 with prices from customers 5, 6 and 7, the newest of them 0. A later
    // price for product 9302 shows that another product's rows are ignored.
    ASSERT_TRUE(tavrin::test::exec(QStringList{
        QStringLiteral("insert into cqproduct(FModelID,FCPName,FRetailPrice,FWholesalePrice) values(9301,'价',9.5,8)"),
        QStringLiteral("insert into cqPRICE(FCSID,FMODELID,FPRICE,FDATE) values(5,9301,7.25,'2017-01-09'),"
                       "(6,9301,6.5,'2017-01-10'),(7,9301,0,'2017-01-11'),(5,9302,1,'2017-01-12')")}));
    struct Case {
        const char *source, *cs, *price;
    } cases[] = {
        {"零售价", "5", "9.5"}, {"批发价", "5", "8"}, {"最近该产品售价", "5", "6.5"},
        {"最近该客户售价", "5", "7.25"}, {"最近该客户售价", "7", ""},   // a price of 0 is none
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        QString v;
        ASSERT_TRUE(DATASRV_GetValue(SalePriceSQL(QString::fromUtf8(c.source), QStringLiteral("9301"),
                                                  QString::fromUtf8(c.cs)),
                                     v));
        EXPECT_EQ(v, QString::fromUtf8(c.price));
    }
    // An empty source gives an empty statement, which is left unrun.
    EXPECT_TRUE(SalePriceSQL(QString(), QStringLiteral("9301"), QStringLiteral("5")).isEmpty());
}

// The statements of audit effects, built without a server.
#include "common/AuditEffects.h"
#include "server/uniType.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Builds a delivery note (bill type 103) for document 12 and customer 5, with two lines as
// {billNo, modelId, qty, cpJifen}: product 3 with qty 3 and product 4 with qty 1. Points manage is
// "0", so by default no points statements are expected.
StockBillEffectInputs delivery(bool reversal = false)
{
    StockBillEffectInputs in;
    in.billType = 103;
    in.reversal = reversal;
    in.interId = QStringLiteral("12");
    in.csId = QStringLiteral("5");
    in.lines = {StockBillLine{QStringLiteral("XS0001"), QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("2.5")},
                StockBillLine{QStringLiteral("XS0001"), QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("0.5")}};
    in.netAmount = QStringLiteral("125");
    in.points = PointsParas{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("10")};
    in.userName = QStringLiteral("老板");
    return in;
}

// Returns whatever ComposeStockBillEffects left in out. On failure the test is marked failed and
// the error text is printed, but the test keeps going.
QStringList compose(const StockBillEffectInputs &in)
{
    QStringList out;
    QString error;
    EXPECT_TRUE(ComposeStockBillEffects(in, out, &error)) << error.toStdString();
    return out;
}

// Resets the session state before and after each test and sets gSqlDialect to 1, so the builders
// tested below start from the same state and leave none behind.
class MoneySession : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetSessionState();
        gSqlDialect = 1;
    }
    void TearDown() override { resetSessionState(); }
};

} // namespace

// Auditing lowers FStockQty by each line's qty and adds the net amount 125 to the customer's
// FCQIANKUAN. A reversal keeps the same statements in the same order but flips every sign.
TEST(AuditEffects, DeliveryWithoutPoints)
{
    EXPECT_EQ(compose(delivery()),
              QStringList({"update cqproduct set FStockQty=round(IfNull(FStockQty,0)-(3),2) where FModelID=3",
                           "update cqproduct set FStockQty=round(IfNull(FStockQty,0)-(1),2) where FModelID=4",
                           "update picuslink set FCQIANKUAN=round(IfNull(FCQIANKUAN,0)+(125),2) where FItemID=5"}));
    EXPECT_EQ(compose(delivery(true)),
              QStringList({"update cqproduct set FStockQty=round(IfNull(FStockQty,0)+(3),2) where FModelID=3",
                           "update cqproduct set FStockQty=round(IfNull(FStockQty,0)+(1),2) where FModelID=4",
                           "update picuslink set FCQIANKUAN=round(IfNull(FCQIANKUAN,0)-(125),2) where FItemID=5"}));
}

TEST(AuditEffects, DeliveryPointsStatements)
{
    auto in = delivery();
    in.points = PointsParas{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10")};
    in.userName = QStringLiteral("O'Neil");
    // The memo carries only the first line's bill number.
    in.lines[0].billNo = QStringLiteral("XS'1");
    const QStringList audit = compose(in);
    ASSERT_EQ(audit.size(), 5);
    EXPECT_EQ(audit[3], QStringLiteral("update picuslink set FCSJIFEN=IfNull(FCSJIFEN,0)+(8) where FItemID=5"));
    EXPECT_EQ(audit[4], QStringLiteral("Insert into piCSJIFEN(FCSID,FJIFEN,FFAHUOID,FSTYLE,FOPERATOR,FMEMO)Values("
                                       "5,8,12,'发货增加积分','O''Neil','发货单号:XS''1')"));
    // The reversal does not recompute points. It subtracts the sum logged for document 12 and then
    // deletes those rows, so the update must run before the delete or it would subtract 0.
    in.reversal = true;
    const QStringList back = compose(in);
    ASSERT_EQ(back.size(), 5);
    EXPECT_EQ(back[3], QStringLiteral("update picuslink set FCSJIFEN=IfNull(FCSJIFEN,0)-(select IfNull(sum(FJIFEN),0) "
                                      "from piCSJIFEN where FFAHUOID=12) where FItemID=5"));
    EXPECT_EQ(back[4], QStringLiteral("delete from piCSJIFEN where FFAHUOID=12"));
}

// Manage "1" turns points on. Style "1" divides the net amount by per and rounds half to even
// (12.5→12, 13.5→14). Style "2" sums qty×cpJifen. A per that is not a number or is zero, an
// unknown style, or manage "0" all give 0 and still succeed.
TEST(AuditEffects, PointsTable)
{
    struct Case {
        const char *name;
        const char *manage, *style, *per, *net;
        qint64 points;
    };
    const Case cases[] = {
        {"by product rounds the running total halves to even", "1", "2", "10", "125", 8},
        {"by amount 12.5 rounds to 12", "1", "1", "10", "125.00", 12},
        {"by amount 13.5 rounds to 14", "1", "1", "10", "135.00", 14},
        {"per amount not a number", "1", "1", "abc", "135.00", 0},
        {"per amount 0", "1", "1", "0", "135.00", 0},
        {"per amount 0.00 divides by nothing", "1", "1", "0.00", "135.00", 0},
        {"unknown style", "1", "3", "10", "135.00", 0},
        {"not managed", "0", "1", "10", "135.00", 0},
    };
    const QList<StockBillLine> lines = delivery().lines;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // n starts at -1, so a call that never writes it fails the check instead of passing as 0.
        qint64 n = -1;
        ASSERT_TRUE(ComputeBillPoints(lines, QString::fromUtf8(c.net),
                                      PointsParas{QString::fromUtf8(c.manage), QString::fromUtf8(c.style),
                                                  QString::fromUtf8(c.per)},
                                      n));
        EXPECT_EQ(n, c.points);
    }
}

// Managed points always emit both statements, even for 0 points (per "abc"). Unmanaged points emit
// none, on audit or reversal.
TEST(AuditEffects, PointsStatementsAlsoForZeroPointsButNoneWhenUnmanaged)
{
    auto in = delivery();
    in.points = PointsParas{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("abc")};
    const QStringList audit = compose(in);
    ASSERT_EQ(audit.size(), 5);
    EXPECT_EQ(audit[3], QStringLiteral("update picuslink set FCSJIFEN=IfNull(FCSJIFEN,0)+(0) where FItemID=5"));
    in.points.manage = QStringLiteral("0");
    EXPECT_EQ(compose(in).size(), 3);
    in.reversal = true;
    EXPECT_EQ(compose(in).size(), 3);
}

// A purchase bill (112) raises stock and adds the net amount to FSQIANKUAN. It emits no points
// statements even with manage "1".
TEST(AuditEffects, PurchaseBill)
{
    auto in = delivery();
    in.billType = 112;
    in.points.manage = QStringLiteral("1");   // points belong to delivery notes only
    in.netAmount = QString();                 // an empty net amount counts as 0.00
    EXPECT_EQ(compose(in),
              QStringList({"update cqproduct set FStockQty=round(IfNull(FStockQty,0)+(3),2) where FModelID=3",
                           "update cqproduct set FStockQty=round(IfNull(FStockQty,0)+(1),2) where FModelID=4",
                           "update picuslink set FSQIANKUAN=round(IfNull(FSQIANKUAN,0)+(0.00),2) where FItemID=5"}));
    in.reversal = true;
    EXPECT_EQ(compose(in),
              QStringList({"update cqproduct set FStockQty=round(IfNull(FStockQty,0)-(3),2) where FModelID=3",
                           "update cqproduct set FStockQty=round(IfNull(FStockQty,0)-(1),2) where FModelID=4",
                           "update picuslink set FSQIANKUAN=round(IfNull(FSQIANKUAN,0)-(0.00),2) where FItemID=5"}));
}

// Each change must make the call fail with an error. Text that could splice into a statement
// ("1;drop", "3 or 1=1") is refused, as are an empty customer id, bill type 104, and a non-numeric
// cpJifen when points go by product.
TEST(AuditEffects, RefusesWhatCannotBeBuilt)
{
    struct Case {
        const char *name;
        std::function<void(StockBillEffectInputs &)> change;
    };
    const Case cases[] = {
        {"quantity not a number", [](StockBillEffectInputs &in) { in.lines[1].qty = QStringLiteral("1;drop"); }},
        {"product id not an integer", [](StockBillEffectInputs &in) { in.lines[0].modelId = QStringLiteral("3 or 1=1"); }},
        {"customer id not an integer", [](StockBillEffectInputs &in) { in.csId = QString(); }},
        {"document id not an integer", [](StockBillEffectInputs &in) { in.interId = QStringLiteral("12.5"); }},
        {"net amount not a number", [](StockBillEffectInputs &in) { in.netAmount = QStringLiteral("abc"); }},
        {"other kind", [](StockBillEffectInputs &in) { in.billType = 104; }},
        {"points by product with a bad points value",
         [](StockBillEffectInputs &in) {
             in.points = PointsParas{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10")};
             in.lines[0].cpJifen = QStringLiteral("x");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto in = delivery();
        c.change(in);
        // out is seeded with "stale" so the isEmpty check proves a failed call clears it rather
        // than leaving earlier statements behind.
        QStringList out{QStringLiteral("stale")};
        QString error;
        EXPECT_FALSE(ComposeStockBillEffects(in, out, &error));
        EXPECT_TRUE(out.isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(AuditEffects, EmptyLineValuesCountAsZero)
{
    auto in = delivery();
    // The empty customer id is refused above, but empty line values become product 0 and quantity
    // 0.
    in.lines = {StockBillLine{QStringLiteral("XS1"), QString(), QString(), QString()}};
    EXPECT_EQ(compose(in).first(), QStringLiteral("update cqproduct set FStockQty=round(IfNull(FStockQty,0)-(0),2) where FModelID=0"));
}

// Groups are {interId, entryId, qty}. A group with no order ids is skipped. Each other group gets
// two statements: add qty×sign to FOutQty, then recompute FNoOutQty from FQty minus FOutQty. That
// order matters, because the second reads the first's result.
TEST(AuditEffects, OrderOutQty)
{
    const QList<OrderLineGroup> groups = {
        {QString(), QString(), QStringLiteral("4")},                       // not from an order
        {QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3")},
        {QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("-1.5")},
        {QStringLiteral("3"), QStringLiteral("1"), QString()},
    };
    QStringList out;
    ASSERT_TRUE(ComposeOrderOutQty(groups, 1, out));
    EXPECT_EQ(out,
              QStringList({" update cqOrderBillEntry set FOutQty=round(IfNull(FOutQty,0.00)+(3),2) where FInterID=2 and FEntryID=1",
                           " update cqOrderBillEntry set FNoOutQty=round(IfNull(FQty,0.00)-(IfNull(FOutQty,0.00)),2)  where FInterID=2 and FEntryID=1",
                           " update cqOrderBillEntry set FOutQty=round(IfNull(FOutQty,0.00)+(-1.5),2) where FInterID=2 and FEntryID=2",
                           " update cqOrderBillEntry set FNoOutQty=round(IfNull(FQty,0.00)-(IfNull(FOutQty,0.00)),2)  where FInterID=2 and FEntryID=2",
                           " update cqOrderBillEntry set FOutQty=round(IfNull(FOutQty,0.00)+(0.00),2) where FInterID=3 and FEntryID=1",
                           " update cqOrderBillEntry set FNoOutQty=round(IfNull(FQty,0.00)-(IfNull(FOutQty,0.00)),2)  where FInterID=3 and FEntryID=1"}));
    // out is replaced, not appended to. With sign -1 the quantity text is negated: "3"→"-3",
    // "-1.5"→"1.5", and an empty qty (0.00) becomes "-0.00".
    ASSERT_TRUE(ComposeOrderOutQty(groups, -1, out));
    EXPECT_EQ(out[0], QStringLiteral(" update cqOrderBillEntry set FOutQty=round(IfNull(FOutQty,0.00)+(-3),2) where FInterID=2 and FEntryID=1"));
    EXPECT_EQ(out[2], QStringLiteral(" update cqOrderBillEntry set FOutQty=round(IfNull(FOutQty,0.00)+(1.5),2) where FInterID=2 and FEntryID=2"));
    EXPECT_EQ(out[4], QStringLiteral(" update cqOrderBillEntry set FOutQty=round(IfNull(FOutQty,0.00)+(-0.00),2) where FInterID=3 and FEntryID=1"));

    // Groups without order ids alone give success with no statements. A quantity that is not a
    // number fails.
    ASSERT_TRUE(ComposeOrderOutQty({{QString(), QString(), QStringLiteral("2")}}, 1, out));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(ComposeOrderOutQty({{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("x")}}, 1, out));
}

// Arrears builders: type 104 lowers FCQIANKUAN and 113 lowers FSQIANKUAN, with unaudit adding
// back. Account builders: type 150 adds to FBalance and 151 subtracts, matching the account by
// name with quotes doubled. Any other type succeeds with an empty statement.
TEST_F(MoneySession, Builders)
{
    struct Case {
        const char *name;
        bool (*build)(const QString &, const QString &, int, QString &, QString *);
        const char *key, *amount;
        int type;
        const char *expected;
    };
    const Case cases[] = {
        {"receipt audit", BuildArrearsAuditSQL, "5", "100.50", 104,
         "update picuslink set FCQIANKUAN=round(IfNull(FCQIANKUAN,0)-(100.50),2) where FItemID=5"},
        {"receipt reversal", BuildArrearsUnauditSQL, "5", "100.50", 104,
         "update picuslink set FCQIANKUAN=round(IfNull(FCQIANKUAN,0)+(100.50),2) where FItemID=5"},
        {"payment audit", BuildArrearsAuditSQL, "6", "20", 113,
         "update picuslink set FSQIANKUAN=round(IfNull(FSQIANKUAN,0)-(20),2) where FItemID=6"},
        {"payment reversal", BuildArrearsUnauditSQL, "6", "20", 113,
         "update picuslink set FSQIANKUAN=round(IfNull(FSQIANKUAN,0)+(20),2) where FItemID=6"},
        {"arrears of another kind", BuildArrearsAuditSQL, "6", "20", 150, ""},
        {"income audit", BuildAccountAuditSQL, "现金", "100", 150,
         "update cqcwaccount set FBalance=round(IfNull(FBalance,0)+(100),2) where FName='现金'"},
        {"income reversal", BuildAccountUnauditSQL, "现金", "100", 150,
         "update cqcwaccount set FBalance=round(IfNull(FBalance,0)-(100),2) where FName='现金'"},
        {"expense audit", BuildAccountAuditSQL, "Bob's bank", "7.5", 151,
         "update cqcwaccount set FBalance=round(IfNull(FBalance,0)-(7.5),2) where FName='Bob''s bank'"},
        {"expense reversal", BuildAccountUnauditSQL, "Bob's bank", "7.5", 151,
         "update cqcwaccount set FBalance=round(IfNull(FBalance,0)+(7.5),2) where FName='Bob''s bank'"},
        {"account of another kind", BuildAccountAuditSQL, "现金", "7.5", 104, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded with "stale" so the empty expectations prove the builder clears it.
        QString sql = QStringLiteral("stale");
        QString error;
        ASSERT_TRUE(c.build(QString::fromUtf8(c.key), QString::fromUtf8(c.amount), c.type, sql, &error))
            << error.toStdString();
        EXPECT_EQ(sql, QString::fromUtf8(c.expected));
    }

    QString sql, error;
    // An amount carrying SQL text, a key that is not an integer, and an empty amount are each
    // refused, and the failed call leaves sql empty.
    EXPECT_FALSE(BuildArrearsAuditSQL(QStringLiteral("5"), QStringLiteral("1) where 1=1 --"), 104, sql, &error));
    EXPECT_FALSE(BuildArrearsAuditSQL(QStringLiteral("5 or 1=1"), QStringLiteral("1"), 104, sql, &error));
    EXPECT_FALSE(BuildAccountAuditSQL(QStringLiteral("现金"), QString(), 150, sql, &error));
    EXPECT_TRUE(sql.isEmpty());
}

TEST(AuditEffects, BatchLines)
{
    // Each statement ends with CRLF, including the last. An empty list gives an empty string.
    EXPECT_EQ(JoinBatchLines({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(JoinBatchLines({}), QString());
}

// The audit and reversal batch of a goods document composed from what its one read gave, without a
// server: which statements, in which order, and what refuses.
#include "common/bill/BillAudit.h"
#include "server/uniType.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// What a statement of the batch is, by its start.
QString tagOf(const QString &s)
{
    // The checks go in order. Both guards start with "insert into cqbatchguard", so the one that
    // mentions FBillStatus must be tested first. Unknown text returns "?" plus its first 30
    // characters, so a mismatch shows what the statement was.
    const QString t = s.trimmed();
    if (t.startsWith("insert into cqbatchguard") && t.contains("FBillStatus"))
        return "status-guard";
    if (t.startsWith("insert into cqbatchguard"))
        return "changed-guard";
    if (t.startsWith("with l(r,id,t)"))
        return "products-guard";
    if (t.startsWith("update cqproduct set FStockQty"))
        return "stock";
    if (t.startsWith("update picuslink set FCQIANKUAN") || t.startsWith("update picuslink set FSQIANKUAN"))
        return "arrears";
    if (t.startsWith("update picuslink set FCSJIFEN") || t.startsWith("Insert into piCSJIFEN")
        || t.startsWith("delete from piCSJIFEN"))
        return "points";
    if (t.startsWith("update cqStockBill set FBillStatus"))
        return "status";
    if (t.startsWith("update cqOrderBillEntry"))
        return "order";
    if (t.startsWith("insert into piOperation"))
        return "log";
    return "?" + t.left(30);
}

// Builds a line of XS-7 with the given entry, model and quantity. A missing product has an empty
// label, and the expected refusal then names the row by 内码 and the model, as in 内码 17.
StockBillLine line(const char *entry, const char *model, const char *qty, bool exists = true)
{
    StockBillLine l{QStringLiteral("XS-7"), QString::fromLatin1(model), QString::fromLatin1(qty), QStringLiteral("1")};
    l.entryId = QString::fromLatin1(entry);
    l.productExists = exists;
    l.productLabel = exists ? QStringLiteral("螺丝 M3") : QString();
    return l;
}

class BillAuditCompose : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The session state is reset both here and in TearDown, so the globals set here do not
        // carry into other tests.
        resetSessionState();
        gSqlDialect = 1;
        gUserName = QStringLiteral("老板");
    }
    void TearDown() override { resetSessionState(); }
};

} // namespace

TEST_F(BillAuditCompose, StatementsInOrderAndRefusals)
{
    GoodsBillAuditRead note;
    note.stored = true;
    note.status = QStringLiteral("未审核");
    note.csId = QStringLiteral("5");
    note.fingerprint = QStringLiteral("5#1:1:2:...");
    note.lines = {line("1", "1", "2"), line("2", "2", "3")};
    note.netAmount = QStringLiteral("125");
    // Two order groups, one of them with empty ids, give two "order" statements in the 103
    // batches. The purchase case with kind 112 gives none.
    note.orderGroups = {OrderLineGroup{"3", "1", "2"}, OrderLineGroup{QString(), QString(), "3"}};
    GoodsBillAuditRead gone = note;
    gone.lines[1] = line("2", "17", "3", false);
    GoodsBillAuditRead badQty = note;
    badQty.lines[0].qty = QStringLiteral("二");

    // The reversal has no products-guard, so it still returns stock when a product is gone.
    const QStringList audit{"status-guard", "changed-guard", "products-guard", "stock", "stock", "arrears", "status",
                            "order", "order", "log"};
    const QStringList reversal{"status-guard", "changed-guard", "stock", "stock", "arrears", "status", "order", "order",
                               "log"};
    const PointsParas none{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("10")};
    // Only these parameters add two "points" statements to the 103 audit, placed after the
    // arrears. The purchase bill gets none even with them.
    const PointsParas byAmount{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("10")};
    const struct Case {
        const char *name;
        int kind;
        bool reversal;
        const GoodsBillAuditRead *read;
        PointsParas points;
        QStringList tags;        // empty: refused
        const char *userText;    // the refusal the user reads ("" for the write-failure text)
    } cases[] = {
        {"delivery note audit", 103, false, &note, none, audit, ""},
        {"delivery note reversal", 103, true, &note, none, reversal, ""},
        {"points are granted after the arrears", 103, false, &note, byAmount,
         {"status-guard", "changed-guard", "products-guard", "stock", "stock", "arrears", "points", "points", "status",
          "order", "order", "log"},
         ""},
        {"a purchase bill moves no order line", 112, false, &note, byAmount,
         {"status-guard", "changed-guard", "products-guard", "stock", "stock", "arrears", "status", "log"}, ""},
        {"a deleted product refuses the audit by its row", 103, false, &gone, none, {},
         "第 2 行的商品【内码 17】已不存在（可能已被其他用户删除），本单不能审核！"},
        {"the reversal gives its stock back all the same", 103, true, &gone, none, reversal, ""},
        {"a quantity that is no number", 103, false, &badQty, none, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BillAuditInput in;
        in.kind = c.kind;
        in.reversal = c.reversal;
        in.interId = QStringLiteral("7");
        // The text is expected to name FItemID=5, the merchant from the read, even though the
        // input says 0.
        in.csId = QStringLiteral("0");   // the stored merchant (5) counts
        in.billNo = QStringLiteral("XS-7");
        in.userName = gUserName;
        in.logModule = QStringLiteral("发货单");
        const BillAuditBatch b = ComposeGoodsBillAuditBatch(in, *c.read, c.points);
        QStringList tags;
        for (const QString &s : b.statements)
            tags << tagOf(s);
        EXPECT_EQ(tags, c.tags);
        EXPECT_EQ(b.ok(), !c.tags.isEmpty()) << b.refusal.toStdString();
        EXPECT_EQ(b.userText, QString::fromUtf8(c.userText));
        if (b.ok()) {
            EXPECT_TRUE(b.text().contains("where FItemID=5"));
        }
    }
}

// Kinds 102 and 104, a list id and a text id are refused. Both the composer and the read's SQL
// builder then give nothing.
TEST_F(BillAuditCompose, OtherKindsAndIdsAreRefused)
{
    GoodsBillAuditRead read;
    read.stored = true;
    for (const auto &[kind, id] : {std::pair{102, "7"}, std::pair{104, "7"}, std::pair{103, "1,2"}, std::pair{103, "x"}}) {
        SCOPED_TRACE(kind);
        BillAuditInput in;
        in.kind = kind;
        in.interId = QString::fromLatin1(id);
        const BillAuditBatch b = ComposeGoodsBillAuditBatch(in, read, PointsParas{});
        EXPECT_FALSE(b.ok());
        EXPECT_TRUE(b.statements.isEmpty());
        EXPECT_TRUE(GoodsBillAuditReadSQL(kind, in.interId).isEmpty());
    }
}

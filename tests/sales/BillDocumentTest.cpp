// The save batch of a goods document, built without a window: statements, order links, prices,
// and the refusals of cells and ids that are no numbers.
#include "common/bill/BillDocument.h"
#include "server/uniType.h"

#include <gtest/gtest.h>
#include "support/FixtureCalls.h"

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;

namespace {

BillSaveInput saleInput()
{
    gSqlDialect = 1;
    BillSaveInput in;
    in.kind = 103;
    in.interId = "42";
    in.billNo = "XS0001";
    in.header = {{"FDate", "2026-12-13"}, {"FCSID", "7"}, {"fmemo", "a'b"}};
    in.saveFields = {"FUNIT", "FQTY", "FPRICE", "FAMOUNT", "FCBPRICE", "FQUOTEINTERID", "FQUOTEENTRYID"};
    in.fieldCaptions = {{"FQTY", "数量"}, {"FSALEORDERINTERID", "订单内码"}};
    BillLineValues l1;
    l1.modelId = 5;
    l1.cells = {{"FUNIT", "个'"}, {"FQTY", "1,000"}, {"FPRICE", "2.5"}, {"FAMOUNT", "2,500.00"}, {"FCBPRICE", "1.2"},
                {"FSALEORDERINTERID", "9"}, {"FSALEORDERENTRYID", "2"}};
    BillLineValues l2;
    l2.modelId = 6;
    l2.cells = {{"FQTY", "3"}, {"FPRICE", ""}};
    in.lines = {l1, l2};
    in.customerId = "7";
    in.date = "2026-12-13";
    in.priceHistory = true;
    in.logModule = "发货单";
    return in;
}

} // namespace

TEST(BillDocumentTest, SaleBatchOfANewNote)
{
    const BillSaveBatch b = BuildBillSaveSQL(saleInput());
    ASSERT_TRUE(b.ok()) << b.refusal.toStdString();
    // First the guard that every line's product still exists.
    ASSERT_FALSE(b.statements.isEmpty());
    EXPECT_TRUE(b.statements[0].startsWith("with l(r,id,t) as (values (1,5,")) << b.statements[0].toStdString();
    const QStringList s = b.statements.mid(1);
    ASSERT_GE(s.size(), 6);
    // The id is drawn as the header goes in (one above every id ever given); a typed number as typed.
    EXPECT_TRUE(s[0].contains("insert into cqStockBill(FInterID,ftype,fbillno,FDate,FCSID,fmemo)")) << s[0].toStdString();
    EXPECT_TRUE(s[0].contains("cq_id_mark")) << s[0].toStdString();
    EXPECT_TRUE(s[0].contains(",'103','XS0001','2026-12-13','7','a''b'")) << s[0].toStdString();
    // Numbers written from their parsed value, text quoted untrimmed, order links from their cells;
    // the lines go under the header just inserted.
    EXPECT_TRUE(s[1].endsWith("Values((select max(FInterID) from cqStockBill), 1, 5, '个''',1000,2.5,2500,1.2,9,2)"))
        << s[1].toStdString();
    // Price history update and insert, the cost price, one log row; the second line (price 0, cost
    // 0 by default) has its log row only.
    EXPECT_TRUE(s[2].contains("cqPRICE", Qt::CaseInsensitive)) << s[2].toStdString();
    EXPECT_TRUE(s[3].contains("cqPRICE", Qt::CaseInsensitive)) << s[3].toStdString();
    EXPECT_EQ(s[4], " Update cqproduct set FCBPrice='1.2' where FModelID=5");
    EXPECT_TRUE(s[5].contains("piOperation") && s[5].contains("保存") && s[5].contains("select FBillNo from cqStockBill"));
    EXPECT_TRUE(s[6].endsWith("Values((select max(FInterID) from cqStockBill), 2, 6, '',3,0,0,0,0,0)"))
        << s[6].toStdString();
    EXPECT_TRUE(s[7].contains("piOperation"));
    // The answer names the id and number stored.
    EXPECT_TRUE(s[8].startsWith("select writeanswer(")) << s[8].toStdString();
    EXPECT_EQ(s.size(), 9);
    // A number numbering drew is drawn again as the batch runs.
    BillSaveInput drawn = saleInput();
    drawn.numberDrawn = true;
    drawn.numberHead = "XS";
    const QStringList d = BuildBillSaveSQL(drawn).statements;
    ASSERT_GE(d.size(), 2);
    EXPECT_TRUE(d[1].contains("not exists(select 1 from cqStockBill where FType=103 and FBillNo='XS0001')"))
        << d[1].toStdString();
}

TEST(BillDocumentTest, StoredNoteIsUpdatedInPlaceAndPriceHistoryFollowsItsSwitch)
{
    BillSaveInput in = saleInput();
    in.stored = true;
    in.priceHistory = false;
    const BillSaveBatch b = BuildBillSaveSQL(in);
    ASSERT_TRUE(b.ok());
    // The status guard first: a save racing an audit never puts the audited note back.
    EXPECT_TRUE(b.statements[0].startsWith("insert into cqbatchguard")) << b.statements[0].toStdString();
    EXPECT_EQ(b.statements[1], "delete from cqStockBillEntry where FInterID=42");
    EXPECT_TRUE(b.statements[2].startsWith("with l(r,id,t)")) << b.statements[2].toStdString();
    EXPECT_TRUE(b.statements[3].startsWith(" update cqStockBill set fbillno=")) << b.statements[3].toStdString();
    EXPECT_FALSE(b.statements[3].contains("FSHFLAG", Qt::CaseInsensitive)) << "the mark is never written back";
    // With the save count read at the opening, a second guard follows the status guard.
    in.version = "3";
    const BillSaveBatch v = BuildBillSaveSQL(in);
    ASSERT_TRUE(v.ok());
    EXPECT_TRUE(v.statements[1].contains("IfNull(FVersion,0)=3")) << v.statements[1].toStdString();
    in.version = "3 or 1=1";
    EXPECT_FALSE(BuildBillSaveSQL(in).ok());
    EXPECT_EQ(b.statements.filter("cqPRICE", Qt::CaseInsensitive).size(), 0);
    EXPECT_EQ(b.statements.filter("FCBPrice=").size(), 0);
}

TEST(BillDocumentTest, RefusalsNameRowAndColumn)
{
    struct Case {
        const char *name;
        std::function<void(BillSaveInput &)> change;
        int row;
        QString field;
    };
    const QList<Case> cases = {
        {"letters in a quantity", [](BillSaveInput &in) { in.lines[1].cells["FQTY"] = "12abc"; }, 2, "FQTY"},
        {"order link no number", [](BillSaveInput &in) { in.lines[0].cells["FSALEORDERINTERID"] = "x"; }, 1,
         "FSaleOrderInterID"},
        {"id no number", [](BillSaveInput &in) { in.stored = true; in.interId = "4;2"; }, -1, ""},
        {"field name no column", [](BillSaveInput &in) { in.saveFields << "FQTY)--"; }, -1, ""},
        // The save rules guard every writer, not only the window.
        {"no line", [](BillSaveInput &in) { in.lines.clear(); }, -1, ""},
        {"required cell blank", [](BillSaveInput &in) { in.required = {{"FUNIT", "单位", false}}; }, 2, "FUNIT"},
        {"discounted total not the lines less their discounts",
         [](BillSaveInput &in) { in.header << recordsql::ColumnValue{"FTITLEZHEHOUAMOUNT", "2400"}; }, -1, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        BillSaveInput in = saleInput();
        k.change(in);
        const BillSaveBatch b = BuildBillSaveSQL(in);
        EXPECT_FALSE(b.ok());
        EXPECT_TRUE(b.statements.isEmpty());
        EXPECT_EQ(b.refusedRow, k.row);
        EXPECT_EQ(b.refusedField, k.field);
    }
    BillSaveInput in = saleInput();
    in.lines[1].cells["FQTY"] = "12abc";
    EXPECT_EQ(BuildBillSaveSQL(in).refusal, NotANumberText(2, "数量"));
    // 2,500.00 of amounts less 100 of discounts is 2,400: consistent.
    in = saleInput();
    in.lines[0].cells["FZHEKOUAMOUNT"] = "100";
    in.header << recordsql::ColumnValue{"FTITLEZHEHOUAMOUNT", "2400"};
    EXPECT_TRUE(BuildBillSaveSQL(in).ok()) << BuildBillSaveSQL(in).refusal.toStdString();
}

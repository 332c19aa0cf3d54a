// The discount rate of a delivery note's lines as the user reads it: a stored note opened and the
// lines of an order taken in by 引入 show their rates as a typed rate shows ("90", "100"), never in
// the six-decimal rate pattern of the totals' computation ("90.000000").
#include "SalesFixture.h"

#include "common/bill/BillLineRules.h"

using namespace tavrin;
using namespace tavrin::test;

namespace ratecelltest {

TEST_F(SalesTest, LineRatesShowAsTypedWhenOpenedAndImported)
{
    // Rounded as the pattern rounds, its trailing zeros dropped; a text that is no number stays.
    const LineParams p;
    const struct {
        const char *stored, *shown;
    } cases[] = {{"100", "100"}, {"90.000000", "90"}, {"92.5", "92.5"}, {"33.33333333", "33.333333"},
                 {"0", "0"}, {"abc", "abc"}};
    for (const auto &c : cases)
        EXPECT_EQ(RateCellText(c.stored, p), c.shown) << c.stored;

    const QString id = saveNote(103, cs, {{a, "2", "12.50"}, {b, "1", "3"}});
    ASSERT_TRUE(exec(QStringList{
        "update cqStockBill set FTITLEZHEKOULV=92.5,FTITLEZHEHOUAMOUNT=25.9 where FInterID=" + id,
        "update cqStockBillEntry set FZHEKOULV=90 where FInterID=" + id + " and FEntryID=1",
        "update cqStockBillEntry set FZHEKOULV=100 where FInterID=" + id + " and FEntryID=2"}));
    TfrmSaleBill *stored = open(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(cellOf(stored, 0, "FZHEKOULV"), "90");
    EXPECT_EQ(cellOf(stored, 1, "FZHEKOULV"), "100");

    const QString order = saveNote(102, cs, {{a, "4", "12.50"}, {c, "2", "1.5"}});
    ASSERT_TRUE(exec(QStringList{"update cqOrderBill set FTITLEZHEKOULV=90 where FInterID=" + order,
                                 "update cqOrderBillEntry set FZHEKOULV=90 where FInterID=" + order}));
    TfrmSaleBill *note = open();
    ASSERT_TRUE(note);
    ui.answer(ui::Yes);   // the order's header details too
    note->ImportOrderLines({order, order}, {"1", "2"});
    EXPECT_EQ(cellOf(note, 0, "FZHEKOULV"), "90");
    EXPECT_EQ(cellOf(note, 1, "FZHEKOULV"), "90");
    EXPECT_EQ(cellOf(note, 0, "FQTY"), "4.00");
}

} // namespace ratecelltest

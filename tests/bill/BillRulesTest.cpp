// The line rules of the goods documents as tables: arithmetic, product fills, header discount, the
// kinds' policies and the line model's rows and columns. No server, no window.
#include "common/BillKinds.h"
#include "common/bill/BillLinePolicy.h"
#include "common/bill/BillLineRules.h"
#include "common/bill/BillLinesModel.h"
#include "common/QtPrint.h"
#include "server/uniType.h"

#include <gtest/gtest.h>
#include "support/FixtureCalls.h"

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;

namespace {

LineCells row(std::initializer_list<std::pair<const char *, const char *>> cells)
{
    LineCells r;
    for (const auto &c : cells)
        r.set(QString::fromLatin1(c.first), QString::fromUtf8(c.second));
    return r;
}

// Sets all three patterns to "#0.00", so every number the rules write shows two decimals and no
// grouping. The default formula "0" multiplies the factors, and the denominator "1" leaves the
// result as it is, as the first table shows.
LineParams params(const char *formula = "0", const char *denominator = "1")
{
    LineParams p;
    p.qtyPattern = p.pricePattern = p.jinePattern = QStringLiteral("#0.00");
    p.formula = QString::fromLatin1(formula);
    p.denominator = QString::fromLatin1(denominator);
    return p;
}

// Yields "<untouched>" when the change leaves the field out, so the tables can tell an untouched
// cell from one set to empty.
QString cell(const LineChange &c, const char *field)
{
    return c.value(QString::fromLatin1(field)).value_or(QStringLiteral("<untouched>"));
}

// readOnly defaults to -1, which the model tests show as an editable column; the FROWID columns
// pass 0 and come out not editable.
TCols col(const char *field, const char *caption, int readOnly = -1)
{
    TCols c;
    c.ffieldname = QString::fromLatin1(field);
    c.fshowname = QString::fromUtf8(caption);
    c.FReadOnly = readOnly;
    return c;
}

} // namespace

// ---- Arithmetic of a cell ----------------------------------------------------------------------

TEST(BillLineRules, DerivedQuantityByFormula)
{
    // Every case starts from the same row: price 10.00, quantity 7 and amount 70.00, with factor 4
    // holding "9" before the typed text replaces it.
    struct Case {
        const char *formula, *denominator;
        const char *t1, *t2, *t3;   // factors 1..3 as in the row; factor 4 is typed
        const char *typed;
        const char *qty, *amount;   // "<untouched>": the row stays as it is
    };
    // With formula "0", the factors 2, empty, 3 and 4 give 2·1·3·4 = 24, and 24·10 = 240.00. Under
    // formula "1" the empty factor adds nothing: 2+0+3+4 = 9 and 90.00. Denominators of 0, empty
    // or "abc", and formulas "6" or empty, leave the row as it is rather than refusing it.
    const Case cases[] = {
        {"0", "1", "2", "", "3", "4", "24.00", "240.00"},   // the empty factor counts 1
        {"1", "1", "2", "", "3", "4", "9.00", "90.00"},     // ... and 0 under a sum
        {"0", "1", "2", "", "3", "", "0.00", "0.00"},       // the edited factor emptied counts 0
        {"0", "1", "2", "0", "3", "4", "24.00", "240.00"},  // a 0 factor counts 1 too
        {"2", "1", "10", "1", "2", "3", "4.00", "40.00"},
        {"3", "1", "10", "1", "2", "3", "6.00", "60.00"},
        {"4", "1", "10", "2", "2", "3", "26.00", "260.00"},
        {"5", "2", "10", "2", "2", "3", "12.50", "125.00"},
        {"0", "3", "1", "1", "1", "1", "0.33", "3.30"},    // the amount of the shown quantity
        {"0", "0", "2", "", "3", "4", "<untouched>", "<untouched>"},
        {"0", "", "2", "", "3", "4", "<untouched>", "<untouched>"},
        {"0", "abc", "2", "", "3", "4", "<untouched>", "<untouched>"},
        {"6", "1", "2", "", "3", "4", "<untouched>", "<untouched>"},
        {"", "1", "2", "", "3", "4", "<untouched>", "<untouched>"},
    };
    for (const Case &c : cases) {
        const LineCells r = row({{"FTDQTY1", c.t1}, {"FTDQTY2", c.t2}, {"FTDQTY3", c.t3}, {"FTDQTY4", "9"},
                                 {"FPRICE", "10.00"}, {"FQTY", "7"}, {"FAMOUNT", "70.00"}});
        // Index 4 names FTDQTY4, the factor the typed text replaces.
        const LineChange ch = FactorEdited(r, 4, QString::fromLatin1(c.typed), params(c.formula, c.denominator));
        const std::string what = std::string(c.formula) + " / " + c.denominator + " typed " + c.typed;
        // A bad formula or denominator is no refusal: refusedField stays empty even where nothing
        // changes.
        EXPECT_TRUE(ch.refusedField.isEmpty()) << what;
        EXPECT_EQ(cell(ch, "FQTY"), QString::fromLatin1(c.qty)) << what;
        EXPECT_EQ(cell(ch, "FAMOUNT"), QString::fromLatin1(c.amount)) << what;
        EXPECT_FALSE(ch.edited.has_value()) << what;   // the factor stays as typed
    }
}

// Each edit of one of the three cells returns the other derived cell and the edited text
// reformatted through the pattern.
TEST(BillLineRules, QuantityPriceAndAmountCells)
{
    const LineParams p = params();
    // Amount over quantity gives the price; without a quantity both are 0.
    LineChange c = AmountEdited(row({{"FQTY", "4"}, {"FPRICE", "1"}}), QStringLiteral("100"), p);
    // 100 / 4 = 25.00, and the typed amount itself comes back formatted as "100.00".
    EXPECT_EQ(cell(c, "FPRICE"), "25.00");
    EXPECT_EQ(c.edited.value_or(""), "100.00");
    // Without a usable quantity the typed amount is thrown away, not only the price: both come
    // back as "0.00".
    for (const char *qty : {"", "0", "0.00"}) {
        c = AmountEdited(row({{"FQTY", qty}, {"FPRICE", "3"}}), QStringLiteral("100"), p);
        EXPECT_EQ(cell(c, "FPRICE"), "0.00") << qty;
        EXPECT_EQ(c.edited.value_or(""), "0.00") << qty;
    }
    c = AmountEdited(row({{"FQTY", "3"}}), QString(), p);
    EXPECT_EQ(cell(c, "FPRICE"), "0.00");
    EXPECT_EQ(c.edited.value_or(""), "0.00");

    // The quantity as typed times the price; the typed text formatted, an empty one left empty.
    c = QuantityEdited(row({{"FPRICE", "12.5"}}), QStringLiteral(" 3 "), p);
    EXPECT_EQ(cell(c, "FAMOUNT"), "37.50");
    EXPECT_EQ(c.edited.value_or(""), "3.00");
    c = QuantityEdited(row({{"FPRICE", "12.5"}}), QString(), p);
    EXPECT_EQ(cell(c, "FAMOUNT"), "0.00");
    // An empty quantity still sets the amount to 0.00, but the quantity cell gets no rewritten
    // text.
    EXPECT_FALSE(c.edited.has_value());

    // Thousands separators are read as the patterns write them.
    LineParams grouped = p;
    grouped.jinePattern = QStringLiteral("#,##0.00");
    // Only the amount pattern has grouping here. The quantity "1,200.00" reads as 1200, and 1200 ·
    // 2.5 = 3000 is written as "3,000.00". The price pattern, still "#0.00", gives "2.50".
    c = PriceEdited(row({{"FQTY", "1,200.00"}}), QStringLiteral("2.5"), grouped);
    EXPECT_EQ(cell(c, "FAMOUNT"), "3,000.00");
    EXPECT_EQ(c.edited.value_or(""), "2.50");
}

TEST(BillLineRules, TextThatIsNoNumberRefusesTheWholeStep)
{
    const LineParams p = params();
    // Each change is computed while the table is built; the loop only checks what came back.
    struct Case {
        const char *what;
        LineChange change;
        const char *refused;
    };
    const LineCells good = row({{"FQTY", "2"}, {"FPRICE", "3"}, {"FTDQTY1", "2"}});
    const LineCells badPrice = row({{"FQTY", "2"}, {"FPRICE", "x1"}});
    const LineCells badFactor = row({{"FQTY", "2"}, {"FPRICE", "3"}, {"FTDQTY2", "two"}});
    // The first four cases refuse the field that was typed into. The last two refuse a different
    // cell of the row that is no number, even though the typed text is valid: typing 5 as the
    // quantity with the price "x1" names FPRICE.
    const Case cases[] = {
        {"quantity typed", QuantityEdited(good, QStringLiteral("abc"), p), "FQTY"},
        {"price typed", PriceEdited(good, QStringLiteral("1.2.3"), p), "FPRICE"},
        {"amount typed", AmountEdited(good, QStringLiteral("10 yuan"), p), "FAMOUNT"},
        {"factor typed", FactorEdited(good, 1, QStringLiteral("a"), p), "FTDQTY1"},
        {"price in the row", QuantityEdited(badPrice, QStringLiteral("5"), p), "FPRICE"},
        {"another factor in the row", FactorEdited(badFactor, 1, QStringLiteral("5"), p), "FTDQTY2"},
    };
    // A refusal carries no cells, no edited text and no totals refresh, so the caller has nothing
    // to apply.
    for (const Case &c : cases) {
        EXPECT_EQ(c.change.refusedField, QString::fromLatin1(c.refused)) << c.what;
        EXPECT_TRUE(c.change.cells.isEmpty()) << c.what;
        EXPECT_FALSE(c.change.edited.has_value()) << c.what;
        EXPECT_FALSE(c.change.refreshTotals) << c.what;
    }
}

// ---- Product fills -----------------------------------------------------------------------------

namespace {

// Gives fixed product texts with cost price 8 and in-price 9; the price argument stands for the
// looked-up price, and an empty one for a look-up that found none.
ProductAnswer product(qint64 id, const char *price)
{
    ProductAnswer a;
    a.id = id;
    a.info.Barcode = QStringLiteral("6901");
    a.info.Code = QStringLiteral("P1");
    a.info.Name = QStringLiteral("螺丝");
    a.info.Spec = QStringLiteral("M3");
    a.info.Unit = QStringLiteral("个");
    a.info.LinkProperty2 = QStringLiteral("红");
    a.info.QuanPin = QStringLiteral("luosi");
    a.info.CostPrice = QStringLiteral("8");
    a.info.InPrice = QStringLiteral("9");
    a.price = QString::fromLatin1(price);
    return a;
}

} // namespace

TEST(BillLineRules, CodeOfOneProductFillsTheRow)
{
    LineParams p = params();
    p.autoPrice = true;
    p.writesCost = true;
    // The row's stock 5 becomes "0", and FCBPRICE takes the cost "8" as it is, unformatted. The
    // price 12.5 is formatted to 12.50 and times quantity 2 gives 25.00. The typed code itself is
    // left alone.
    const LineCells r = row({{"FBIANMA", "P1"}, {"FQTY", "2"}, {"FSTOCKQTY", "5"}});
    LineChange c = CodeMatched(r, product(7, "12.5"), p);
    EXPECT_EQ(c.productId.value_or(-1), 7);
    EXPECT_EQ(cell(c, "FTIAOMA"), "6901");
    EXPECT_EQ(cell(c, "FNAME"), "螺丝");
    EXPECT_EQ(cell(c, "FXHGG"), "M3");
    EXPECT_EQ(cell(c, "FUNIT"), "个");
    EXPECT_EQ(cell(c, "FLINKPROPERTY1"), "");
    EXPECT_EQ(cell(c, "FLINKPROPERTY2"), "红");
    EXPECT_EQ(cell(c, "FNAME_QUANPIN"), "luosi");
    EXPECT_EQ(cell(c, "FSTOCKQTY"), "0");   // no stock: "0"
    EXPECT_EQ(cell(c, "FCBPRICE"), "8");
    EXPECT_EQ(cell(c, "FPRICE"), "12.50");
    EXPECT_EQ(cell(c, "FAMOUNT"), "25.00");
    EXPECT_EQ(cell(c, "FBIANMA"), "<untouched>");
    EXPECT_TRUE(c.moveToMaterial);

    // No automatic price: prices untouched, the amount from the row's price.
    p.autoPrice = false;
    // Quantity 2 times the row's own price 3 gives 6.00.
    c = CodeMatched(row({{"FQTY", "2"}, {"FPRICE", "3"}}), product(7, "12.5"), p);
    EXPECT_EQ(cell(c, "FPRICE"), "<untouched>");
    EXPECT_EQ(cell(c, "FCBPRICE"), "<untouched>");
    EXPECT_EQ(cell(c, "FAMOUNT"), "6.00");

    // A kind without cost price; a price look-up that gave nothing proposes 0.
    p.autoPrice = true;
    p.writesCost = false;
    c = CodeMatched(row({{"FQTY", "2"}}), product(7, ""), p);
    EXPECT_EQ(cell(c, "FCBPRICE"), "<untouched>");
    EXPECT_EQ(cell(c, "FPRICE"), "0.00");
}

// The second argument says whether the name or spec was emptied; false means a look-up was made.
TEST(BillLineRules, NameOrGuigeLookUp)
{
    LineParams p = params();
    p.autoPrice = true;
    p.writesCost = true;
    // Found: code, barcode, unit and pinyin only when given; properties always; name and spec kept.
    ProductAnswer a = product(4, "10");
    a.info.Unit.clear();
    const LineCells r = row({{"FNAME", "螺丝"}, {"FUNIT", "盒"}, {"FQTY", "3"}, {"FLINKPROPERTY1", "old"}});
    LineChange c = NameSpecLookedUp(r, false, a, p);
    EXPECT_EQ(c.productId.value_or(-1), 4);
    EXPECT_EQ(cell(c, "FBIANMA"), "P1");
    EXPECT_EQ(cell(c, "FUNIT"), "<untouched>");
    EXPECT_EQ(cell(c, "FLINKPROPERTY1"), "");
    EXPECT_EQ(cell(c, "FNAME"), "<untouched>");
    EXPECT_EQ(cell(c, "FPRICE"), "10.00");
    EXPECT_EQ(cell(c, "FAMOUNT"), "30.00");

    // Not found: id 0, the row's texts stay, the linked properties are emptied.
    c = NameSpecLookedUp(r, false, ProductAnswer{}, p);
    EXPECT_EQ(c.productId.value_or(-1), 0);
    EXPECT_EQ(cell(c, "FBIANMA"), "<untouched>");
    EXPECT_EQ(cell(c, "FLINKPROPERTY1"), "");
    EXPECT_EQ(cell(c, "FSTOCKQTY"), "0");
    EXPECT_EQ(cell(c, "FPRICE"), "0.00");

    // Emptied: the product id stays, the price becomes 0; without the automatic price nothing.
    c = NameSpecLookedUp(r, true, ProductAnswer{}, p);
    EXPECT_FALSE(c.productId.has_value());
    EXPECT_EQ(cell(c, "FPRICE"), "0.00");
    EXPECT_EQ(cell(c, "FAMOUNT"), "0.00");
    EXPECT_EQ(cell(c, "FCBPRICE"), "<untouched>");
    p.autoPrice = false;
    // With no automatic price, an emptied name or spec produces no cells at all.
    EXPECT_TRUE(NameSpecLookedUp(r, true, ProductAnswer{}, p).cells.isEmpty());
}

TEST(BillLineRules, AddedProductRow)
{
    LineParams p = params();
    p.autoPrice = true;
    p.writesCost = true;
    p.headerDiscount = true;
    p.inputQty = QStringLiteral("1");
    const LineCells r = row({{"FDESCRIPTION", "keep"}, {"FZHEKOULV", "90"}, {"FQTY", "5"}});
    // The default quantity "1" replaces the row's 5, so the amount is 1 · 12.50. With header
    // discount on, the row's rate 90 is emptied and its discount amount set to 0.00, while the
    // description survives.
    LineChange c = ProductAdded(r, product(3, "12.5"), p);
    EXPECT_EQ(c.productId.value_or(-1), 3);
    EXPECT_EQ(cell(c, "FBIANMA"), "P1");
    EXPECT_EQ(cell(c, "FQTY"), "1.00");
    EXPECT_EQ(cell(c, "FPRICE"), "12.50");
    EXPECT_EQ(cell(c, "FAMOUNT"), "12.50");
    EXPECT_EQ(cell(c, "FCBPRICE"), "8");
    EXPECT_EQ(cell(c, "FZHEKOULV"), "");
    EXPECT_EQ(cell(c, "FZHEKOUAMOUNT"), "0.00");
    EXPECT_EQ(cell(c, "FDESCRIPTION"), "<untouched>");

    // No default quantity: quantity empty, amount 0.
    p.inputQty.clear();
    c = ProductAdded(r, product(3, "12.5"), p);
    EXPECT_EQ(cell(c, "FQTY"), "");
    EXPECT_EQ(cell(c, "FAMOUNT"), "0.00");

    // The purchase bill: its own price, no cost and no discount cells.
    p.writesCost = false;
    p.headerDiscount = false;
    p.inputQty = QStringLiteral("2");
    // Quantity 2 from inputQty times the price 9 gives 18.00, and the discount cells the row had
    // stay as they were.
    c = ProductAdded(r, product(3, "9"), p);
    EXPECT_EQ(cell(c, "FPRICE"), "9.00");
    EXPECT_EQ(cell(c, "FAMOUNT"), "18.00");
    EXPECT_EQ(cell(c, "FCBPRICE"), "<untouched>");
    EXPECT_EQ(cell(c, "FZHEKOULV"), "<untouched>");
    EXPECT_EQ(cell(c, "FZHEKOUAMOUNT"), "<untouched>");
}

// ---- Header discount ---------------------------------------------------------------------------

namespace {

// The first value is the row's product id (0 means no product) and the second its amount text; the
// rate and discount texts start empty.
QList<DiscountRow> amounts(std::initializer_list<std::pair<qint64, const char *>> rows)
{
    QList<DiscountRow> out;
    for (const auto &r : rows)
        out.append(DiscountRow{r.first, QString::fromLatin1(r.second), QString(), QString()});
    return out;
}

// Collects each row's discount text in row order, so a whole spread can be compared in one
// assertion.
QStringList discounts(const HeaderDiscount &d)
{
    QStringList out;
    for (const DiscountRow &r : d.rows)
        out << r.discount;
    return out;
}

} // namespace

TEST(BillLineRules, HeaderDiscountSpreadsExactly)
{
    LineParams p = params();
    p.jinePattern = QStringLiteral("#,##0.00");

    // 1,000.00 at 90 gives 900.00; blank total and rate give 0.00, and a rate that is no number
    // gives no value.
    EXPECT_EQ(CalcDiscountedTotal(QStringLiteral("1,000.00"), QStringLiteral("90"), p.jinePattern).value_or(""),
              "900.00");
    EXPECT_EQ(CalcDiscountedTotal(QString(), QString(), p.jinePattern).value_or(""), "0.00");
    EXPECT_FALSE(CalcDiscountedTotal(QStringLiteral("100"), QStringLiteral("abc"), p.jinePattern).has_value());

    // In these cases a fourth argument of 2 lets the rate decide and 1 lets the typed discounted
    // total decide. Here 10 % of 600 and 400 gives 60.00 and 40.00.
    HeaderDiscount d = ApplyHeaderDiscount(QStringLiteral("1,000.00"), QStringLiteral("900.00"),
                                           QStringLiteral("90"), 2, amounts({{1, "600.00"}, {2, "400.00"}}), p);
    EXPECT_EQ(d.discounted, "900.00");
    EXPECT_EQ(d.rate, "90");
    EXPECT_EQ(discounts(d), QStringList({"60.00", "40.00"}));
    EXPECT_EQ(d.rows[1].rate, "90");

    // The rounding remainder goes to data row 1.
    d = ApplyHeaderDiscount(QStringLiteral("99.99"), QString(), QStringLiteral("90"), 2,
                            amounts({{1, "33.33"}, {2, "33.33"}, {3, "33.33"}}), p);
    EXPECT_EQ(d.discounted, "89.99");
    EXPECT_EQ(discounts(d), QStringList({"3.34", "3.33", "3.33"}));

    // A typed discounted total sets the rate.
    d = ApplyHeaderDiscount(QStringLiteral("1,000.00"), QStringLiteral("850"), QStringLiteral("100.00"), 1,
                            amounts({{1, "600.00"}, {2, "400.00"}}), p);
    EXPECT_EQ(d.rate, "85.000000");
    EXPECT_EQ(d.discounted, "850.00");
    EXPECT_EQ(discounts(d), QStringList({"90.00", "60.00"}));

    // The discounted total equal to the total: rate 100, no discount.
    d = ApplyHeaderDiscount(QStringLiteral("1,000.00"), QStringLiteral("1,000.00"), QStringLiteral("85"), 1,
                            amounts({{1, "600.00"}, {2, "400.00"}}), p);
    EXPECT_EQ(d.rate, "100.000000");
    EXPECT_EQ(discounts(d), QStringList({"0.00", "0.00"}));
    // A line's rate cell keeps the decimals it showed: the header's trailing zeros go, its value stays.
    QList<DiscountRow> shown = amounts({{1, "600.00"}, {2, "400.00"}, {3, "1.00"}});
    shown[0].rate = QStringLiteral("100.00");
    shown[1].rate = QStringLiteral("95");
    for (const char *rate : {"85.000000", "87.654300"}) {
        d = ApplyHeaderDiscount(QStringLiteral("1,001.00"), QString(), QString::fromLatin1(rate), 2, shown, p);
        EXPECT_EQ(d.rate, rate);
        const bool whole = QByteArray(rate) == "85.000000";
        EXPECT_EQ(d.rows[0].rate, whole ? "85.00" : "87.6543");
        EXPECT_EQ(d.rows[1].rate, whole ? "85" : "87.6543");
        EXPECT_EQ(d.rows[2].rate, rate) << "an empty cell takes the rate as it is";
    }
    // Total 0: the rate stays, row 1 takes the whole difference.
    d = ApplyHeaderDiscount(QStringLiteral("0.00"), QStringLiteral("50"), QStringLiteral("95"), 1,
                            amounts({{1, ""}}), p);
    EXPECT_EQ(d.rate, "95");
    EXPECT_EQ(d.discounted, "50.00");
    EXPECT_EQ(discounts(d), QStringList({"-50.00"}));

    // Rows without a product keep their cells (and count in the sum); row 1 takes the remainder
    // whether or not it holds a product. Texts that are no number fall back.
    QList<DiscountRow> rows = amounts({{0, "100"}, {5, "200.00"}, {0, "50"}});
    rows[0].discount = QStringLiteral("1.00");
    rows[2].discount = QStringLiteral("2.00");
    d = ApplyHeaderDiscount(QStringLiteral("300"), QStringLiteral("x"), QStringLiteral("rate?"), 2, rows, p);
    EXPECT_EQ(d.rate, "100.00");
    EXPECT_EQ(d.discounted, "300.00");
    EXPECT_EQ(d.rows[0].rate, "");
    EXPECT_EQ(discounts(d), QStringList({"-2.00", "0.00", "2.00"}));
}

// ---- Policies ----------------------------------------------------------------------------------

TEST(BillLinePolicy, OneRowPerGoodsKind)
{
    struct Case {
        int kind;
        const char *table;
        int permission;
        BillLinePolicy::Price price;
        bool cost, discount, renumber;
        SysPara autoPrice;
    };
    const Case cases[] = {
        {103, "cqsalebill", 110211, BillLinePolicy::Price::Sale, true, true, true, SysPara::AutoGetSaveFHPrice},
        {102, "cqorderbill", 110111, BillLinePolicy::Price::Sale, true, true, false, SysPara::AutoGetSaveFHPrice},
        {112, "cqcgbill", 120211, BillLinePolicy::Price::Purchase, false, false, true,
         SysPara::AutoGetSaveJHPrice},
    };
    // Exactly three kinds have a line policy, and each must also be a known bill kind.
    ASSERT_EQ(BillLinePolicies().size(), 3);
    for (const Case &c : cases) {
        const BillLinePolicy *p = FindBillLinePolicy(c.kind);
        ASSERT_NE(p, nullptr) << c.kind;
        ASSERT_NE(FindBillKind(c.kind), nullptr) << c.kind;
        EXPECT_EQ(p->gridTable(), QString::fromLatin1(c.table));
        EXPECT_EQ(p->addPermission(), c.permission);
        EXPECT_EQ(p->price, c.price);
        EXPECT_EQ(p->writesCost, c.cost);
        EXPECT_EQ(p->headerDiscount, c.discount);
        EXPECT_EQ(p->renumberOnAddMove, c.renumber);
        EXPECT_EQ(p->autoPrice, c.autoPrice);
    }
    // Kind 104 has no line policy, so callers must handle a null result.
    EXPECT_EQ(FindBillLinePolicy(104), nullptr);
    EXPECT_TRUE(FindBillLinePolicy(102)->discountWritableInView);
    EXPECT_FALSE(FindBillLinePolicy(103)->discountWritableInView);

    // Numeric save fields and their defaults.
    const BillLinePolicy *sale = FindBillLinePolicy(103);
    EXPECT_EQ(sale->numericSaveField("fqty")->defaultText, "0.00");
    EXPECT_EQ(sale->numericSaveField("FZHEKOULV")->defaultText, "100");
    EXPECT_EQ(sale->numericSaveField("FQUOTEINTERID")->source, "FSaleOrderInterID");
    EXPECT_EQ(FindBillLinePolicy(102)->numericSaveField("FQTY")->defaultText, "0");
    EXPECT_EQ(FindBillLinePolicy(102)->numericSaveField("FORDERQTY"), nullptr);
    EXPECT_EQ(FindBillLinePolicy(112)->numericSaveField("FZHEKOULV"), nullptr);
    EXPECT_EQ(FindBillLinePolicy(112)->numericSaveField("FUNIT"), nullptr);
}

// ---- Line model --------------------------------------------------------------------------------

TEST(BillLinesModel, ColumnsByFieldNameAndTheHiddenColumn)
{
    BillLinesModel m;
    m.setColumns({col("FROWID", "行号", 0), col("FBIANMA", "商品编码"), col("FQTY", "数量")});
    m.reset(2);
    // One more column than set: column 0 is hidden, so FROWID sits at 1 and FQTY at 3.
    EXPECT_EQ(m.columnCount(), 4);
    // The look-up ignores case; a field the model lacks maps to the hidden column 0.
    EXPECT_EQ(GetColIndexByFieldName(&m, QStringLiteral("fqty")), 3);
    EXPECT_EQ(m.column(QStringLiteral("FPRICE")), 0);
    // A write to an absent field lands in the hidden column; the rules' view of the row lacks it.
    m.setCell(0, QStringLiteral("FPRICE"), QStringLiteral("9"));
    // The write to the absent FPRICE lands in the hidden column. Reading any other absent field,
    // such as FCBPRICE, returns that same "9".
    EXPECT_EQ(m.text(0, 0), "9");
    EXPECT_EQ(m.cell(0, QStringLiteral("FCBPRICE")), "9");
    EXPECT_FALSE(m.lineCells(0).has(QStringLiteral("FPRICE")));
    // A change to an absent field is dropped.
    LineChange c;
    c.set(QStringLiteral("FCBPRICE"), QStringLiteral("1"));
    c.set(QStringLiteral("FQTY"), QStringLiteral("2.00"));
    // The hidden column keeps "9", so FCBPRICE's "1" was not written there, while the known FQTY
    // was.
    m.apply(0, c);
    EXPECT_EQ(m.text(0, 0), "9");
    EXPECT_EQ(m.cell(0, QStringLiteral("FQTY")), "2.00");
    // Read-only columns and column 0 are not editable.
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m.flags(m.index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), "商品编码");
}

TEST(BillLinesModel, RowsMoveAsBlocksAndRenumber)
{
    BillLinesModel m;
    m.setColumns({col("FROWID", "行号", 0), col("FNAME", "名称"), col("FXHGG", "规格")});
    m.reset(4);
    // Product ids 1 to 4 follow the names, so the moves can be checked to carry ids with their
    // rows.
    const char *names[] = {"a", "b", "c", "d"};
    for (int r = 0; r < 4; ++r) {
        m.setCell(r, QStringLiteral("FNAME"), QString::fromLatin1(names[r]));
        m.setProductId(r, r + 1);
    }
    const auto order = [&m] {
        QString s;
        for (int r = 0; r < m.rowCount(); ++r)
            s += m.cell(r, QStringLiteral("FNAME"));
        return s;
    };
    // Rows 2..3 (model 1..2) up: the old row 1 goes below them.
    EXPECT_TRUE(m.moveBlockUp(1, 2));
    // Moving "b,c" up puts "a" beneath them, and its id 1 moves with it to row 2.
    EXPECT_EQ(order(), "bcad");
    EXPECT_EQ(m.productId(2), 1);
    // A block already at the top cannot go up; likewise a block at the bottom cannot go down.
    EXPECT_FALSE(m.moveBlockUp(0, 1));
    EXPECT_TRUE(m.moveBlockDown(0, 1));
    EXPECT_EQ(order(), "abcd");
    EXPECT_FALSE(m.moveBlockDown(2, 3));

    m.renumber();
    // Renumbering writes 1 to 4 into FROWID, column 1 of the model.
    EXPECT_EQ(m.columnTexts(1), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(m.lastNamedRow(), 3);
    // Emptying clears the name and the product id; a spec of blanks does not count as a named row.
    m.emptyRow(3);
    EXPECT_EQ(m.productId(3), 0);
    EXPECT_EQ(m.lastNamedRow(), 2);
    m.setCell(3, QStringLiteral("FXHGG"), QStringLiteral("  "));
    EXPECT_EQ(m.lastNamedRow(), 2);
    EXPECT_TRUE(m.removeDataRow(0));
    m.renumber();
    EXPECT_EQ(order(), "bc");
    // After "a" is removed, three rows remain, the last one emptied, and all three are renumbered.
    EXPECT_EQ(m.columnTexts(1), QStringList({"1", "2", "3"}));

    // New columns keep the rows' texts by position.
    m.setColumns({col("FROWID", "行号", 0), col("FNAME", "名称")});
    EXPECT_EQ(order(), "bc");
}

// The save rules of the goods documents as tables (what is refused, with which text, and where the
// focus goes), and the line model under Qt's model checker. No server, no window.
#include "common/bill/BillLineEntry.h"
#include "common/bill/BillLinesModel.h"
#include "common/bill/BillSaveRules.h"
#include "common/QtPrint.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace tavrin;

namespace bill_save_rules_test {

// Field names are upper-cased on insert so the rules can find them whatever case the test writes;
// the model id defaults to 1.
BillLineValues line(std::initializer_list<std::pair<const char *, const char *>> cells, qint64 modelId = 1)
{
    BillLineValues l;
    l.modelId = modelId;
    for (const auto &c : cells)
        l.cells.insert(QString::fromLatin1(c.first).toUpper(), QString::fromUtf8(c.second));
    return l;
}

TEST(BillSaveRules, MerchantThenNumber)
{
    struct Case {
        const char *merchant, *number, *text;
        BillFocus focus;
    };
    const Case cases[] = {
        {"0", "XS1", "必须输入【客户名称】！", BillFocus::Merchant},
        {" ", "", "必须输入【客户名称】！", BillFocus::Merchant},   // the merchant is asked for first
        {"7", "  ", "必须输入【发货单号】！", BillFocus::BillNo},
        {"7", "XS1", "", BillFocus::None},
    };
    for (const Case &c : cases) {
        // The merchant caption's trailing colon is dropped inside 【】 in the message; the bill
        // number's message is passed in whole. A merchant of "0" or blanks counts as missing.
        const BillRefusal r = CheckBillHead(QString::fromUtf8(c.merchant), QStringLiteral("客户名称:"),
                                            QString::fromUtf8(c.number), QStringLiteral("必须输入【发货单号】！"));
        EXPECT_EQ(r.text, QString::fromUtf8(c.text)) << c.merchant << "|" << c.number;
        EXPECT_EQ(r.focus, c.focus) << c.merchant << "|" << c.number;
        EXPECT_FALSE(r.warning);
    }
    EXPECT_EQ(CheckBillHasLines({}).text, "必须在表格至少录入一个商品！");
    // One line suffices even with no cells, since only the number of lines is checked.
    EXPECT_FALSE(CheckBillHasLines({line({})}).refused());
}

TEST(BillSaveRules, RequiredColumnsNameTheLastIncompleteColumnAndFocusItsCell)
{
    TCols qty, unit, memo;
    qty.ffieldname = QStringLiteral("FQTY");
    qty.fshowname = QStringLiteral("数量");
    qty.FEDITORTYPE = QStringLiteral("edFloat");
    qty.FNULL = 1;
    unit.ffieldname = QStringLiteral("FUNIT");
    unit.fshowname = QStringLiteral("单位");
    unit.FNULL = 1;
    memo.ffieldname = QStringLiteral("fdescription");   // not required
    // Only the columns with FNULL 1 are kept, in grid order; the edFloat editor marks the quantity
    // as a number column.
    const QList<BillRequiredColumn> required = RequiredColumnsOf({qty, memo, unit});
    ASSERT_EQ(required.size(), 2);
    EXPECT_TRUE(required[0].number);
    EXPECT_FALSE(required[1].number);

    struct Case {
        const char *name;
        QList<BillLineValues> lines;
        const char *caption;   // "": no refusal
        int line;
        const char *field;
    };
    // In a number column, "0.00" and empty count as missing. In a text column only blanks do, so
    // "0" passes. When several cells are missing, the refusal names the last column in grid order
    // and the line where it is missing.
    const QList<Case> cases = {
        {"all filled", {line({{"FQTY", "2"}, {"FUNIT", "个"}})}, "", -1, ""},
        {"0 in a number column", {line({{"FQTY", "2"}, {"FUNIT", "个"}}), line({{"FQTY", "0.00"}, {"FUNIT", "个"}})},
         "数量", 1, "FQTY"},
        {"blank text cell", {line({{"FQTY", "2"}, {"FUNIT", " "}})}, "单位", 0, "FUNIT"},
        {"both: the last column in grid order", {line({{"FQTY", ""}, {"FUNIT", "个"}}), line({{"FQTY", "1"}})},
         "单位", 1, "FUNIT"},
        {"no number is left to the batch", {line({{"FQTY", "abc"}, {"FUNIT", "个"}})}, "", -1, ""},
        {"0 in a text column passes", {line({{"FQTY", "1,200.00"}, {"FUNIT", "0"}})}, "", -1, ""},
    };
    for (const Case &c : cases) {
        const BillRefusal r = CheckRequiredColumns(c.lines, required);
        // An empty caption marks a case that must pass.
        if (!*c.caption) {
            EXPECT_FALSE(r.refused()) << c.name << ": " << r.text.toStdString();
            continue;
        }
        EXPECT_EQ(r.text, QStringLiteral("【%1】列数据录入不完整，请检查！").arg(QString::fromUtf8(c.caption))) << c.name;
        EXPECT_EQ(r.focus, BillFocus::Cell) << c.name;
        EXPECT_EQ(r.line, c.line) << c.name;
        EXPECT_EQ(r.field, QString::fromLatin1(c.field)) << c.name;
        EXPECT_TRUE(r.warning) << c.name;
    }
}

TEST(BillSaveRules, HeaderAmountsAndTheDiscountsConsistency)
{
    struct Amounts {
        const char *discounted, *rate;
        const char *text;   // "": accepted
        BillFocus focus;
        const char *discountedAfter, *rateAfter;
    };
    const Amounts amounts[] = {
        {" 900.00 ", " 90 ", "", BillFocus::None, "900.00", "90"},
        {"", "", "", BillFocus::None, "1,000.00", "100.00"},   // blanks: the total, no discount
        {"9x", "90", "【折后金额】录入错误！", BillFocus::Discounted, "9x", "90"},
        {"900", "abc", "【折扣率】录入错误！", BillFocus::Rate, "900", "abc"},
    };
    for (const Amounts &a : amounts) {
        // The total is padded with spaces to show it is trimmed; blank fields take the total
        // "1,000.00" and the rate "100.00". A text that is no number stays as typed, and the focus
        // goes to it.
        BillTotalsText t;
        t.amount = QStringLiteral(" 1,000.00 ");
        t.discounted = QString::fromUtf8(a.discounted);
        t.rate = QString::fromUtf8(a.rate);
        const BillRefusal r = CheckHeaderAmounts(t);
        EXPECT_EQ(r.text, QString::fromUtf8(a.text)) << a.discounted << "|" << a.rate;
        EXPECT_EQ(r.focus, a.focus) << a.discounted << "|" << a.rate;
        EXPECT_EQ(t.discounted, QString::fromUtf8(a.discountedAfter));
        EXPECT_EQ(t.rate, QString::fromUtf8(a.rateAfter));
    }

    // Three lines of 33.33 at 90 %: 89.99 + 3.34 + 3.33 + 3.33 = 99.99.
    QList<BillLineValues> lines = {line({{"FAMOUNT", "33.33"}, {"FZHEKOUAMOUNT", "3.34"}}),
                                   line({{"FAMOUNT", "33.33"}, {"FZHEKOUAMOUNT", "3.33"}}),
                                   line({{"FAMOUNT", "33.33"}, {"FZHEKOUAMOUNT", "3.33"}})};
    // 89.99 + 10.00 of line discounts equals the 99.99 of the amounts.
    EXPECT_FALSE(CheckDiscountConsistency(lines, QStringLiteral("89.99")).refused());
    EXPECT_FALSE(CheckDiscountConsistency(lines, QStringLiteral("89.990049")).refused());   // 4 decimals
    // 90.00 + 10.00 = 100.00 misses the 99.99 total, and the focus goes to the bill number.
    const BillRefusal off = CheckDiscountConsistency(lines, QStringLiteral("90.00"));
    EXPECT_TRUE(off.text.startsWith("【折扣率】【折扣金额】运算错误！")) << off.text.toStdString();
    EXPECT_EQ(off.focus, BillFocus::BillNo);
    // Thousands separators are read; lines without discounts need the whole total.
    EXPECT_FALSE(CheckDiscountConsistency({line({{"FAMOUNT", "1,000.00"}})}, QStringLiteral("1,000")).refused());
    EXPECT_TRUE(CheckDiscountConsistency({line({{"FAMOUNT", "1,000.00"}})}, QStringLiteral("999.99")).refused());
}

// Qt's model checker watches the line model through every kind of change the grid makes.
TEST(BillLinesModel, PassesQtsModelChecks)
{
    QStringList failures;
    // The handler must be a plain function pointer, so the captureless lambda reaches the list
    // through a static pointer instead of a capture.
    static QStringList *sink = nullptr;
    sink = &failures;
    // The tester runs in Warning mode, so its failures arrive as warnings and are collected here
    // instead of aborting.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &m) {
        if (type != QtDebugMsg && sink)
            sink->append(m);
    });
    {
        // The inner block destroys the tester and model before the previous handler returns, so
        // complaints during teardown are caught too.
        BillLinesModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Warning);
        TCols rowId, name, qty;
        rowId.ffieldname = QStringLiteral("FROWID");
        name.ffieldname = QStringLiteral("FNAME");
        name.FReadOnly = -1;
        qty.ffieldname = QStringLiteral("FQTY");
        qty.FReadOnly = -1;
        // Columns 2 and 3 are editable, and setData writes the names through the tester-watched
        // path; the steps then exercise appends, moves, removal, emptying, renumbering, column
        // changes and an empty column list.
        m.setColumns({rowId, name, qty});
        m.reset(4);
        for (int r = 0; r < 4; ++r)
            m.setData(m.index(r, 2), QStringLiteral("p%1").arg(r));
        m.appendRow();
        m.moveBlockUp(1, 2);
        m.moveBlockDown(0, 1);
        m.removeDataRow(0);
        m.emptyRow(1);
        m.renumber();
        m.setColumns({rowId, qty});
        m.reset(1);
        m.setColumns({});
    }
    qInstallMessageHandler(previous);
    // The sink is cleared after the handler is restored, so no later message can reach the
    // destroyed list.
    sink = nullptr;
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
}

} // namespace bill_save_rules_test

/*
 * Tests the SQL text helpers: string quoting, strict parsers that turn typed numbers and ids into
 * optional values, and FormatFloat with display patterns, including the precision patterns held in
 * the global gSysParas. A parser gives an empty optional rather than a partial value, so text
 * carrying anything beyond a number yields nothing to build SQL from. EmptyText chooses whether
 * blank text counts as zero or as an error.
 */
#include "common/SqlText.h"
#include "server/uniType.h"

#include "QtPrint.h"

#include <gtest/gtest.h>

using namespace tavrin;

TEST(SqlText, QuotesAreDoubledAndCrLfCannotSplitABatch)
{
    EXPECT_EQ(SqlQuote(QString()), "''");
    EXPECT_EQ(SqlQuote(QStringLiteral("O'Brien")), "'O''Brien'");
    EXPECT_EQ(SqlQuote(QStringLiteral("'); drop table x; --")), "'''); drop table x; --'");
    EXPECT_EQ(SqlEscape(QStringLiteral("a'b")), "a''b");
    const QString q = SqlQuote(QStringLiteral("line1\r\nline2\rline3\nline4"));
    EXPECT_FALSE(q.contains(QStringLiteral("\r\n")));
    EXPECT_EQ(q, "'line1'||char(13,10)||'line2\rline3\nline4'");
    // The double-quote form doubles inner quotes and splits on CR LF in the same way.
    EXPECT_EQ(SqlDoubleQuote(QStringLiteral("say \"hi\"\r\n")), "\"say \"\"hi\"\"\"||char(13,10)||\"\"");
}

TEST(SqlText, StrictNumberParse)
{
    struct Case { const char *text; bool ok; double value; };
    // By default empty and blank text parse as 0. Thousands separators, a sign, a bare leading or
    // trailing point and an exponent are accepted, while hex, inf, nan, inner spaces and trailing
    // text are refused.
    const Case cases[] = {
        {"", true, 0}, {"   ", true, 0}, {"12", true, 12}, {" 1,234.50 ", true, 1234.5},
        {"-0.5", true, -0.5}, {"+3", true, 3}, {".5", true, 0.5}, {"5.", true, 5}, {"1e3", true, 1000},
        {"12abc", false, 0}, {"1.2.3", false, 0}, {"abc", false, 0}, {"-", false, 0}, {".", false, 0},
        {"1 2", false, 0}, {"0x10", false, 0}, {"inf", false, 0}, {"nan", false, 0}, {"1;drop", false, 0},
    };
    for (const Case &c : cases) {
        const auto v = ParseNumber(QString::fromUtf8(c.text));
        ASSERT_EQ(v.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
        }
    }
    EXPECT_FALSE(ParseNumber(QString(), EmptyText::IsError).has_value());
    EXPECT_EQ(ParseInteger(QStringLiteral("1,000")).value(), 1000);
    EXPECT_FALSE(ParseInteger(QStringLiteral("1.5")).has_value());
    EXPECT_EQ(ParseInteger(QString()).value(), 0);

    // SqlNumber returns normalized text: separators and the plus sign are removed, but the
    // decimals are kept as typed ("1234.50", not "1234.5").
    EXPECT_EQ(SqlNumber(QStringLiteral(" 1,234.50")).value(), "1234.50");
    EXPECT_EQ(SqlNumber(QStringLiteral("+7")).value(), "7");
    EXPECT_EQ(SqlNumber(QString()).value(), "0");
    EXPECT_FALSE(SqlNumber(QStringLiteral("1) or (1=1")).has_value());
    EXPECT_FALSE(SqlNumber(QString(), EmptyText::IsError).has_value());

    EXPECT_EQ(ParseInt32(QStringLiteral("2147483647")).value(), 2147483647);
    EXPECT_FALSE(ParseInt32(QStringLiteral("2147483648")).has_value());
    EXPECT_EQ(ParseInt32(QStringLiteral("-12")).value(), -12);
    // ParseInt32 accepts a "$" hex prefix, so "$1F" is 31. Unlike ParseNumber, it refuses a
    // trailing space and empty text.
    EXPECT_EQ(ParseInt32(QStringLiteral("$1F")).value(), 31);
    EXPECT_FALSE(ParseInt32(QStringLiteral("12 ")).has_value());
    EXPECT_FALSE(ParseInt32(QString()).has_value());
}

// Rounding rule: the shortest decimal text of the double, cut to 15 significant digits, rounded
// half away from zero at the shown decimals.
TEST(SqlText, FormatFloatPatternsAndHalfWayValues)
{
    struct Case { const char *pattern; double value; const char *text; };
    // Trace for 1.005: its shortest text is "1.005", and rounding half away from zero at two
    // decimals gives "1.01". For 1e15 + 0.25 the shortest text is "1000000000000000.2", which, cut
    // to 15 significant digits, loses the ".2", so the result ends in ".0".
    const Case cases[] = {
        {"0.00", 0.005, "0.01"},
        {"0.00", 1.005, "1.01"},
        {"0.00", 2.675, "2.68"},
        {"0.00", 1.015, "1.02"},
        {"0.00", -1.005, "-1.01"},
        {"0", -0.5, "-1"},
        {"0", 0.5, "1"},
        {"0", 2.5, "3"},
        {"0.00", -0.004, "0.00"},
        {"0.00", 0.1 + 0.2, "0.30"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0.00", 999.995, "1,000.00"},
        {"#,##0.00", 0, "0.00"},
        {"#,##0.00", 0.5, "0.50"},
        {"#,##0", 1234.5, "1,235"},
        {"0.000000", 0.1234565, "0.123457"},
        {"0.000000", 1, "1.000000"},
        {"#0.00", 12.3, "12.30"},
        {"#0.##", 12.3, "12.3"},
        {"#0.##", 12, "12"},
        {"#.##", 0.5, ".5"},
        {"0000", 42, "0042"},
        {"0.0", 1e15 + 0.25, "1000000000000000.0"},   // 15 significant digits first
        {"0.00;(0.00)", -3.456, "(3.46)"},
        {"0.00;(0.00);'zero'", 0.001, "zero"},
        {"'¥'#,##0.00", 1234.5, "¥1,234.50"},
        {"0.00元", 3, "3.00元"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.pattern), c.value), QString::fromUtf8(c.text))
            << c.pattern << " " << c.value;
    // An empty pattern gives the shortest text after the 15-digit cut, so 0.30000000000000004
    // shows as "0.3".
    EXPECT_EQ(FormatFloat(QString(), 0.1 + 0.2), "0.3");
    EXPECT_EQ(FormatFloat(QString(), -12.5), "-12.5");
    EXPECT_EQ(FormatFloat(QString(), 0), "0");
}

TEST(SqlText, DisplayNumbersReadBack)
{
    // Each value has at most two decimals, so the "#,##0.00" text holds it exactly and reads back
    // equal.
    for (double v : {0.0, 1234567.89, -1234.5, 0.01, 99999.99}) {
        const QString shown = FormatFloat(QStringLiteral("#,##0.00"), v);
        ASSERT_TRUE(ReadDisplayNumber(shown).has_value()) << shown.toStdString();
        EXPECT_DOUBLE_EQ(*ReadDisplayNumber(shown), v);
    }
    EXPECT_EQ(ReadDisplayNumber(QString()).value(), 0);
    EXPECT_FALSE(ReadDisplayNumber(QStringLiteral("1,2x")).has_value());
}

TEST(SqlText, PrecisionPatternsOfTheSystem)
{
    // gSysParas is global, so it is saved here and restored at the end. A failing EXPECT does not
    // return early, so the restore still runs.
    const TSysParas saved = gSysParas;
    gSysParas.set(SysPara::qtyround, QStringLiteral("#,##0.000"));
    gSysParas.set(SysPara::priceround, QStringLiteral("0.0000"));
    gSysParas.set(SysPara::jineround, QStringLiteral("#,##0.00"));
    gSysParas.set(SysPara::zhekoulvround, QString());
    EXPECT_EQ(FormatQty(1234.5), "1,234.500");
    // 2.00005 has the shortest text "2.00005", and rounding half away at four decimals gives
    // "2.0001".
    EXPECT_EQ(FormatPrice(2.00005), "2.0001");
    EXPECT_EQ(FormatJine(-0.005), "-0.01");
    EXPECT_EQ(FormatZhekoulv(0.9), "0.900000");
    gSysParas = saved;
}

TEST(SqlText, SqlIdTakesOnlyWholeNumbers)
{
    struct Case {
        const char *text;
        const char *id;   // nullptr: no id
    };
    // Only whole numbers are ids. Leading zeros and a plus sign are dropped, and a value too large
    // for the id type is refused, as is any separator, decimal point, exponent or trailing text.
    const Case cases[] = {
        {"7", "7"},   {" 12 ", "12"}, {"007", "7"},       {"-3", "-3"},     {"+4", "4"},
        {"", nullptr}, {"  ", nullptr}, {"1,234", nullptr}, {"1.0", nullptr}, {"1e3", nullptr},
        {"7 or 1=1", nullptr}, {"0x10", nullptr}, {"99999999999999999999", nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<QString> id = SqlId(QString::fromUtf8(c.text));
        if (c.id)
            EXPECT_EQ(id.value_or("none"), QString::fromUtf8(c.id)) << c.text;
        else
            EXPECT_FALSE(id.has_value()) << c.text;
    }
    // With EmptyText::IsZero, blank text becomes the id "0".
    EXPECT_EQ(SqlId(" ", EmptyText::IsZero).value_or("none"), "0");
}

TEST(SqlText, SqlPositiveIdTakesOnlyStoredRowIds)
{
    // SqlPositiveId also refuses zero and negatives, and it normalizes "007" to "7".
    for (const char *id : {"1", " 12 ", "007"})
        EXPECT_TRUE(SqlPositiveId(QString::fromUtf8(id)).has_value()) << id;
    EXPECT_EQ(SqlPositiveId("007").value_or("none"), "7");
    for (const char *none : {"0", "-3", "", "1,2", "1.0", "0x10", "7 or 1=1"})
        EXPECT_FALSE(SqlPositiveId(QString::fromUtf8(none)).has_value()) << none;
}

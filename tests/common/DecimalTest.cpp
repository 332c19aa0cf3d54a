// Exact decimals: parse, round, format and sum as amounts are read, shown and added up.
#include "common/Decimal.h"

#include "QtPrint.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Parses with blank text treated as an error and records a failure in the calling test. It returns
// a zero Decimal instead of stopping, so the remaining cases still run.
Decimal dec(const char *text)
{
    const auto d = Decimal::parse(QString::fromUtf8(text), EmptyText::IsError);
    EXPECT_TRUE(d.has_value()) << text;
    return d.value_or(Decimal());
}

} // namespace

TEST(Decimal, ParseIsStrictAndExact)
{
    // The cases show that the default parse reads blank text as zero and accepts thousands commas,
    // exponents and surrounding spaces. It refuses trailing text, hex, inf and nan, an exponent
    // too large to hold (1e400) and full-width digits.
    struct Case { const char *text; const char *plain; };   // plain nullptr: no number
    const Case cases[] = {
        {"", "0"}, {"   ", "0"}, {"12", "12"}, {"1,234.5", "1234.5"}, {" 1,234.50 ", "1234.5"},
        {"-0.5", "-0.5"}, {"+3", "3"}, {".5", "0.5"}, {"5.", "5"}, {"1e3", "1000"}, {"2.5E-3", "0.0025"},
        {"-0", "0"}, {"0.000", "0"}, {"99999999999.995", "99999999999.995"}, {"007", "7"},
        {"0.1234567890123456789", "0.1234567890123456789"},
        {"12abc", nullptr}, {"1.2.3", nullptr}, {"abc", nullptr}, {"-", nullptr}, {".", nullptr},
        {"1 2", nullptr}, {"0x10", nullptr}, {"inf", nullptr}, {"nan", nullptr}, {"1;drop", nullptr},
        {"1e", nullptr}, {"e5", nullptr}, {"+-1", nullptr}, {"1e400", nullptr}, {"１２", nullptr},
    };
    for (const Case &c : cases) {
        const auto d = Decimal::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(d.has_value(), c.plain != nullptr) << c.text;
        if (d) {
            // toString drops leading zeros, trailing fractional zeros and the sign of zero, so
            // "0.000" and "-0" both give "0".
            EXPECT_EQ(d->toString(), QString::fromUtf8(c.plain)) << c.text;
        }
    }
    // A blank is zero only where the caller says so.
    EXPECT_FALSE(Decimal::parse(QString(), EmptyText::IsError).has_value());
    // Text made only of a comma and spaces counts as blank, so it fails under IsError just as
    // empty text does.
    EXPECT_FALSE(Decimal::parse(QStringLiteral(" , "), EmptyText::IsError).has_value());
    EXPECT_TRUE(Decimal::parse(QStringLiteral(" "), EmptyText::IsZero)->isZero());
}

// The half-way values that binary floating point gets wrong, read as text and as doubles.
TEST(Decimal, RoundsHalfAwayFromZeroOnTheDecimalDigits)
{
    struct Case { const char *text; int decimals; const char *rounded; };
    const Case cases[] = {
        {"0.005", 2, "0.01"}, {"1.005", 2, "1.01"}, {"2.675", 2, "2.68"}, {"1.015", 2, "1.02"},
        {"-1.005", 2, "-1.01"}, {"-0.5", 0, "-1"}, {"0.5", 0, "1"}, {"2.5", 0, "3"}, {"-0.004", 2, "0"},
        {"99999999999.995", 2, "100000000000"}, {"0.4999999", 0, "0"}, {"1234.5678", -2, "1200"},
        {"12.345", 6, "12.345"}, {"0.0000005", 6, "0.000001"},
    };
    for (const Case &c : cases) {
        // Each case is checked twice: parsed from text, and converted from the double closest to
        // that text.
        EXPECT_EQ(dec(c.text).rounded(c.decimals).toString(), QString::fromUtf8(c.rounded)) << c.text;
        // Reading the double at 15 significant digits turns 1.005, which is stored slightly below,
        // back into exactly 1.005 before rounding. That is how the double path also gives 1.01.
        const auto fromDouble = Decimal::fromDouble(QString::fromUtf8(c.text).toDouble());
        ASSERT_TRUE(fromDouble.has_value());
        EXPECT_EQ(fromDouble->rounded(c.decimals).toString(), QString::fromUtf8(c.rounded)) << c.text << " as double";
    }
    // Doubles are taken at 15 significant digits.
    EXPECT_EQ(Decimal::fromDouble(0.1 + 0.2)->toString(), "0.3");
    // The sum has 16 significant digits, so the 15-digit reading drops the .25.
    EXPECT_EQ(Decimal::fromDouble(1e15 + 0.25)->toString(), "1000000000000000");
    EXPECT_EQ(Decimal::fromDouble(-0.0)->toString(), "0");
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::infinity()).has_value());
}

TEST(Decimal, PrecisionPatterns)
{
    struct Case { const char *text; const char *pattern; const char *shown; };
    // In patterns, ';' separates the positive, negative and zero sections. The zero section is
    // chosen after rounding, so 0.001 shown as 0.00 takes 'zero'. Quoted text is copied as it
    // stands.
    const Case cases[] = {
        {"0.005", "#,##0.00", "0.01"},
        {"1.005", "#,##0.00", "1.01"},
        {"2.675", "0.00", "2.68"},
        {"-0.5", "0", "-1"},
        {"-0.004", "0.00", "0.00"},
        {"99999999999.995", "#,##0.00", "100,000,000,000.00"},
        {"", "#,##0.00", "0.00"},
        {"1,234.5", "#,##0.00", "1,234.50"},
        {"1,234.5", "0.000000", "1234.500000"},
        {"0.1234565", "0.000000", "0.123457"},
        {"1234.5", "#,##0", "1,235"},
        {"12.3", "#0.##", "12.3"},
        {"0.5", "#.##", ".5"},
        {"42", "0000", "0042"},
        {"-3.456", "0.00;(0.00)", "(3.46)"},
        {"0.001", "0.00;(0.00);'zero'", "zero"},
        {"1234.5", "'¥'#,##0.00", "¥1,234.50"},
        {"1234567890123456.78", "0.0", "1234567890123456.8"},   // exact values keep every digit
        {"-12.5", "", "-12.5"},
        {"0.000001", "", "1E-06"}, {"0.00001", "", "0.00001"},
        {"123456789012345678", "", "1.23456789012346E+17"},
    };
    // An empty pattern gives a general form that changes to an exponent below 0.0001 and above 15
    // significant digits, as the last three cases show.
    for (const Case &c : cases) {
        const auto d = Decimal::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_EQ(d->format(QString::fromUtf8(c.pattern)), QString::fromUtf8(c.shown)) << c.text << " " << c.pattern;
    }
}

TEST(Decimal, SumsAndProductsHaveNoBinaryDrift)
{
    Decimal total;
    double binary = 0;
    // 10000 exact additions of 0.01 give exactly 100, while the double sum drifts away from it.
    for (int i = 0; i < 10000; ++i) {
        total += dec("0.01");
        binary += 0.01;
    }
    EXPECT_EQ(total.toString(), "100");
    EXPECT_EQ(total, Decimal::fromInt(100));
    EXPECT_NE(binary, 100.0);   // what the exact sum avoids

    Decimal lines;
    // Each line is 3 × 19.99 − 0.333 = 59.637, so 10000 lines add up to exactly 596370.
    for (int i = 0; i < 10000; ++i)
        lines += dec("3") * dec("19.99") - dec("0.333");
    EXPECT_EQ(lines.toString(), "596370");

    EXPECT_EQ((dec("0.1") + dec("0.2")).toString(), "0.3");
    EXPECT_EQ((dec("1") - dec("1.0000000001")).toString(), "-0.0000000001");
    EXPECT_EQ((dec("12.345") * dec("-2")).toString(), "-24.69");
    // divided rounds half away from zero at the given number of decimals: 10/3 = 3.333 gives 3.33,
    // −2/3 gives −1, and 1/8 = 0.125 gives 0.13. Division by zero returns no value.
    EXPECT_EQ(dec("10").divided(dec("3"), 2)->toString(), "3.33");
    EXPECT_EQ(dec("-2").divided(dec("3"), 0)->toString(), "-1");
    EXPECT_EQ(dec("1").divided(dec("8"), 2)->toString(), "0.13");
    EXPECT_FALSE(dec("1").divided(Decimal(), 2).has_value());
    EXPECT_LT(dec("-0.01"), Decimal());
    EXPECT_LT(dec("99.99"), dec("100"));
    EXPECT_GT(dec("1e20"), dec("99999999999999999999.9"));
    // Equality compares values, not scales, so trailing zeros do not matter.
    EXPECT_EQ(dec("1.50"), dec("1.5"));

    // Far apart magnitudes still add; a result beyond 38 digits is invalid, not wrong.
    EXPECT_EQ((dec("1e30") + dec("1")).toString(), "1000000000000000000000000000001");
    // These are 38 nines. Doubling them needs 39 digits, so the sum becomes invalid. Adding 1 to
    // an invalid value keeps it invalid, and format shows it as "NAN".
    const Decimal huge = dec("99999999999999999999999999999999999999");
    EXPECT_FALSE((huge + huge).isValid());
    EXPECT_FALSE((huge + huge + dec("1")).isValid());
    EXPECT_EQ((huge + huge).format(QStringLiteral("0.00")), "NAN");

    // toInt64 gives a value only when there is no fractional part.
    EXPECT_EQ(dec("1234.00").toInt64().value(), 1234);
    EXPECT_FALSE(dec("1234.5").toInt64().has_value());
    EXPECT_DOUBLE_EQ(dec("1,234.56").toDouble(), 1234.56);
}

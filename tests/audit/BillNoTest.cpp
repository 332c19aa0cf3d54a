// Numbering styles, sequence width and start value, composed from what the numbering read answered
// (the read itself runs on the data set in the audit cloud test).
#include "common/BillNo.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// A delivery kind with prefix XS, the query of its highest id, its table and its key column.
// StylesTable replaces the prefix per case.
const BillKind kDelivery{QStringLiteral("XS"), QStringLiteral("select max(FInterID) from cqStockBill where FType=103"),
                         QStringLiteral("cqStockBill"), QStringLiteral("FInterID")};

QDateTime at(const char *text)
{
    // A text that does not fit this format gives an invalid QDateTime.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

struct Case {
    const char *name;
    const char *style;
    const char *width;
    const char *begin;
    int kind;
    const char *prefix;
    const char *code;
    const char *now;
    // The read's last number matching the head, or "" when there is none.
    const char *last;        // stored last number matching the head, "" for none
    const char *expected;
};

// Style 6 is prefix, yyyyMMdd and a padded sequence, so after XS201701090007 comes 0008. After
// 9999 comes 10000, which grows past the width instead of wrapping. Style 9 adds "-" and yyyy to
// the code, or to the prefix without its trailing dash. Style 10 trims the code, falls back to the
// prefix, then adds the prefix again and yyyyMM. A begin value starts an empty head: 500 gives
// 0500, and text gives 1. An unknown style numbers like style 1.
const Case kCases[] = {
    {"style 6, first of the day", "6", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "", "XS201701090001"},
    {"style 6 continues", "6", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "XS201701090007", "XS201701090008"},
    {"style 6 outgrows its width", "6", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "XS201701099999",
     "XS2017010910000"},
    {"style 6 after the overflow", "6", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "XS2017010910000",
     "XS2017010910001"},
    {"style 2, new month restarts", "2", "4", "0", 103, "XS", "", "2017-02-01 00:00:00", "", "2017020001"},
    {"style 3", "3", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "201701090041", "201701090042"},
    {"style 5", "5", "3", "0", 103, "XS", "", "2017-01-09 08:05:03", "", "XS201701001"},
    {"style 1 over all documents", "1", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "0041", "0042"},
    {"style 4 over all documents", "4", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "XS0007", "XS0008"},
    {"style 4, stored number without tail", "4", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "XS", "XS0001"},
    {"style 7 is the time", "7", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "20170109080503", "20170109080503"},
    {"style 8 is prefix and time", "8", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "", "XS20170109080503"},
    {"style 9 with a customer code", "9", "4", "0", 103, "XS", "C01", "2017-01-09 08:05:03", "", "C01-20170001"},
    {"style 9, prefix loses its dash", "9", "4", "0", 103, "XS-", "", "2017-01-09 08:05:03", "", "XS-20170001"},
    {"style 10 customer order", "10", "4", "0", 102, "DD-", " ", "2017-01-09 08:05:03", "", "DD-DD-2017010001"},
    {"style 10 customer order with code", "10", "4", "0", 102, "DD-", " K9- ", "2017-01-09 08:05:03",
     "K9-DD-2017010012", "K9-DD-2017010013"},
    {"begin value 500", "6", "4", "500", 103, "XS", "", "2017-01-09 08:05:03", "", "XS201701090500"},
    {"begin value 1", "6", "4", "1", 103, "XS", "", "2017-01-09 08:05:03", "", "XS201701090001"},
    {"begin value not a number", "6", "4", "abc", 103, "XS", "", "2017-01-09 08:05:03", "", "XS201701090001"},
    {"begin value wider than the width", "4", "2", "1234", 103, "XS", "", "2017-01-09 08:05:03", "", "XS1234"},
    {"width 0", "4", "0", "0", 103, "XS", "", "2017-01-09 08:05:03", "", "XS1"},
    {"another style counts as none", "11", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "", "0001"},
    {"a wildcard in the customer code is matched literally", "9", "4", "0", 103, "XS", "A_1%", "2017-01-09 08:05:03",
     "", "A_1%-20170001"},
    {"a quote in the prefix", "5", "2", "0", 103, "X'S", "", "2017-12-31 23:59:59", "", "X'S20171201"},
};

// The read's answer: the last document found under the head, or none.
BillNoRead readAt(const char *now, const char *last)
{
    BillNoRead r;
    // found is set only when a last number is given.
    r.now = at(now);
    r.found = *last != '\0';
    r.lastNumber = QString::fromUtf8(last);
    return r;
}

} // namespace

TEST(BillNo, StylesTable)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case copies kDelivery so prefix changes do not carry over.
        BillKind kind = kDelivery;
        kind.prefix = QString::fromUtf8(c.prefix);
        const BillNoSettings settings{QString::fromUtf8(c.style), QString::fromUtf8(c.width),
                                      QString::fromUtf8(c.begin)};
        QString no, error;
        ASSERT_TRUE(ComposeBillNo(c.kind, QString::fromUtf8(c.code), kind, settings, readAt(c.now, c.last), no, &error))
            << error.toStdString();
        EXPECT_EQ(no, QString::fromUtf8(c.expected));
    }
}

// Settings that cannot number are refused rather than guessed. XS0003 under style 1 has a
// non-digit tail. The output is cleared even though it starts as "old".
TEST(BillNo, RefusesInsteadOfGuessing)
{
    struct Bad {
        const char *name;
        const char *style;
        const char *width;
        const char *last;
    };
    const Bad cases[] = {
        {"style not an integer", "six", "4", ""},
        {"width not an integer", "6", "4.5", ""},
        {"stored tail not an integer (style changed)", "1", "4", "XS0003"},
    };
    for (const Bad &b : cases) {
        SCOPED_TRACE(b.name);
        QString no = QStringLiteral("old"), error;
        const BillNoSettings settings{QString::fromUtf8(b.style), QString::fromUtf8(b.width), QStringLiteral("0")};
        EXPECT_FALSE(ComposeBillNo(103, QString(), kDelivery, settings, readAt("2017-01-09 08:05:03", b.last), no,
                                   &error));
        EXPECT_TRUE(no.isEmpty());
        EXPECT_FALSE(error.isEmpty());
        // Nothing is read with settings that cannot number.
        if (QByteArray(b.last).isEmpty()) {
            EXPECT_TRUE(BillNoReadSQL(103, QString(), kDelivery, settings).isEmpty());
        }
    }
}

// A kind with no read query, table or key column can neither be numbered nor read.
TEST(BillNo, KindWithoutNumberingRowFails)
{
    const BillKind bare{QStringLiteral("XS"), QString(), QString(), QString()};
    const BillNoSettings settings{QStringLiteral("6"), QStringLiteral("4"), QStringLiteral("0")};
    QString no, error;
    EXPECT_FALSE(ComposeBillNo(103, QString(), bare, settings, readAt("2017-01-09 08:05:03", ""), no, &error));
    EXPECT_TRUE(BillNoReadSQL(103, QString(), bare, settings).isEmpty());
}

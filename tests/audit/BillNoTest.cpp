// Numbering styles, sequence width and start value, with a scripted reader in place of the server.
#include "common/BillNo.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

const BillKind kDelivery{QStringLiteral("XS"), QStringLiteral("select max(FInterID) from cqStockBill where FType=103"),
                         QStringLiteral("cqStockBill"), QStringLiteral("FInterID")};

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// A store with at most one last document (id 7) found by any last-id query; records the queries.
struct Store {
    QString lastNumber;          // empty: no document matches
    bool failLastId = false;
    bool failNumber = false;
    QStringList queries;
    BillValueReader reader()
    {
        return [this](const QString &sql, QString &value) {
            queries << sql;
            value.clear();
            if (sql.startsWith(QLatin1String("select max("))) {
                if (failLastId)
                    return false;
                if (!lastNumber.isEmpty())
                    value = QStringLiteral("7");
                return true;
            }
            if (failNumber)
                return false;
            value = lastNumber;
            return true;
        };
    }
};

struct Case {
    const char *name;
    const char *style;
    const char *width;
    const char *begin;
    int kind;
    const char *prefix;
    const char *code;
    const char *now;
    const char *last;        // stored last number matching the head, "" for none
    const char *expected;
    const char *condition;   // expected condition text after the kind's query ("-" = no query at all)
};

const Case kCases[] = {
    {"style 6, first of the day", "6", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "", "XS201701090001",
     " and FBillNo like 'XS20170109%'"},
    {"style 6 continues", "6", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "XS201701090007", "XS201701090008",
     " and FBillNo like 'XS20170109%'"},
    {"style 6 outgrows its width", "6", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "XS201701099999",
     "XS2017010910000", " and FBillNo like 'XS20170109%'"},
    {"style 6 after the overflow", "6", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "XS2017010910000",
     "XS2017010910001", " and FBillNo like 'XS20170109%'"},
    {"style 2, new month restarts", "2", "4", "0", 103, "XS", "", "2017-02-01 00:00:00", "", "2017020001",
     " and FBillNo like '201702%'"},
    {"style 3", "3", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "201701090041", "201701090042",
     " and FBillNo like '20170109%'"},
    {"style 5", "5", "3", "0", 103, "XS", "", "2017-01-09 08:05:03", "", "XS201701001",
     " and FBillNo like 'XS201701%'"},
    {"style 1 over all documents", "1", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "0041", "0042", ""},
    {"style 4 over all documents", "4", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "XS0007", "XS0008", ""},
    {"style 4, stored number without tail", "4", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "XS", "XS0001", ""},
    {"style 7 is the time", "7", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "20170109080503", "20170109080503",
     "-"},
    {"style 8 is prefix and time", "8", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "", "XS20170109080503", "-"},
    {"style 9 with a customer code", "9", "4", "0", 103, "XS", "C01", "2017-01-09 08:05:03", "", "C01-20170001",
     " and FBillNo like 'C01-2017%'"},
    {"style 9, prefix loses its dash", "9", "4", "0", 103, "XS-", "", "2017-01-09 08:05:03", "", "XS-20170001",
     " and FBillNo like 'XS-2017%'"},
    {"style 10 customer order", "10", "4", "0", 102, "DD-", " ", "2017-01-09 08:05:03", "", "DD-DD-2017010001",
     " and FBillNo like 'DD-DD-201701%'"},
    {"style 10 customer order with code", "10", "4", "0", 102, "DD-", " K9- ", "2017-01-09 08:05:03",
     "K9-DD-2017010012", "K9-DD-2017010013", " and FBillNo like 'K9-DD-201701%'"},
    {"begin value 500", "6", "4", "500", 103, "XS", "", "2017-01-09 08:05:03", "", "XS201701090500",
     " and FBillNo like 'XS20170109%'"},
    {"begin value 1", "6", "4", "1", 103, "XS", "", "2017-01-09 08:05:03", "", "XS201701090001",
     " and FBillNo like 'XS20170109%'"},
    {"begin value not a number", "6", "4", "abc", 103, "XS", "", "2017-01-09 08:05:03", "", "XS201701090001",
     " and FBillNo like 'XS20170109%'"},
    {"begin value wider than the width", "4", "2", "1234", 103, "XS", "", "2017-01-09 08:05:03", "", "XS1234", ""},
    {"width 0", "4", "0", "0", 103, "XS", "", "2017-01-09 08:05:03", "", "XS1", ""},
    {"another style counts as none", "11", "4", "0", 103, "XS", "", "2017-01-09 08:05:03", "", "0001", ""},
    {"a wildcard in the customer code is matched literally", "9", "4", "0", 103, "XS", "A_1%", "2017-01-09 08:05:03",
     "", "A_1%-20170001", " and FBillNo like 'A\\_1\\%-2017%' escape '\\'"},
    {"a quote in the prefix", "5", "2", "0", 103, "X'S", "", "2017-12-31 23:59:59", "", "X'S20171201",
     " and FBillNo like 'X''S201712%'"},
};

} // namespace

TEST(BillNo, StylesTable)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Store store;
        store.lastNumber = QString::fromUtf8(c.last);
        BillKind kind = kDelivery;
        kind.prefix = QString::fromUtf8(c.prefix);
        const BillNoSettings settings{QString::fromUtf8(c.style), QString::fromUtf8(c.width),
                                      QString::fromUtf8(c.begin), 1};
        QString no, error;
        ASSERT_TRUE(ComposeBillNo(c.kind, QString::fromUtf8(c.code), kind, settings, at(c.now), store.reader(), no,
                                  &error))
            << error.toStdString();
        EXPECT_EQ(no, QString::fromUtf8(c.expected));
        if (QByteArray(c.condition) == "-") {
            EXPECT_TRUE(store.queries.isEmpty());
        } else {
            ASSERT_FALSE(store.queries.isEmpty());
            EXPECT_EQ(store.queries.first(), kind.lastIdSql + QString::fromUtf8(c.condition));
            if (!store.lastNumber.isEmpty()) {
                ASSERT_EQ(store.queries.size(), 2);
                EXPECT_EQ(store.queries.at(1), QStringLiteral("select FBillNo from cqStockBill where FInterID=7"));
            }
        }
    }
}

TEST(BillNo, RefusesInsteadOfGuessing)
{
    const QDateTime now = at("2017-01-09 08:05:03");
    struct Bad {
        const char *name;
        const char *style;
        const char *width;
        const char *last;
        bool failLastId;
        bool failNumber;
    };
    const Bad cases[] = {
        {"style not an integer", "six", "4", "", false, false},
        {"width not an integer", "6", "4.5", "", false, false},
        {"stored tail not an integer (style changed)", "1", "4", "XS0003", false, false},
        {"failed last-id read", "6", "4", "", true, false},
        {"failed number read", "6", "4", "XS201701090003", false, true},
    };
    for (const Bad &b : cases) {
        SCOPED_TRACE(b.name);
        Store store;
        store.lastNumber = QString::fromUtf8(b.last);
        store.failLastId = b.failLastId;
        store.failNumber = b.failNumber;
        QString no = QStringLiteral("old"), error;
        EXPECT_FALSE(ComposeBillNo(103, QString(), kDelivery,
                                   BillNoSettings{QString::fromUtf8(b.style), QString::fromUtf8(b.width),
                                                  QStringLiteral("0"), 1},
                                   now, store.reader(), no, &error));
        EXPECT_TRUE(no.isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(BillNo, KindWithoutNumberingRowFails)
{
    Store store;
    QString no, error;
    EXPECT_FALSE(ComposeBillNo(103, QString(), BillKind{QStringLiteral("XS"), QString(), QString(), QString()},
                               BillNoSettings{QStringLiteral("6"), QStringLiteral("4"), QStringLiteral("0"), 1},
                               at("2017-01-09 08:05:03"), store.reader(), no, &error));
    EXPECT_TRUE(store.queries.isEmpty());
}

TEST(BillNo, OtherDialectAsksNothingAndStartsAtTheFirstValue)
{
    Store store;
    store.lastNumber = QStringLiteral("XS201701090007");
    QString no;
    ASSERT_TRUE(ComposeBillNo(103, QString(), kDelivery,
                              BillNoSettings{QStringLiteral("6"), QStringLiteral("4"), QStringLiteral("0"), 2},
                              at("2017-01-09 08:05:03"), store.reader(), no));
    EXPECT_EQ(no, QStringLiteral("XS201701090001"));
    EXPECT_TRUE(store.queries.isEmpty());
}

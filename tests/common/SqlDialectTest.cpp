// The statement pieces of each SQL dialect.
#include "common/SqlDialect.h"

#include <gtest/gtest.h>

using tavrin::SqlDialect;

// Dialect 1 fills every piece with LIMIT and date() forms. Dialect 2 uses TOP and IsNull but has
// no date queries. Any other number, including 0 before a login, gives empty pieces.
TEST(SqlDialect, FormsOfEachDialect)
{
    struct Case {
        int number;
        bool writesAll, hasForms;
        const char *ifNull, *first, *date, *dateTime;
    };
    const Case cases[] = {
        {1, true, true, "IfNull(FHide,0)", "select FItemID from t order by FItemID limit 1", "select date()",
         "select datetime()"},
        {2, false, true, "IsNull(FHide,0)", "select top 1 FItemID from t order by FItemID", "", ""},
        {0, false, false, "", "", "", ""},   // before a login
        {3, false, false, "", "", "", ""},
    };
    for (const Case &c : cases) {
        const SqlDialect d(c.number);
        // The trace tags each failing expectation with the dialect number.
        SCOPED_TRACE(c.number);
        EXPECT_EQ(d.number(), c.number);
        EXPECT_EQ(d.writesAll(), c.writesAll);
        EXPECT_EQ(d.hasForms(), c.hasForms);
        EXPECT_EQ(d.ifNull(QStringLiteral("FHide"), QStringLiteral("0")), QString::fromUtf8(c.ifNull));
        EXPECT_EQ(d.selectFirst(QStringLiteral("FItemID"), QStringLiteral("from t order by FItemID")),
                  QString::fromUtf8(c.first));
        EXPECT_EQ(d.currentDateQuery(), QString::fromUtf8(c.date));
        EXPECT_EQ(d.currentDateTimeQuery(), QString::fromUtf8(c.dateTime));
        // unsupportedText formats any number, supported ones included.
        EXPECT_EQ(d.unsupportedText(), QStringLiteral("不支持的数据库类型：%1").arg(c.number));
    }
}

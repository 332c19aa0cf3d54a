// The seeded marker rules read columns that their views really have: every select, sum and group
// field and every statement of its own runs on the data set (kinds whose view exists).
#include "MessagingFixture.h"

#include "common/uniMarkerFill.h"
#include "server/uniComDataSrv.h"

#include <gtest/gtest.h>
#include "support/FixtureCalls.h"

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;
using namespace tavrin::test;

namespace {

// Reads through the data server and remembers every statement that failed.
class CheckingReader : public MarkerReader {
public:
    QStringList failed;
    bool getValue(const QString &sql, QString &value) override
    {
        const bool ok = DATASRV_GetValue(sql, value);
        if (!ok)
            failed << sql;
        return ok;
    }
    bool openDataSet(const QString &sql, DataSet &rows) override
    {
        const bool ok = DATASRV_OpenDataSet(sql, rows);
        if (!ok)
            failed << sql;
        return ok;
    }
};

} // namespace

TEST_F(MessagingTest, SeededRulesReadRealColumns)
{
    struct Kind {
        const char *table;
        int kind;
        const char *view;
    };
    const Kind kinds[] = {
        {"sms_diy_fieldMAP", 102, "V_ORDERBILL"}, {"sms_diy_fieldMAP", 103, "V_STOCKBILL"},
        {"sms_diy_fieldMAP", 112, "V_STOCKBILL"}, {"WX_fieldMAP", 102, "V_ORDERBILL"},
        {"WX_fieldMAP", 103, "V_STOCKBILL"},      {"WX_fieldMAP", 104, "V_SHOUKUAN"},
        {"WX_fieldMAP", 112, "V_STOCKBILL"},      {"WX_fieldMAP", 113, "V_FUKUAN"},
    };
    int checked = 0;
    for (const Kind &k : kinds) {
        const QString view = QString::fromLatin1(k.view);
        if (value(QStringLiteral("select count(*) from sqlite_master where type='view' and name='") + view + "'")
            != QLatin1String("1"))
            continue;   // the view comes with its documents
        const DataSet map = rows(QStringLiteral("select * from ") + QString::fromLatin1(k.table)
                                 + QStringLiteral(" where IfNull(FValid,0)=1 and FBillType=") + QString::number(k.kind));
        ASSERT_GT(map.recordCount(), 0) << k.table << " " << k.kind;
        CheckingReader reader;
        const auto fill = FillFieldMap(FieldMapRulesFrom(map), view, QStringLiteral("0"), QStringLiteral(" FInterID=0"),
                                       true, reader);
        EXPECT_TRUE(fill.queryBuilt) << k.table << " " << k.kind;
        EXPECT_TRUE(reader.failed.isEmpty()) << k.table << " " << k.kind << ": " << reader.failed.join('\n').toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 4);   // at least the delivery-note and purchase-bill rules
    // Every seeded SMS template names a kind with rules.
    EXPECT_EQ(value(QStringLiteral("select count(*) from sms_diy_template t where not exists (select 1 from "
                                   "sms_diy_fieldMAP m where m.FBillType=t.FBillType)")),
              QStringLiteral("0"));
}

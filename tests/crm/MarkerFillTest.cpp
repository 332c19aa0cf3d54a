// The field-map fill with scripted reads: statement texts, single values, the customer marker,
// empty results, failed reads, and the JSON writer that keeps values intact.
#include "common/uniMarkerFill.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <gtest/gtest.h>
#include "support/FixtureCalls.h"

// These tests drive no window: their data calls are their own.
TAVRIN_TEST_FILE_CALLS_OWN()


using namespace tavrin;

namespace {

// Answers each read from maps keyed by the exact statement text, so a test fails visibly when the
// fill builds a statement with different spacing or values; every call is added to `seen` first,
// including calls that then fail.
class ScriptedReader : public MarkerReader {
public:
    QMap<QString, QString> values;      // statement -> value
    QMap<QString, DataSet> sets;        // statement -> rows
    QStringList failing;                // statements whose call fails
    QStringList seen;

    // The value is set even for a failing statement (empty when the statement is unknown); the
    // return value alone tells the caller whether the read worked.
    bool getValue(const QString &sql, QString &value) override
    {
        seen << sql;
        value = values.value(sql);
        return !failing.contains(sql);
    }
    // A failing statement leaves `rows` untouched, while an unknown one succeeds with an empty
    // DataSet, which is how the tests script an empty result.
    bool openDataSet(const QString &sql, DataSet &rows) override
    {
        seen << sql;
        if (failing.contains(sql))
            return false;
        rows = sets.value(sql);
        return true;
    }
};

// Arguments are in rule order: select flag, sum flag, group flag, field, marker name, and an
// optional statement for rules that read a single value; `use` defaults to empty.
FieldMapRule rule(const char *sel, const char *sum, const char *grp, const char *field, const char *map,
                  const char *use = "")
{
    return FieldMapRule{QString::fromUtf8(sel), QString::fromUtf8(sum), QString::fromUtf8(grp), QString::fromUtf8(field),
                        QString::fromUtf8(map), QString::fromUtf8(use)};
}

// Fields are added before any row is appended, so each row's values line up with `fields` by
// position.
DataSet rowsOf(const QStringList &fields, const QList<QVariantList> &rows)
{
    DataSet ds;
    for (const QString &f : fields)
        ds.addField(f);
    for (const auto &r : rows)
        ds.appendRow(r);
    return ds;
}

// Two selected and grouped fields, one summed field, and two statement rules whose markers
// [#GET_QIANKUAN_CSID#] and [#TABLENAME#] the fill replaces with the customer id and the table
// name.
const QList<FieldMapRule> kRules{
    rule("1", "0", "1", "FBillNo", "单据编号"),
    rule("1", "0", "1", "FCSName", "客户名称"),
    rule("0", "1", "0", "famount", "金额合计"),
    rule("0", "0", "0", "", "客户欠款", "select FCQIANKUAN from picuslink where FItemID=[#GET_QIANKUAN_CSID#]"),
    rule("0", "0", "0", "", "制单人", "select FZHIDAN from [#TABLENAME#]"),
};
// The builder's exact output for kRules with " FInterID=7", spaces included, because
// ScriptedReader matches statements character for character.
const QString kQuery = QStringLiteral(
    " select  FBillNo,FCSName  ,  SUM(famount) as famount     from V_STOCKBILL where 1=1 and  FInterID=7 group by FBillNo,FCSName  ");

} // namespace

TEST(MarkerFill, QueryIsBuiltFromSelectSumAndGroupRows)
{
    EXPECT_EQ(BuildFieldMapQuery(kRules, QStringLiteral("V_STOCKBILL"), QStringLiteral(" FInterID=7")), kQuery);
    // Sums without a select row are not used: no query at all.
    EXPECT_TRUE(BuildFieldMapQuery({rule("0", "1", "0", "famount", "x")}, "V", " FInterID=1").isEmpty());
    // One select row and no group row gives a statement with no group by clause.
    EXPECT_EQ(BuildFieldMapQuery({rule("1", "0", "0", "FBillNo", "n")}, "V", " FInterID=1"),
              QStringLiteral(" select  FBillNo   from V where 1=1 and  FInterID=1"));
}

TEST(MarkerFill, SingleValuesAndQueryValuesFillTheText)
{
    ScriptedReader r;
    // The customer id is passed as " 12 " but this key has FItemID=12, so the id is trimmed before
    // it goes into the statement.
    r.values["select FCQIANKUAN from picuslink where FItemID=12"] = "0.3";
    // The [#TABLENAME#] statement gets the fill's where clause and " limit 1 " appended after the
    // table name.
    r.values["select FZHIDAN from V_STOCKBILL where 1=1 and  FInterID=7 limit 1 "] = "老板";
    // The double 0.1 + 0.2 is not exactly 0.3, yet the expected text below reads 0.3, so the fill
    // writes the amount in a shortest decimal form; the quotes in the name go into the text
    // unchanged.
    r.sets[kQuery] = rowsOf({"FBillNo", "FCSName", "famount"}, {{"XS-0001", "张三's \"店\"", 0.1 + 0.2}});
    const auto fill = FillFieldMap(kRules, "V_STOCKBILL", " 12 ", " FInterID=7", true, r);
    ASSERT_TRUE(fill.queryBuilt);
    EXPECT_FALSE(fill.queryFailed);
    // [#未知#] has no rule, so it stays in the text as written.
    const QString text = ApplyMarkers(
        QStringLiteral("[#客户名称#]您好，单据[#单据编号#]金额[#金额合计#]元，欠款[#客户欠款#]，制单[#制单人#]。[#未知#]"),
        fill.markers);
    EXPECT_EQ(text, QStringLiteral("张三's \"店\"您好，单据XS-0001金额0.3元，欠款0.3，制单老板。[#未知#]"));
}

TEST(MarkerFill, CustomerMarkerNeedsAWholeNumber)
{
    // None of these texts is a whole number, so no statement is sent and the marker is filled with
    // an empty value; queryBuilt is false because kRules[3] has no select row.
    for (const char *cs : {"", "abc", "1 or 1=1", "3.5"}) {
        ScriptedReader r;
        const auto fill = FillFieldMap({kRules[3]}, "V", QString::fromUtf8(cs), " FInterID=1", true, r);
        EXPECT_TRUE(r.seen.isEmpty()) << cs;    // nothing reaches SQL
        ASSERT_EQ(fill.markers.size(), 1);
        EXPECT_TRUE(fill.markers[0].second.isEmpty());
        EXPECT_FALSE(fill.queryBuilt);
    }
}

TEST(MarkerFill, EmptyResultReplacesOnlyWhenAsked)
{
    ScriptedReader r;
    r.sets[kQuery] = rowsOf({"FBillNo", "FCSName", "famount"}, {});
    const QString tpl = QStringLiteral("[#单据编号#]/[#金额合计#]");
    // The flag set to true means an empty result replaces each row marker with an empty value,
    // giving "/"; false leaves the template as written.
    const auto sms = FillFieldMap(kRules.mid(0, 3), "V_STOCKBILL", "1", " FInterID=7", true, r);
    EXPECT_EQ(ApplyMarkers(tpl, sms.markers), QStringLiteral("/"));
    const auto wx = FillFieldMap(kRules.mid(0, 3), "V_STOCKBILL", "1", " FInterID=7", false, r);
    EXPECT_EQ(ApplyMarkers(tpl, wx.markers), tpl);

    // A read that fails after the statement is built reports both flags as true, so a caller can
    // tell a failure apart from "no query".
    r.failing << kQuery;
    const auto failed = FillFieldMap(kRules.mid(0, 3), "V_STOCKBILL", "1", " FInterID=7", true, r);
    EXPECT_TRUE(failed.queryBuilt);
    EXPECT_TRUE(failed.queryFailed);
}

TEST(MarkerFill, JsonValuesStayIntact)
{
    // The colour "#173177" and the number 3 in the array must survive unchanged: only the markers
    // inside strings are replaced.
    const QString tpl = QStringLiteral(
        R"({"touser":"[#OPENID#]","template_id":"[#TEMPLATEID#]","data":{"first":{"value":"客户：[#客户名称#]","color":"#173177"},)"
        R"("list":["[#备注#]",3]}})");
    // The values carry a backslash, quotes, CR/LF, a tab and text that looks like JSON; each must
    // be escaped so that it stays one string value.
    const MarkerList markers{{"[#OPENID#]", "o\\1"}, {"[#TEMPLATEID#]", "T-1"}, {"[#客户名称#]", "A \"B\"\r\nC"},
                             {"[#备注#]", "行1\n行2\t{\"x\":1}"}};
    const QString json = ApplyMarkersToJson(tpl, markers);
    QJsonParseError err;
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8(), &err).object();
    ASSERT_EQ(err.error, QJsonParseError::NoError) << json.toStdString();
    EXPECT_EQ(o["touser"].toString(), QStringLiteral("o\\1"));
    EXPECT_EQ(o["template_id"].toString(), QStringLiteral("T-1"));
    EXPECT_EQ(o["data"].toObject()["first"].toObject()["value"].toString(), QStringLiteral("客户：A \"B\"\r\nC"));
    EXPECT_EQ(o["data"].toObject()["first"].toObject()["color"].toString(), QStringLiteral("#173177"));
    EXPECT_EQ(o["data"].toObject()["list"].toArray()[0].toString(), QStringLiteral("行1\n行2\t{\"x\":1}"));
    EXPECT_EQ(o["data"].toObject()["list"].toArray()[1].toInt(), 3);

    // A template that is not JSON still gets values that cannot break out of their string.
    const QString broken = ApplyMarkersToJson(QStringLiteral(R"({"a":"[#客户名称#]",)"), markers);
    // The value is escaped exactly as it would be inside a JSON string, even though the template
    // as a whole cannot be parsed.
    EXPECT_EQ(broken, QStringLiteral(R"({"a":"A \"B\"\r\nC",)"));
}

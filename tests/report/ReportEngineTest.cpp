// Template format, expressions, formats and the report object's record walk.
#include "report/Expression.h"
#include "report/Format.h"
#include "report/Report.h"
#include "report/ReportFixtures.h"
#include "report/Template.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::report;

TEST(ReportFormat, NumbersAndCapitals)
{
    struct Case { double v; const char *pattern; const char *want; } cases[] = {
        {0.1 + 0.2, "", "0.3"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {1.5, "0.000000", "1.500000"},
        {2.675, "0.00", "2.68"},
        {-1234.5, "#,##0.00", "-1,234.50"},
        {3.0, "#,##0.##", "3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatNumber(c.v, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.want)) << c.pattern;

    struct Money { double v; const char *want; } money[] = {
        {123.45, "壹佰贰拾叁元肆角伍分"}, {1005.2, "壹仟零伍元贰角整"}, {0, "零元整"},
        {100.05, "壹佰元零伍分"}, {100010, "壹拾万零壹拾元整"}, {-8, "负捌元整"},
        {100000000, "壹亿元整"}, {0.1 + 0.2, "叁角整"},
    };
    for (const Money &m : money)
        EXPECT_EQ(chineseMoney(m.v), QString::fromUtf8(m.want)) << m.v;
}

namespace {
class MapContext : public EvalContext {
public:
    QHash<QString, QList<QVariant>> cols;
    QVariant value(const QString &n) override { return cols.value(n).value(row); }
};
} // namespace

TEST(ReportExpression, EvaluatesTable)
{
    MapContext ctx;
    ctx.cols.insert(QStringLiteral("famount"), {10.5, 20.25, QVariant(), 4.0});
    ctx.cols.insert(QStringLiteral("fname"), {QStringLiteral("甲"), QStringLiteral("乙"), QVariant(), QStringLiteral("丁")});
    ctx.cols.insert(QStringLiteral("sum(fqty)"), {7.0, 0.0, 0.0, 0.0});
    const QVector<int> scope{0, 1, 2, 3};
    ctx.scopeBegin = scope.constData();
    ctx.scopeEnd = scope.constData() + scope.size();
    ctx.runningEnd = scope.constData() + 1;
    ctx.row = 0;
    struct Case { const char *expr; const char *want; } cases[] = {
        {"1+2*3", "7"},
        {"0.1+0.2", "0.3"},
        {"If(FAmount > 10, '大', '小')", "大"},
        {"IfNull([SUM(FQTY)], 0) * 2", "14"},
        {"fname + '先生'", "甲先生"},
        {"Left('abcdef', 2) & Upper('x')", "abX"},
        {"Sum(FAmount)", "34.75"},
        {"Count()", "4"},
        {"Count(FAmount)", "3"},
        {"Avg(FAmount)", "11.5833333333333"},
        {"Max(FAmount)", "20.25"},
        {"Min(fname)", "丁"},
        {"RunningSum(FAmount)", "30.75"},
        {"Format(1234.5, '#,##0.00')", "1,234.50"},
        {"FormatDate('2024-03-05', 'yyyy年mm月dd日')", "2024年03月05日"},
        {"Year('2024-03-05') * 100 + Month('2024-03-05')", "202403"},
        {"ChineseMoney(Sum(FAmount))", "叁拾肆元柒角伍分"},
        {"1/0", ""},
        {"not (1 = 2) and 3 >= 3", "True"},
    };
    for (const Case &c : cases) {
        const Expression e = Expression::parse(QString::fromUtf8(c.expr));
        ASSERT_TRUE(e.isValid()) << c.expr << " " << e.error().toStdString();
        ctx.row = 0;
        EXPECT_EQ(valueText(e.evaluate(ctx)), QString::fromUtf8(c.want)) << c.expr;
    }
    const QByteArray deep = QByteArray(100000, '(') + "1" + QByteArray(100000, ')');
    const QByteArray negs = QByteArray(100000, '-') + "1";
    for (const char *bad : {"1 +", "Foo(1)", "'open", "(1", "Left(1)", "1 2", deep.constData(), negs.constData()}) {
        const Expression e = Expression::parse(QString::fromUtf8(bad));
        EXPECT_FALSE(e.isValid()) << bad;
        EXPECT_FALSE(e.error().isEmpty());
    }
    EXPECT_EQ(TextTemplate::parse(QStringLiteral("客户：[#fname#]，金额[#Format(FAmount,'0.00')#]")).evaluate(ctx),
              QStringLiteral("客户：甲，金额10.50"));
}

TEST(ReportTemplate, BadTemplatesAreRefusedClearly)
{
    const QByteArray good = test::groupedSalesTemplate();
    struct Case { QByteArray json; const char *phrase; } cases[] = {
        {"not json at all", "JSON"},
        {"[1,2]", "顶层"},
        {QByteArray(good).replace("\"field\": \"FCPName\"", "\"field\": \"FNoSuch\""), "未知字段“FNoSuch”"},
        {QByteArray(good).replace("Round(FAmount * 0.1, 2)", "FNet + 1"), "循环引用"},
        {QByteArray(good).replace("Sum(FQty)\"}, {\"column\": \"FAmount\"", "Sum(FQty\"}, {\"column\": \"FAmount\""), "缺少"},
        {QByteArray(good).replace("[#FArea#]", "[#Bogus(FArea)#]"), "未知函数"},
        {QByteArray(good).replace("{\"column\": \"FNet\"", "{\"column\": \"FNone\""), "合计列“FNone”不存在"},
        {QByteArray(good).replace("\"kind\": \"check\"", "\"kind\": \"hologram\""), "类型“hologram”未知"},
        {QByteArray(good).replace("\"rowHeight\": 6", "\"rowHeight\": \"tall\""), "应为数字"},
    };
    for (const Case &c : cases) {
        TGridppReport r;
        EXPECT_FALSE(r.LoadFromText(c.json)) << c.phrase;
        EXPECT_TRUE(r.LastError().contains(QString::fromUtf8(c.phrase))) << r.LastError().toStdString();
        EXPECT_FALSE(r.IsLoaded());
        EXPECT_FALSE(r.HasDetailGrid());
    }
    TGridppReport r;
    EXPECT_FALSE(r.LoadFromFile(QStringLiteral("/nonexistent/x.grf")));
    EXPECT_TRUE(r.LoadFromText(good)) << r.LastError().toStdString();
}

TEST(ReportTemplate, SaveIsAtLeastOneKilobyteAndRoundTrips)
{
    QTemporaryDir dir;
    TGridppReport r;
    ASSERT_TRUE(r.LoadFromText(R"({"detail": {"columns": [{"name": "A", "caption": "名称", "field": "FName"}]}})"));
    const QString path = dir.filePath(QStringLiteral("1.grf"));
    ASSERT_TRUE(r.SaveToFile(path));
    EXPECT_GE(QFileInfo(path).size(), 1024);
    TGridppReport back;
    ASSERT_TRUE(back.LoadFromFile(path)) << back.LastError().toStdString();
    ASSERT_EQ(back.Template().columns.size(), 1);
    EXPECT_EQ(back.Template().columns[0].caption, QStringLiteral("名称"));

    // A full template survives a save and a load unchanged.
    ASSERT_TRUE(r.LoadFromText(test::groupedSalesTemplate()));
    ASSERT_TRUE(r.SaveToFile(path));
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.Template().toJson(), r.Template().toJson());
}

TEST(ReportObject, ParametersDataSetAndRecordWalk)
{
    TGridppReport r;
    ASSERT_TRUE(r.LoadFromText(test::groupedSalesTemplate()));
    EXPECT_GT(r.ParameterIndex(QStringLiteral("打印公司名称")), 0);
    EXPECT_EQ(r.ParameterIndex(QStringLiteral("打印公司地址")), 0);
    r.ParameterByName(QStringLiteral("打印公司名称")).SetAsString(QStringLiteral("示例商行"));
    r.ParameterByName(QStringLiteral("开始日期")).SetAsDate(QDate(2024, 3, 1));
    EXPECT_EQ(r.ParameterByName(QStringLiteral("开始日期")).AsString(), QStringLiteral("2024-03-01"));
    EXPECT_FALSE(r.ParameterByName(QStringLiteral("无此参数")).IsValid());
    EXPECT_TRUE(r.HasDetailGrid());

    int beforePost = 0;
    QObject::connect(&r, &TGridppReport::BeforePostRecord, [&] {
        ++beforePost;
        if (r.FieldByName(QStringLiteral("FCHECK")).IsNull())
            r.FieldByName(QStringLiteral("FCHECK")).SetAsInteger(-4);
    });
    r.SetDataSet(test::groupedSalesRows(50));
    EXPECT_EQ(beforePost, 50);   // once per record
    ASSERT_EQ(r.RecordCount(), 50);

    // Fields by name regardless of case; a data column the template does not declare is kept too.
    int n = 0;
    double net = 0;
    for (r.First(); !r.Eof(); r.Next()) {
        EXPECT_EQ(r.FieldByName(QStringLiteral("fcheck")).AsInteger(), -4);
        EXPECT_EQ(r.FieldByName(QStringLiteral("FITEMID")).AsInteger(), n + 1);
        net += r.FieldByName(QStringLiteral("FNet")).AsFloat();
        ++n;
    }
    EXPECT_EQ(n, 50);
    EXPECT_GT(net, 0);
    r.First();
    EXPECT_EQ(r.FieldByName(QStringLiteral("FNet")).AsString(), QStringLiteral("0"));   // row 0: amount 0
    r.SetRecNo(3);
    EXPECT_DOUBLE_EQ(r.FieldByName(QStringLiteral("FNet")).AsFloat(), 1.11 - 0.11);

    // Edit and post one record: the event fires once more, computed fields follow.
    r.Edit();
    r.FieldByName(QStringLiteral("FCHECK")).SetAsInteger(-3);
    r.FieldByName(QStringLiteral("FAmount")).SetAsFloat(10);
    r.Post();
    EXPECT_EQ(beforePost, 51);
    EXPECT_EQ(r.FieldByName(QStringLiteral("FCHECK")).AsInteger(), -3);
    EXPECT_DOUBLE_EQ(r.FieldByName(QStringLiteral("FNet")).AsFloat(), 9);
    // Moving on while editing posts the edit.
    r.FieldByName(QStringLiteral("FCHECK")).SetAsInteger(-3);
    r.Next();
    EXPECT_EQ(beforePost, 52);
    EXPECT_EQ(r.RecordValue(3, r.FieldIndex(QStringLiteral("FCHECK"))).toInt(), -3);

    r.Clear();
    EXPECT_FALSE(r.IsLoaded());
    EXPECT_EQ(r.RecordCount(), 0);
    EXPECT_EQ(r.ParameterIndex(QStringLiteral("打印公司名称")), 0);
}

TEST(ReportObject, NewTemplateKeepsPostedEdits)
{
    TGridppReport r;
    ASSERT_TRUE(r.LoadFromText(test::groupedSalesTemplate()));
    r.SetDataSet(test::groupedSalesRows(5));
    r.SetRecNo(2);
    r.Edit();
    r.FieldByName(QStringLiteral("FAmount")).SetAsFloat(50);
    r.Post();
    report::ReportTemplate t = r.Template();
    t.columns[3].caption = QStringLiteral("品名");
    r.SetTemplate(t);
    ASSERT_EQ(r.RecordCount(), 5);
    r.SetRecNo(2);
    EXPECT_DOUBLE_EQ(r.FieldByName(QStringLiteral("FAmount")).AsFloat(), 50);
    EXPECT_DOUBLE_EQ(r.FieldByName(QStringLiteral("FNet")).AsFloat(), 45);
    EXPECT_EQ(r.FieldByName(QStringLiteral("FItemID")).AsInteger(), 3);
}

// A template file is parsed once; the parse is kept while the file keeps its size and time stamp.
TEST(ReportTemplateFiles, AFileIsParsedOnceAndAgainWhenItChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("3.grf"));
    ReportTemplate t;
    t.title = QStringLiteral("甲表");
    ColumnDef c;
    c.name = QStringLiteral("c");
    c.caption = QStringLiteral("名称");
    c.field = QStringLiteral("FName");
    t.columns << c;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(t.toJson());
    f.close();
    TGridppReport first;
    ASSERT_TRUE(first.LoadFromFile(path));
    EXPECT_EQ(first.Template().title, QStringLiteral("甲表"));
    const QDateTime stamp = QFileInfo(path).lastModified();

    // Other bytes of the same size under the same time stamp: the kept parse is used.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    bytes.replace(QStringLiteral("甲表").toUtf8(), QStringLiteral("乙表").toUtf8());
    f.seek(0);
    f.write(bytes);
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();
    TGridppReport second;
    ASSERT_TRUE(second.LoadFromFile(path));
    EXPECT_EQ(second.Template().title, QStringLiteral("甲表"));

    // A new time stamp (a download or the designer wrote the file): parsed again.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp.addSecs(2), QFileDevice::FileModificationTime));
    f.close();
    TGridppReport third;
    ASSERT_TRUE(third.LoadFromFile(path));
    EXPECT_EQ(third.Template().title, QStringLiteral("乙表"));
}

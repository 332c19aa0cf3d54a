// Template format, expressions, formats and the report object's record walk.
#include "reportengine/Expression.h"
#include "reportengine/Format.h"
#include "reportengine/Report.h"
#include "reportengine/ReportLayout.h"
#include "report/ReportFixtures.h"
#include "reportengine/Template.h"

#include <QFile>
#include <QFileInfo>
#include <limits>
#include <QTemporaryDir>
#include <cstring>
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
        // Out of the capitals' range, infinite and not a number: nothing rather than a wrong amount.
        {1e20, ""}, {-1e16, ""}, {std::numeric_limits<double>::infinity(), ""},
        {std::numeric_limits<double>::quiet_NaN(), ""}, {1e15, "壹仟万亿元整"},
    };
    for (const Money &m : money)
        EXPECT_EQ(chineseMoney(m.v), QString::fromUtf8(m.want)) << m.v;

    struct Sci { double v; const char *pattern; const char *want; } sci[] = {
        {1234.5, "0.00E+00", "1.23E+03"},   {-0.000123456, "0.00E+00", "-1.23E-04"},
        {0, "0.00E+00", "0.00E+00"},        {9.996, "0.00E+00", "1.00E+01"},
        {1234.5, "0.###E-0", "1.235E3"},    {0.5, "0.0E-00", "5.0E-01"},
        {1234.5, "#,##0.00", "1,234.50"},   {-2.5, "0.0E+0;(0.0E+0)", "(2.5E+0)"},
    };
    for (const Sci &c : sci)
        EXPECT_EQ(formatNumber(c.v, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.want)) << c.pattern << " " << c.v;

    struct Day { const char *in; const char *want; } days[] = {
        {"2024-05-01", "2024/05/01 00:00"}, {"2024-05-01 08:30:59", "2024/05/01 08:30"},
        {"2024-02-30", ""}, {"2024-05-01 25:00:00", ""}, {"2024/5/1", "2024/05/01 00:00"},
        {"2024-05-01T08:30:00", "2024/05/01 08:30"}, {"abc", ""},
    };
    for (const Day &d : days)
        EXPECT_EQ(formatDate(parseDate(QString::fromUtf8(d.in)), QStringLiteral("yyyy/mm/dd hh:nn")), QString::fromUtf8(d.want)) << d.in;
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
        {"1/0", "【错误：除数为零】"},
        {"Sum(FAmount / 0)", "【错误：除数为零】"},
        {"1/null", ""},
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

// Templates travel through the data set: runaway input gives an error in place of the value,
// within bounded time and memory, and never a crash.
TEST(ReportExpression, HostileInputIsRefused)
{
    MapContext ctx;
    QVector<int> scope(3000);
    for (int i = 0; i < scope.size(); ++i)
        scope[i] = i;
    for (int i = 0; i < scope.size(); ++i)
        ctx.cols[QStringLiteral("famount")] << double(i);
    ctx.cols[QStringLiteral("fbig")] << QString(600000, QLatin1Char('x'));
    ctx.scopeBegin = scope.constData();
    ctx.scopeEnd = scope.constData() + scope.size();
    ctx.row = 0;

    // A flat chain of 50,000 terms (100 KB) parses no more than deep brackets do.
    QString chain = QStringLiteral("1");
    for (int i = 1; i < 50000; ++i)
        chain += QStringLiteral("+1");
    const Expression flat = Expression::parse(chain);
    EXPECT_FALSE(flat.isValid());
    EXPECT_TRUE(flat.error().contains(QStringLiteral("表达式过长"))) << flat.error().left(200).toStdString();
    EXPECT_LT(flat.error().size(), 200);   // the message quotes only the start of the text
    const Expression tenKb = Expression::parse(chain.left(10000));
    EXPECT_FALSE(tenKb.isValid());
    EXPECT_TRUE(tenKb.error().contains(QStringLiteral("过深"))) << tenKb.error().left(200).toStdString();
    // A chain of ordinary length still works; exponents are numbers.
    QString shortChain = QStringLiteral("1");
    for (int i = 1; i < 150; ++i)
        shortChain += QStringLiteral("+1");
    EXPECT_EQ(valueText(Expression::parse(shortChain).evaluate(ctx)), QStringLiteral("150"));
    EXPECT_EQ(valueText(Expression::parse(QStringLiteral("2.5e3 + 1E-1")).evaluate(ctx)), QStringLiteral("2500.1"));

    struct Case { const char *expr; const char *phrase; } refused[] = {
        {"Round(1, 1e9)", "Round"},                          // 12 s and 1.2 GB per page before
        {"Round(1, -1e9)", "Round"},
        {"Sum(Sum(FAmount))", "计算量"},                      // rows × rows
        {"FBig & FBig", "文本过长"},
        {"Left('abc', 1e300) & Mid('abc', -1e300, 1e300)", nullptr},   // clamped, not refused
        {"ChineseMoney(1e20) & ChineseMoney(1/null)", nullptr},
        {"ChineseMoney(1/0)", "除数为零"},
    };
    for (const Case &c : refused) {
        const Expression e = Expression::parse(QString::fromUtf8(c.expr));
        ASSERT_TRUE(e.isValid()) << c.expr << " " << e.error().toStdString();
        const QString out = valueText(e.evaluate(ctx));
        if (c.phrase) {
            EXPECT_TRUE(out.startsWith(QStringLiteral("【错误：")) && out.contains(QString::fromUtf8(c.phrase)))
                << c.expr << " → " << out.left(100).toStdString();
        } else {
            EXPECT_FALSE(out.contains(QStringLiteral("错误"))) << c.expr;
        }
        EXPECT_EQ(ctx.row, 0) << c.expr;
    }
    EXPECT_EQ(valueText(Expression::parse(QStringLiteral("Left('abc', 1e300)")).evaluate(ctx)), QStringLiteral("abc"));
    // The next evaluation starts afresh.
    EXPECT_EQ(valueText(Expression::parse(QStringLiteral("Sum(FAmount)")).evaluate(ctx)), QStringLiteral("4498500"));
    EXPECT_TRUE(TextTemplate::parse(QStringLiteral("值：[#Round(1, 99)#]")).evaluate(ctx).startsWith(QStringLiteral("值：【错误：")));

    // A template holding the chain is refused when it loads, with the reason.
    TGridppReport r;
    const QByteArray tpl = QByteArray(R"({"title": "链", "detail": {"enabled": false}, "bands": {"pageHeader": {"height": 10,
        "items": [{"type": "text", "width": 100, "height": 6, "text": "[#)") + chain.toUtf8() + R"(#]"}]}}})";
    EXPECT_FALSE(r.LoadFromText(tpl));
    EXPECT_TRUE(r.LastError().contains(QStringLiteral("页眉"))) << r.LastError().left(200).toStdString();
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

TEST(ReportTemplate, UnknownKeysAndWideLayoutsAreWarnings)
{
    // A misspelt key would be ignored without a word; a grid wider than the paper prints past its
    // edge. Both load (printing still works) and are reported.
    TGridppReport r;
    ASSERT_TRUE(r.LoadFromText(R"({"title": "宽", "titel": "x",
        "page": {"paper": "A4", "margins": {"left": 10, "right": 10, "bottm": 5}},
        "detail": {"columns": [{"name": "A", "field": "FA", "width": 120, "widht": 3},
                               {"name": "B", "field": "FB", "width": 80}]},
        "bands": {"reportHeader": {"height": 8, "items": [{"type": "text", "x": 150, "width": 45, "text": "x", "colour": 1}]}}})"))
        << r.LastError().toStdString();
    const QString all = r.LoadWarnings().join(QLatin1Char('\n'));
    for (const char *phrase : {"“titel”", "“bottm”", "“widht”", "“colour”", "明细列总宽 200 毫米", "可打印宽度 190 毫米", "报表头的第1项"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(phrase))) << phrase << "\n" << all.toStdString();
    EXPECT_EQ(r.Template().layoutProblems().size(), 2);

    // A template that fits and spells its keys right loads without a word.
    ASSERT_TRUE(r.LoadFromText(test::groupedSalesTemplate()));
    EXPECT_TRUE(r.LoadWarnings().isEmpty()) << r.LoadWarnings().join(QLatin1Char('\n')).toStdString();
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

    // A full template survives a save and a load unchanged, growing cells, a continued-page header
    // and carry-forward lines included.
    ASSERT_TRUE(r.LoadFromText(test::groupedSalesTemplate()));
    report::ReportTemplate t = r.Template();
    t.columns[1].canGrow = false;    // text: grows by default
    t.columns[5].canGrow = true;     // number: does not by default
    t.reportHeader.items[0].canGrow = true;
    t.pageHeader.firstPage = false;
    t.carryForward.totals << report::TotalDef{QStringLiteral("FAmount"), QStringLiteral("Sum(FAmount)"), QString()};
    t.carryForward.brought = QStringLiteral("接上页");
    r.SetTemplate(t);
    ASSERT_TRUE(r.SaveToFile(path));
    ASSERT_TRUE(back.LoadFromFile(path)) << back.LastError().toStdString();
    EXPECT_EQ(back.Template().toJson(), r.Template().toJson());
    EXPECT_FALSE(back.Template().columns[1].canGrow);
    EXPECT_TRUE(back.Template().columns[3].canGrow);
    EXPECT_TRUE(back.Template().columns[5].canGrow);
    EXPECT_FALSE(back.Template().columns[6].canGrow);
    EXPECT_TRUE(back.Template().reportHeader.items[0].canGrow);
    EXPECT_FALSE(back.Template().pageHeader.firstPage);
    EXPECT_EQ(back.Template().carryForward.brought, QStringLiteral("接上页"));
    EXPECT_EQ(back.Template().carryForward.carried, QStringLiteral("过次页"));
    EXPECT_EQ(back.Template().carryForward.totals.size(), 1);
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

// A computed running sum (a running balance) over the records in their order, also after the data
// changes; other aggregates stay refused in computed fields.
TEST(ReportObject, ComputedRunningSumFollowsTheRecordsAbove)
{
    QByteArray text = test::groupedSalesTemplate();
    text.replace(R"x("computed": [)x", R"x("computed": [{"name": "FBal", "expression": "RunningSum(FAmount)"},)x");
    TGridppReport r;
    ASSERT_TRUE(r.LoadFromText(text)) << r.LastError().toStdString();
    for (int n : {50, 10}) {
        r.SetDataSet(test::groupedSalesRows(n));
        ASSERT_EQ(r.RecordCount(), n);
        double sum = 0;
        for (int rec = 0; rec < n; ++rec) {
            sum += r.RecordValue(rec, r.FieldIndex(QStringLiteral("FAmount"))).toDouble();
            EXPECT_NEAR(r.RecordValue(rec, r.FieldIndex(QStringLiteral("FBal"))).toDouble(), sum, 1e-6) << n << " " << rec;
        }
    }
    QByteArray refused = test::groupedSalesTemplate();
    refused.replace(R"x("computed": [)x", R"x("computed": [{"name": "FAll", "expression": "Sum(FAmount)"},)x");
    EXPECT_FALSE(r.LoadFromText(refused));
}

// Money columns as the transport fills them (a real arrives as its 15-digit text in a float
// column) are numbers to the report: "+" adds, sums add up, and a text that only looks like a
// number (a code with a leading zero, a date) stays text. A name that is no field of the data
// set, and a division by zero, print the error in place of a plausible blank or 0.
TEST(ReportObject, RealsAreNumbersAndUnknownNamesAreErrors)
{
    DataSet ds;
    ds.addField(QStringLiteral("FCode"), FieldType::Float);    // a view column typed by its first value
    ds.addField(QStringLiteral("famount"), FieldType::Float);
    ds.addField(QStringLiteral("FQty"), FieldType::Integer);
    ds.addField(QStringLiteral("FDate"), FieldType::Float);
    auto row = [&](const char *code, const char *amount, qint64 qty) {
        ds.appendTextCell(code, qsizetype(strlen(code)));
        ds.appendTextCell(amount, qsizetype(strlen(amount)));
        ds.appendIntegerCell(qty);
        ds.appendTextCell("2024-05-01", 10);
        ds.endRow();
    };
    row("007", "41.01", 3);
    row("1e+20", "3212.55", 0);
    ds.appendTextCell("abc", 3);
    ds.appendIntegerCell(15);
    ds.appendIntegerCell(2);
    ds.appendNullCell();
    ds.endRow();
    EXPECT_EQ(ds.textAt(0, QStringLiteral("famount")), QStringLiteral("41.01")) << "grids show what they showed";
    EXPECT_EQ(ds.rawValue(0, 1).typeId(), QMetaType::QString);

    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(R"({"format":"tavrin-report","version":1,"title":"t",
        "computed":[{"name":"FDouble","expression":"famount+famount"},{"name":"FUnit","expression":"famount / FQty"}],
        "detail":{"columns":[{"name":"FCode","field":"FCode"},{"name":"famount","field":"famount"},
                              {"name":"FDouble","field":"FDouble"},{"name":"X","field":"FNOSUCH"}]}})"));
    gr.SetDataSet(ds);
    auto eval = [&](const QString &text, int record = 0) {
        std::unique_ptr<EvalContext> ctx = gr.CreateContext();
        QVector<int> scope{0, 1, 2};
        ctx->scopeBegin = scope.constData();
        ctx->scopeEnd = scope.constData() + scope.size();
        ctx->row = record;
        return valueText(Expression::parse(text).evaluate(*ctx));
    };
    struct Case { const char *expr; int record; const char *want; } cases[] = {
        {"famount+famount", 0, "82.02"},
        {"FDouble", 0, "82.02"},
        {"Sum(famount+famount)", 0, "6537.12"},
        {"Sum(famount)", 0, "3268.56"},
        {"FCode", 0, "007"},
        {"FCode * 1", 1, "1e+20"},
        {"FCode", 2, "abc"},
        {"FDate", 0, "2024-05-01"},
        {"famount / FQty", 0, "13.67"},
        {"famount / FQty", 1, "【错误：除数为零】"},
        // A computed field refused for one record: what reads it there prints the reason, a sum
        // over it too (never a plausible 0 under a column of errors).
        {"FUnit", 0, "13.67"},
        {"FUnit", 1, "【错误：除数为零】"},
        {"Sum(FUnit)", 0, "【错误：除数为零】"},
        {"Round(Sum(FUnit) * 2, 2)", 0, "【错误：除数为零】"},
        {"IfNull(FUnit, 0)", 1, "【错误：除数为零】"},
        {"Sum(FNOSUCH)", 0, "【错误：未知字段“FNOSUCH”】"},
        {"IfNull(fnosuch, 0)", 0, "【错误：未知字段“fnosuch”】"},
        {"IfNull(FDate, 0)", 2, "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(QString::fromUtf8(c.expr), c.record), QString::fromUtf8(c.want)) << c.expr << " @" << c.record;

    report::ReportLayout layout;
    layout.build(gr);
    EXPECT_EQ(layout.cellText(gr, 0, 3), QStringLiteral("【错误：未知字段“FNOSUCH”】"));
    EXPECT_EQ(layout.cellText(gr, 0, 1), QStringLiteral("41.01"));
    // Without a data set nothing is unknown yet (a note printed without lines).
    TGridppReport empty;
    ASSERT_TRUE(empty.LoadFromText(R"({"format":"tavrin-report","version":1,"title":"t"})"));
    EXPECT_TRUE(empty.KnowsName(QStringLiteral("FBillNo")));
}

// The print templates shipped with the data set: one per print kind, each usable and >= 1 KB, and
// each fits its paper; each, printed over one small data set, states what is owed.
#include "finance/StatementSql.h"
#include "reportengine/Expression.h"
#include "reportengine/Format.h"
#include "report/PdfText.h"
#include "report/PrintFixture.h"
#include "reportengine/Report.h"
#include "report/ReportData.h"
#include "reportengine/ReportPages.h"
#include "report/ScriptedPrint.h"
#include "common/ui/uniBillPrintSelect.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"
#include "support/CloudFixture.h"
#include "support/SourcePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "support/FixtureCalls.h"

using namespace tavrin;

TEST(ShippedTemplates, EveryPrintKindHasAUsableTemplate)
{
    const QString sql = test::shippedDatasetScript(QStringLiteral("seed/40-templates.sql"));
    ASSERT_FALSE(sql.isEmpty());
    // (id, 'name', kind, 'description', 1, '0', X'<file bytes>')
    QRegularExpression row(QStringLiteral("\\((\\d+), '([^']+)', (\\d+), '[^']*', 1, '0', X'([0-9A-F]+)'\\)"));
    QSet<int> kinds;
    int rows = 0;
    for (auto it = row.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        ++rows;
        kinds.insert(m.captured(3).toInt());
        const QString file = test::datasetSourceDir() + QStringLiteral("/templates/doc-%1.grf").arg(m.captured(1));
        EXPECT_GE(QFileInfo(file).size(), 1024) << file.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QByteArray::fromHex(m.captured(4).toLatin1()), f.readAll()) << "seed blob differs from " << file.toStdString();
        TGridppReport gr;
        ASSERT_TRUE(gr.LoadFromFile(file)) << file.toStdString() << ": " << gr.LastError().toStdString();
        EXPECT_TRUE(gr.HasDetailGrid()) << file.toStdString();   // the print window fetches rows only then
        for (const char *p : {"打印公司名称", "打印公司地址", "打印公司联系方式"})
            EXPECT_GT(gr.ParameterIndex(QString::fromUtf8(p)), 0);
        gr.SetDataSet(DataSet());
        report::ReportPages pages;
        pages.layout(gr);
        EXPECT_EQ(pages.pageCount(), 1);
    }
    EXPECT_EQ(rows, 14);
    for (int k : {102, 103, 104, 112, 113, 150, 151, 1000, 1003, 1005, 1105, 1205, 4101, 4102})
        EXPECT_TRUE(kinds.contains(k)) << k;
}

TEST(ShippedTemplates, EveryTemplateFileLoads)
{
    const QDir dir(test::datasetSourceDir() + QStringLiteral("/templates"));
    const QStringList files = dir.entryList({QStringLiteral("*.grf")}, QDir::Files, QDir::Name);
    EXPECT_GE(files.size(), 14);
    for (const QString &name : files) {
        const QString file = dir.absoluteFilePath(name);
        EXPECT_GE(QFileInfo(file).size(), 1024) << name.toStdString();
        TGridppReport gr;
        EXPECT_TRUE(gr.LoadFromFile(file)) << name.toStdString() << ": " << gr.LastError().toStdString();
    }
}

namespace {

const QString kLongText = QStringLiteral("浙江省杭州市西湖区文三路一百八十八号华星科技大厦十二楼 Room 1208（东侧）");

// Long texts in every parameter, and `count` rows of long texts and large figures in every field the
// template reads: its columns' and the names in its texts.
void fillLong(TGridppReport &gr, int count)
{
    const report::ReportTemplate &t = gr.Template();
    for (const report::ParameterDef &p : t.parameters)
        gr.ParameterByName(p.name).SetAsString(kLongText);
    QMap<QString, report::ColumnKind> fields;
    for (const report::ColumnDef &c : t.columns)
        fields.insert(c.field.toLower(), c.kind);
    QList<const report::BandDef *> bands{&t.reportHeader, &t.pageHeader, &t.pageFooter, &t.reportFooter};
    for (const report::BandDef *b : bands)
        for (const report::ItemDef &it : b->items) {
            for (const QString &n : report::TextTemplate::parse(it.text).names())
                if (gr.ParameterIndex(n) == 0 && !fields.contains(n))
                    fields.insert(n, report::ColumnKind::Text);
            if (!it.field.isEmpty() && !fields.contains(it.field.toLower()))
                fields.insert(it.field.toLower(), report::ColumnKind::Text);
        }
    DataSet ds;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        ds.addField(it.key(), it.value() == report::ColumnKind::Number ? FieldType::Float : FieldType::Text);
    for (int r = 0; r < count; ++r) {
        QVariantList row;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            switch (it.value()) {
            case report::ColumnKind::Number: row << 1234567.5 + r; break;
            case report::ColumnKind::Date: row << QStringLiteral("2024-05-01"); break;
            case report::ColumnKind::Check: row << -3; break;
            case report::ColumnKind::Barcode: row << QStringLiteral("6901234567892"); break;
            case report::ColumnKind::Picture: row << QVariant(); break;
            default: row << (it.key().contains(QStringLiteral("date")) ? QStringLiteral("2024-05-01 08:30:00") : kLongText);
            }
        }
        ds.appendRow(row);
    }
    gr.SetDataSet(ds);
}

} // namespace

// Every shipped template, filled with long texts and large figures, lays out inside the paper's
// printable area, and every text fits its (grown) box.
TEST(ShippedTemplates, EveryTemplateFitsItsPaper)
{
    const QDir dir(test::datasetSourceDir() + QStringLiteral("/templates"));
    for (const QString &name : dir.entryList({QStringLiteral("*.grf")}, QDir::Files, QDir::Name)) {
        TGridppReport gr;
        ASSERT_TRUE(gr.LoadFromFile(dir.absoluteFilePath(name))) << name.toStdString();
        const report::ReportTemplate &t = gr.Template();
        EXPECT_TRUE(t.layoutProblems().isEmpty()) << name.toStdString() << ": " << t.layoutProblems().join(' ').toStdString();
        fillLong(gr, 60);
        report::ReportPages pages;
        pages.layout(gr);
        const QRectF area = pages.printableArea().adjusted(-0.01, -0.01, 0.01, 0.01);
        for (int p = 0; p < pages.pageCount(); ++p)
            for (const report::PageItem &it : pages.pageItems(p)) {
                const QRectF box = it.kind == report::PageItem::Line ? QRectF(it.line.p1(), it.line.p2()).normalized() : it.rect;
                const bool inside = box.left() >= area.left() && box.right() <= area.right() && box.top() >= area.top()
                                    && box.bottom() <= area.bottom();
                EXPECT_TRUE(inside) << name.toStdString() << " page " << p + 1 << ": item at " << box.x() << ","
                                                << box.y() << " " << box.width() << "×" << box.height();
                if (it.kind != report::PageItem::Text)
                    continue;
                report::TextMetrics &m = pages.fonts().metrics(it.font);
                EXPECT_LE(it.lines.size() * m.lineHeight(), it.rect.height() + 0.01) << name.toStdString() << " page " << p + 1;
                for (const QString &line : it.lines)
                    EXPECT_LE(m.width(line), it.rect.width() + 0.01) << name.toStdString() << " page " << p + 1 << ": "
                                                                     << line.toStdString();
            }
    }
}

// A report's printout numbers its pages in its foot, as the documents' printouts do.
TEST(ShippedTemplates, ReportPrintoutsNumberTheirPages)
{
    const QDir dir(test::datasetSourceDir() + QStringLiteral("/templates"));
    const QStringList reports = dir.entryList({QStringLiteral("rpt-*.grf")}, QDir::Files, QDir::Name);
    EXPECT_GE(reports.size(), 31);
    for (const QString &name : reports) {
        TGridppReport gr;
        ASSERT_TRUE(gr.LoadFromFile(dir.absoluteFilePath(name))) << name.toStdString();
        fillLong(gr, 60);
        report::ReportPages pages;
        pages.layout(gr);
        ASSERT_GE(pages.pageCount(), 2) << name.toStdString();
        for (int p = 0; p < pages.pageCount(); ++p) {
            const QString expected = QStringLiteral("第 %1 页 / 共 %2 页").arg(p + 1).arg(pages.pageCount());
            int found = 0;
            for (const report::PageItem &it : pages.pageItems(p))
                found += it.kind == report::PageItem::Text && it.lines.join(QString()) == expected ? 1 : 0;
            EXPECT_EQ(found, 1) << name.toStdString() << " page " << p + 1;
        }
    }
}

// A document number of 16 characters (prefix, date and a six-digit sequence) prints on one line at
// the detail font's full size in every shipped template, printouts of the statistics reports
// included; one of 20 (a ten-digit sequence, the longest the numbering allows) prints whole on one
// line too, shrunk where it must be, in a row of one line. The letters are not all as wide (DD is
// wider than XS by almost a millimetre): every shipped prefix is tried.
TEST(ShippedTemplates, DocumentNumbersPrintOnOneLine)
{
    QStringList numbers;
    for (const char *prefix : {"DD", "XS", "SK", "JH", "FK", "SR", "ZC"})
        numbers << QLatin1String(prefix) + QStringLiteral("20261213000007")
                << QLatin1String(prefix) + QStringLiteral("202612130000000007");
    const QRegularExpression numberField(QStringLiteral("billno|stockno|orderno"), QRegularExpression::CaseInsensitiveOption);
    const QDir dir(test::datasetSourceDir() + QStringLiteral("/templates"));
    QSet<QString> checked;
    for (const QString &name : dir.entryList({QStringLiteral("*.grf")}, QDir::Files, QDir::Name)) {
        for (const QString &number : numbers) {
            TGridppReport gr;
            ASSERT_TRUE(gr.LoadFromFile(dir.absoluteFilePath(name))) << name.toStdString();
            const report::ReportTemplate &t = gr.Template();
            DataSet ds;
            QVariantList row;
            int numberCells = 0;
            for (const report::ColumnDef &c : t.columns)
                if (c.visible && numberField.match(c.field).hasMatch() && ds.fieldIndex(c.field) < 0) {
                    ds.addField(c.field);
                    row << number;
                    ++numberCells;
                }
            if (numberCells == 0)
                break;
            // The other fields the columns and computed fields read are there, empty: an unknown
            // field would print its error.
            QStringList others;
            for (const report::ColumnDef &c : t.columns)
                others << c.field;
            static const QRegularExpression fieldWord(QStringLiteral("\\bF[A-Z0-9_]+\\b"), QRegularExpression::CaseInsensitiveOption);
            QSet<QString> computedNames;
            for (const report::ComputedDef &c : t.computed) {
                computedNames.insert(c.name.toLower());
                for (auto m = fieldWord.globalMatch(c.expression); m.hasNext();)
                    others << m.next().captured(0);
            }
            for (const QString &f : others)
                if (!f.isEmpty() && !computedNames.contains(f.toLower()) && ds.fieldIndex(f) < 0) {
                    ds.addField(f);
                    row << QString();
                }
            ds.appendRow(row);
            gr.SetDataSet(ds);
            report::ReportPages pages;
            pages.layout(gr);
            const double size = t.detailFontSize > 0 ? t.detailFontSize : t.page.fontSize;
            int cells = 0;
            for (const report::PageItem &it : pages.pageItems(0))
                if (it.kind == report::PageItem::Text && it.lines.join(QString()) == number) {
                    EXPECT_EQ(it.lines.size(), 1) << name.toStdString() << ": " << it.lines.join('|').toStdString();
                    EXPECT_FALSE(it.elided) << name.toStdString() << ": " << number.toStdString();
                    if (number.size() == 16)
                        EXPECT_DOUBLE_EQ(it.font.size, size) << name.toStdString() << ": " << number.toStdString();
                    else
                        EXPECT_GE(it.font.size, 0.75 * size) << name.toStdString() << ": " << number.toStdString();
                    ++cells;
                }
            EXPECT_EQ(cells, numberCells) << name.toStdString() << ": " << number.toStdString();
            for (const report::PageRow &pr : pages.page(0).rows) {
                if (pages.rows().rows()[pr.layoutRow].kind == report::LayoutRow::Detail) {
                    EXPECT_DOUBLE_EQ(pr.height, t.rowHeight) << name.toStdString() << ": " << number.toStdString();
                }
            }
            checked.insert(name);
        }
    }
    EXPECT_GE(checked.size(), 40);
    for (const char *income : {"doc-6.grf", "doc-7.grf"})
        EXPECT_TRUE(checked.contains(QString::fromLatin1(income))) << income;
}

// ---- Every shipped print template through the print window over one small data set ----

namespace {

// A delivery note and a customer order of 360.00 with the header discount 94.444444 % (340.00
// owed, line discounts 11.11 and 8.89); a purchase bill of 125.00; a receipt, a payment, an
// income and an expense; and the statements of March: the customer's opening balance 100.00,
// the note, a second note of 30 lines of 10.00 and the receipt of 150.00 (closing 590.00), the
// supplier's opening balance 20.00, the bill and the payment of 50.00 (closing 95.00).
class ShippedPrintTest : public test::PrintTest {
protected:
    void SetUp() override
    {
        test::PrintTest::SetUp();
        const QList<test::ReportLine> discounted{{1, "2", "100", "11.11"}, {2, "4", "40", "8.89"}};
        QList<test::ReportLine> thirty;
        for (int i = 0; i < 30; ++i)
            thirty << test::ReportLine{1 + i % 2, "1", "10"};
        exec(test::merchant(1, QStringLiteral("东方商贸")) + test::merchant(2, QStringLiteral("丙供应"), QStringLiteral("供应商"))
             + test::product(1, QStringLiteral("绿茶"), QStringLiteral("250g")) + test::product(2, QStringLiteral("红茶"), QString())
             + test::stockNote(501, 103, QStringLiteral("2024-03-05"), 1, QStringLiteral("已审核"), discounted)
             + QStringLiteral("update cqStockBill set FTITLEZHEKOULV=94.444444,FTITLEZHEHOUAMOUNT=340 where FInterID=501\r\n")
             + test::stockNote(502, 103, QStringLiteral("2024-03-10"), 1, QStringLiteral("已审核"), thirty)
             + test::orderNote(601, QStringLiteral("2024-03-04"), 1, QStringLiteral("已审核"), discounted)
             + QStringLiteral("update cqOrderBill set FTITLEZHEKOULV=94.444444,FTITLEZHEHOUAMOUNT=340 where FInterID=601\r\n")
             + test::stockNote(701, 112, QStringLiteral("2024-03-06"), 2, QStringLiteral("已审核"), {{1, "10", "12.5"}})
             + QStringLiteral("insert into cqsaleshoukuan(FInterID,FDate,FBillNo,FBillStatus,FCSID,FAmount,FAccount) "
                              "values(801,'2024-03-20','SK-801','已审核',1,150,'现金')\r\n"
                              "insert into cqcgfukuan(FInterID,FDate,FBillNo,FBillStatus,FCSID,FAmount,FAccount) "
                              "values(802,'2024-03-21','FK-802','已审核',2,50,'现金')\r\n"
                              "insert into piperlink(FItemID,FEMName,FMobile) values(1,'王小二','13900000000')\r\n")
             + test::moneyNote(901, 1, QStringLiteral("2024-03-22"), QStringLiteral("现金"), QStringLiteral("80"), QStringLiteral("已审核"))
             + test::moneyNote(902, 2, QStringLiteral("2024-03-23"), QStringLiteral("现金"), QStringLiteral("30"), QStringLiteral("已审核")));
    }
    void exec(const QString &batch)
    {
        const ::tavrin::test::FixtureCalls own;
        QString hint;
        ASSERT_TRUE(DATASRV_ExecBatch(batch, hint)) << hint.toStdString();
    }
    // Rebuilds a statement's work table for March as the statement window does.
    void buildStatement(const statementsql::StatementSide &side, const QString &merchantId, const QString &opening)
    {
        const ::tavrin::test::FixtureCalls own;
        QString hint;
        const QString batch = statementsql::StatementBatch(side, merchantId, opening, QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31"));
        ASSERT_FALSE(batch.isEmpty());
        ASSERT_TRUE(DATASRV_ExecBatch(batch, hint)) << hint.toStdString();
    }
    // Prints the first template of a kind through the print window into a PDF; its path.
    QString printed(int kind, const QString &interId, const QString &sql)
    {
        auto *w = new Tfrmbillprintselect;
        w->l_GongnengID = kind;
        w->l_InterID = interId;
        w->l_DATASQL = sql;
        w->l_IfPreview = 0;
        w->show();
        print.pdf = tmp.filePath(QStringLiteral("%1.pdf").arg(kind));
        w->btnyesClick();
        w->close();
        return print.pdf;
    }
    test::ScriptedPrint print;
    QTemporaryDir tmp;
};

// Running balance, in cents, after each row of a statement whose rows give their share in `field`.
QList<qint64> statementRunningCents(const DataSet &rows, const QString &field)
{
    QList<qint64> out;
    qint64 sum = 0;
    const int f = rows.fieldIndex(field);
    for (int r = 0; r < rows.rawRowCount(); ++r)
        out << (sum += qRound64(rows.rawValue(r, f).toDouble() * 100));
    return out;
}

QString printedMoney(qint64 cents) { return report::formatNumber(cents / 100.0, QStringLiteral("#,##0.00")); }

} // namespace

// Each printout states what is owed, with its capitals: the discounted total of a note or order
// (not the lines before discount), the rate and the discount, each line's discount; the bill's,
// receipt's and money documents' amounts; the lists' quantity and net totals, on each page and in
// all; the statements' closing balance.
TEST_F(ShippedPrintTest, EveryPrintTemplatePrintsWhatIsOwed)
{
    buildStatement(statementsql::SaleStatementSide(), QStringLiteral("1"), QStringLiteral("100.00"));
    struct Case {
        int kind;
        QString interId;
        QString sql;
        QStringList expected;
        QStringList absent;
    };
    const QString owed = QStringLiteral("折后金额：340.00金额大写：叁佰肆拾元整");
    const QString discount = QStringLiteral("合计金额：360.00折扣率：94.44%折扣额：20.00");
    const Case cases[] = {
        {102, "601", "", {discount, owed, "11.11", "8.89"}, {"叁佰陆拾元整"}},
        {103, "501", "", {discount, owed, "11.11", "8.89"}, {"叁佰陆拾元整"}},
        {104, "801", "", {"金额大写：壹佰伍拾元整"}, {}},
        {112, "701", "", {"应付金额：125.00金额大写：壹佰贰拾伍元整"}, {}},
        {113, "802", "", {"金额大写：伍拾元整"}, {}},
        {150, "901", "", {"金额大写：捌拾元整"}, {}},
        {151, "902", "", {"金额大写：叁拾元整"}, {}},
        {1000, "", " select * from cqproduct where FModelID in(1,2)", {"绿茶", "红茶"}, {}},
        {1003, "", " select * from picuslink where FItemID in(1,2)", {"东方商贸", "丙供应"}, {}},
        {1005, "", " select * from piperlink where FItemID in(1)", {"王小二", "13900000000"}, {}},
        {1105, "", statementsql::StatementPrintQuery(statementsql::SaleStatementSide(), true), {"期末余额：590.00大写：伍佰玖拾元整"}, {}},
        {4101, "", "select * from V_STOCKBILL where FTYPE=103 and FInterID=501 order by FEntryID",
         {"11.11", "8.89", "本页合计6360.0020.00340.00", "合计6360.0020.00340.00"}, {}},
        {4102, "", "select * from V_STOCKBILL where FTYPE=112 and FInterID=701 order by FEntryID",
         {"本页合计10125.00", "合计10125.00"}, {}},
    };
    for (const Case &c : cases) {
        const QString pdf = printed(c.kind, c.interId, c.sql);
        ASSERT_TRUE(QFileInfo::exists(pdf)) << c.kind;
        const QString text = test::pdfText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("示例商行"))) << c.kind;
        for (const QString &e : c.expected)
            EXPECT_TRUE(text.contains(e)) << c.kind << ": " << e.toStdString() << " in " << text.toStdString();
        for (const QString &a : c.absent)
            EXPECT_FALSE(text.contains(a)) << c.kind << ": " << a.toStdString();
    }

    // The supplier statement, built after the customer's (the work tables are apart).
    buildStatement(statementsql::ProcureStatementSide(), QStringLiteral("2"), QStringLiteral("20.00"));
    const QString text = test::pdfText(printed(1205, QString(), statementsql::StatementPrintQuery(statementsql::ProcureStatementSide(), true)));
    EXPECT_TRUE(text.contains(QStringLiteral("期末余额：95.00大写：玖拾伍元整"))) << text.toStdString();
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

// Document numbers of 20 characters print whole in the 单号 columns of the income, expense, list and
// statement printouts: the PDF reads each back on one line.
TEST_F(ShippedPrintTest, TwentyCharacterNumbersPrintWhole)
{
    const QString note = QStringLiteral("XS202403050000000501"), notes = QStringLiteral("XS202403100000000502"),
                  bill = QStringLiteral("JH202403060000000701"), income = QStringLiteral("SR202403220000000901"),
                  expense = QStringLiteral("ZC202403230000000902");
    exec(QStringLiteral("update cqStockBill set FBillNo='%1' where FInterID=501\r\n"
                        "update cqStockBill set FBillNo='%2' where FInterID=502\r\n"
                        "update cqStockBill set FBillNo='%3' where FInterID=701\r\n"
                        "update piperfinance set FBillNo='%4' where FItemID=901\r\n"
                        "update piperfinance set FBillNo='%5' where FItemID=902\r\n")
             .arg(note, notes, bill, income, expense));
    buildStatement(statementsql::SaleStatementSide(), QStringLiteral("1"), QStringLiteral("100.00"));
    const struct {
        int kind;
        QString interId;
        QString sql;
        QStringList numbers;
    } cases[] = {
        {150, "901", "", {income}},
        {151, "902", "", {expense}},
        {4101, "", "select * from V_STOCKBILL where FTYPE=103 and FInterID=501 order by FEntryID", {note}},
        {4102, "", "select * from V_STOCKBILL where FTYPE=112 and FInterID=701 order by FEntryID", {bill}},
        {1105, "", statementsql::StatementPrintQuery(statementsql::SaleStatementSide(), true), {note, notes}},
    };
    for (const auto &c : cases) {
        const QString pdf = printed(c.kind, c.interId, c.sql);
        ASSERT_TRUE(QFileInfo::exists(pdf)) << c.kind;
        // Line by line, so that a number broken over two lines does not read back whole.
        const QStringList lines = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")})
                                      .split(QLatin1Char('\n'));
        for (const QString &number : c.numbers) {
            bool whole = false;
            for (const QString &line : lines)
                whole = whole || line.contains(number);
            EXPECT_TRUE(whole) << c.kind << ": " << number.toStdString() << " in " << lines.join('|').toStdString();
        }
    }
    buildStatement(statementsql::ProcureStatementSide(), QStringLiteral("2"), QStringLiteral("20.00"));
    const QString text = test::runTool(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-raw"),
                                        printed(1205, QString(), statementsql::StatementPrintQuery(statementsql::ProcureStatementSide(), true)),
                                        QStringLiteral("-")});
    EXPECT_TRUE(text.contains(bill)) << text.toStdString();
    EXPECT_EQ(ui.count(), 0) << ui.lastText().toStdString();
}

// The customer statement over two pages: every row prints its running balance, the foot of page 1
// carries the balance to the top of page 2, the total line and the foot close with it, and the
// customer's line stands once on each page.
TEST_F(ShippedPrintTest, StatementPrintsTheBalanceOnEveryRowAndAcrossPages)
{
    buildStatement(statementsql::SaleStatementSide(), QStringLiteral("1"), QStringLiteral("100.00"));
    DataSet rows;
    {
        const ::tavrin::test::FixtureCalls own;
        ASSERT_TRUE(DATASRV_OpenDataSet(statementsql::StatementPrintQuery(statementsql::SaleStatementSide(), true), rows));
    }
    ASSERT_EQ(rows.rawRowCount(), 1 + 2 + 30 + 1);
    const QList<qint64> balance = statementRunningCents(rows, QStringLiteral("FGUNDONGTMPAMOUNT"));
    EXPECT_EQ(balance.first(), 10000);   // the opening row
    EXPECT_EQ(balance.at(2), 44000);     // after the discounted note: 100 + 340
    EXPECT_EQ(balance.last(), 59000);

    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromFile(test::datasetSourceDir() + QStringLiteral("/templates/doc-11.grf")));
    gr.SetDataSet(rows);
    report::ReportPages pages;
    pages.layout(gr);
    ASSERT_EQ(pages.pageCount(), 2);
    const report::ReportTemplate &t = gr.Template();
    const int column = t.columnIndex(QStringLiteral("FAMOUNT_GUNDONG"));
    ASSERT_GE(column, 0);
    EXPECT_EQ(t.columns[column].caption, QStringLiteral("余额"));
    // Every detail row: its balance under 余额.
    int details = 0;
    const QVector<report::LayoutRow> &layoutRows = pages.rows().rows();
    for (int i = 0; i < layoutRows.size(); ++i) {
        if (layoutRows[i].kind != report::LayoutRow::Detail)
            continue;
        const int record = layoutRows[i].record;
        EXPECT_EQ(pages.rows().cellText(gr, i, column), printedMoney(balance.at(record))) << "row " << record;
        ++details;
    }
    EXPECT_EQ(details, rows.rawRowCount());
    // 过次页 on page 1 and 承上页 on page 2: the balance after page 1's last row.
    const QVector<int> first = pages.pageRecords(0);
    ASSERT_FALSE(first.isEmpty());
    const QString carried = printedMoney(balance.at(first.last()));
    EXPECT_EQ(printedMoney(qRound64(pages.carriedTotal(0, column).toDouble() * 100)), carried);

    const QString pdf = tmp.filePath(QStringLiteral("statement.pdf"));
    gr.ParameterByName(QStringLiteral("打印公司名称")).SetAsString(QStringLiteral("示例商行"));
    ASSERT_TRUE(gr.PrintToPdf(pdf)) << gr.LastError().toStdString();
    ASSERT_EQ(test::pdfPages(pdf), 2);
    const QString page1 = test::pdfText(pdf, 1), page2 = test::pdfText(pdf, 2);
    EXPECT_TRUE(page1.contains(QStringLiteral("过次页"))) << page1.toStdString();
    EXPECT_TRUE(page1.endsWith(carried + QStringLiteral("第1页/共2页"))) << page1.toStdString();
    EXPECT_TRUE(page2.contains(QStringLiteral("承上页"))) << page2.toStdString();
    EXPECT_TRUE(page2.contains(carried)) << page2.toStdString();
    EXPECT_TRUE(page2.contains(QStringLiteral("合计") + printedMoney(34000 + 30000) + printedMoney(15000) + printedMoney(59000)))
        << page2.toStdString();
    EXPECT_EQ(page1.count(QStringLiteral("东方商贸")), 1) << page1.toStdString();
    EXPECT_EQ(page2.count(QStringLiteral("东方商贸")), 1) << page2.toStdString();
}

// In either order the printed statement holds the rows shown, with a note's memo on the note's first
// row only and a receipt's amount under 已收 only (not under 金额 as well).
TEST_F(ShippedPrintTest, StatementPrintsANotesMemoOnceAndAReceiptUnderPaidOnly)
{
    exec(QStringLiteral("update cqStockBill set FMemo='月结' where FInterID=502\r\n"
                        "update cqsaleshoukuan set FMemo='预付' where FInterID=801"));
    buildStatement(statementsql::SaleStatementSide(), QStringLiteral("1"), QStringLiteral("100.00"));
    for (const bool byIndex : {true, false}) {
        DataSet shown, printed;
        {
            const ::tavrin::test::FixtureCalls own;
            ASSERT_TRUE(DATASRV_OpenDataSet(statementsql::StatementQuery(statementsql::SaleStatementSide(), byIndex), shown));
        }
        {
            const ::tavrin::test::FixtureCalls own;
            ASSERT_TRUE(DATASRV_OpenDataSet(statementsql::StatementPrintQuery(statementsql::SaleStatementSide(), byIndex), printed));
        }
        ASSERT_EQ(printed.rawRowCount(), shown.rawRowCount());
        QSet<QString> documents;
        int memos = 0;
        for (int r = 0; r < printed.rawRowCount(); ++r) {
            const auto at = [r](const DataSet &ds, const char *field) {
                return DataSet::valueToText(ds.rawValue(r, ds.fieldIndex(QString::fromLatin1(field))));
            };
            const QString document = at(printed, "FBILLTYPE") + QLatin1Char('/') + at(printed, "FBILLID");
            const bool receipt = at(printed, "FBILLTYPE") == QLatin1String("104");
            EXPECT_EQ(at(printed, "FBILLNO"), at(shown, "FBILLNO")) << byIndex << " row " << r;
            EXPECT_EQ(at(printed, "FAMOUNT_GUNDONG"), at(shown, "FAMOUNT_GUNDONG")) << byIndex << " row " << r;
            EXPECT_EQ(at(printed, "FBILLMEMO"), documents.contains(document) ? QString() : at(shown, "FBILLMEMO"))
                << byIndex << " row " << r;
            EXPECT_EQ(at(printed, "FAMOUNT"), receipt ? QString() : at(shown, "FAMOUNT")) << byIndex << " row " << r;
            EXPECT_EQ(at(printed, "FSKAMOUNT"), at(shown, "FSKAMOUNT")) << byIndex << " row " << r;
            documents.insert(document);
            memos += at(printed, "FBILLMEMO").isEmpty() ? 0 : 1;
        }
        EXPECT_EQ(memos, 2) << byIndex;
    }
    const QString text = test::pdfText(printed(1105, QString(), statementsql::StatementPrintQuery(statementsql::SaleStatementSide(), true)));
    EXPECT_EQ(text.count(QStringLiteral("月结")), 1) << text.toStdString();
    // The receipt's row: kind, number, 150.00 once (已收), the balance and the memo.
    EXPECT_TRUE(text.contains(QStringLiteral("收款单SK-801150.00590.00预付"))) << text.toStdString();
}

// Printed pages: layout, page totals, PDF text, barcodes, print-end, preview.
#include "report/Barcode.h"
#include "report/Format.h"
#include "report/PrintSeam.h"
#include "report/Report.h"
#include "report/ReportFixtures.h"
#include "report/ReportPages.h"
#include "report/ReportPreview.h"
#include "report/ReportViewer.h"
#include "report/ScriptedPrint.h"

#include <QAction>
#include <QDialog>
#include <QToolBar>
#include <QFile>
#include <QProcess>
#include <QPrinter>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;
using report::LayoutRow;
using report::ReportPages;
using test::ScriptedPrint;

namespace {

QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(ReportPages, GroupedThousandRowsPaginate)
{
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(test::groupedSalesTemplate()));
    gr.SetDataSet(test::groupedSalesRows(1000));
    ReportPages pages;
    pages.layout(gr);
    const report::ReportTemplate &t = gr.Template();
    ASSERT_GT(pages.pageCount(), 20);
    const int amount = t.columnIndex(QStringLiteral("FAmount"));
    const int amountField = gr.FieldIndex(QStringLiteral("FAmount"));
    const double bottom = pages.pageSizeMm().height() - t.page.marginBottom - t.pageFooter.height - t.rowHeight;
    QSet<int> seen;
    for (int i = 0; i < pages.pageCount(); ++i) {
        const report::PageInfo &pg = pages.page(i);
        EXPECT_GE(pg.pageHeaderY, 0) << "page " << i;   // the page header on every page
        EXPECT_GE(pg.pageFooterY, 0);
        EXPECT_EQ(pg.reportHeaderY >= 0, i == 0);
        EXPECT_EQ(pg.reportFooterY >= 0, i == pages.pageCount() - 1);
        ASSERT_FALSE(pg.rows.isEmpty());
        EXPECT_GE(pg.gridHeaderY, 0) << "page " << i;   // and the column titles
        EXPECT_LE(pg.rows.last().y + pg.rows.last().height, bottom + 1e-6);
        // The page total is the sum of the rows printed on that page.
        qint64 cents = 0;
        for (int rec : pages.pageRecords(i)) {
            cents += qRound64(gr.RecordValue(rec, amountField).toDouble() * 100);
            EXPECT_FALSE(seen.contains(rec));
            seen.insert(rec);
        }
        EXPECT_EQ(qRound64(pages.pageTotal(i, amount).toDouble() * 100), cents) << "page " << i;
        EXPECT_GT(pg.pageTotalY, pg.rows.last().y);
    }
    EXPECT_EQ(seen.size(), 1000);
    const LayoutRow &last = pages.rows().rows()[pages.page(pages.pageCount() - 1).rows.last().layoutRow];
    EXPECT_EQ(last.kind, LayoutRow::GrandTotal);

    // 200 rows fill their last page, so the report footer goes on a page of its own, without
    // column titles or a page total.
    gr.SetDataSet(test::groupedSalesRows(200));
    pages.layout(gr);
    const report::PageInfo &tail = pages.page(pages.pageCount() - 1);
    ASSERT_TRUE(tail.rows.isEmpty());
    EXPECT_GE(tail.reportFooterY, 0);
    EXPECT_LT(tail.gridHeaderY, 0);
    EXPECT_LT(tail.pageTotalY, 0);
    EXPECT_GE(tail.pageHeaderY, 0);
    gr.SetDataSet(test::groupedSalesRows(1000));

    // A group that asks for a new page starts one.
    report::ReportTemplate t2 = t;
    t2.groups[0].newPage = true;
    gr.SetTemplate(t2);
    pages.layout(gr);
    int areaStarts = 0;
    for (int i = 0; i < pages.pageCount(); ++i) {
        const report::PageRow &first = pages.page(i).rows.first();
        const LayoutRow &lr = pages.rows().rows()[first.layoutRow];
        if (lr.kind == LayoutRow::GroupHeader && lr.level == 0)
            ++areaStarts;
    }
    EXPECT_EQ(areaStarts, 3);
}

TEST(ReportPages, PdfHoldsChineseTextAndTotals)
{
    QTemporaryDir dir;
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(test::groupedSalesTemplate()));
    gr.ParameterByName(QStringLiteral("打印公司名称")).SetAsString(QStringLiteral("示例商行"));
    gr.SetDataSet(test::groupedSalesRows(120));
    int ends = 0;
    QObject::connect(&gr, &TGridppReport::PrintEnd, [&] { ++ends; });
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(gr.PrintToPdf(pdf)) << gr.LastError().toStdString();
    EXPECT_EQ(ends, 1);
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_FALSE(text.isEmpty());
    // The text extractor drops blanks between Chinese characters: compare without blanks.
    const QString flat = QString(text).remove(QLatin1Char(' '));
    qint64 cents = 0;
    for (int i = 0; i < 120; ++i)
        cents += (i * 37) % 10000;
    for (const QString &s : {QStringLiteral("示例商行 销售明细"), QStringLiteral("商品名称"), QStringLiteral("金额"),
                             QStringLiteral("地区：华东"), QStringLiteral("客户小计"), QStringLiteral("本页合计"),
                             QStringLiteral("合计"), report::formatNumber(cents / 100.0, QStringLiteral("#,##0.00")),
                             QStringLiteral("第 1 页 / 共"), report::chineseMoney(cents / 100.0)})
        EXPECT_TRUE(flat.contains(QString(s).remove(QLatin1Char(' ')))) << s.toStdString();
}

TEST(ReportPages, BarcodeItemDecodes)
{
    QTemporaryDir dir;
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(R"({"title": "条码", "detail": {"enabled": false},
        "bands": {"reportHeader": {"height": 40, "items": [
          {"type": "barcode", "x": 10, "y": 5, "width": 80, "height": 25, "text": "[#FCPTiaoma#]"},
          {"type": "text", "x": 10, "y": 32, "width": 80, "height": 6, "text": "[#FCPName#]"}]}}})"))
        << gr.LastError().toStdString();
    EXPECT_FALSE(gr.HasDetailGrid());
    DataSet ds;
    ds.addField(QStringLiteral("FCPTiaoma"));
    ds.addField(QStringLiteral("FCPName"));
    ds.appendRow({QStringLiteral("6901234567892"), QStringLiteral("矿泉水")});
    gr.SetDataSet(ds);
    ReportPages pages;
    pages.layout(gr);
    ASSERT_EQ(pages.pageCount(), 1);
    const QString png = dir.filePath(QStringLiteral("page.png"));
    ASSERT_TRUE(pages.renderImage(0, 8.0).save(png));
    const QString decoded = runTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    EXPECT_EQ(decoded.trimmed(), QStringLiteral("6901234567892"));

    QString err;
    EXPECT_TRUE(report::renderBarcode(QStringLiteral("ABC"), QStringLiteral("ean13"), &err).isNull());
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(report::renderBarcode(QStringLiteral("条码"), QStringLiteral("qrcode")).isNull());
}

TEST(ReportPages, PrintEndOnlyAfterARealPrint)
{
    QTemporaryDir dir;
    ScriptedPrint seam;
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(test::groupedSalesTemplate()));
    gr.SetDataSet(test::groupedSalesRows(200));
    gr.Printer().PrinterName = QStringLiteral("办公室打印机");
    int ends = 0;
    QObject::connect(&gr, &TGridppReport::PrintEnd, [&] { ++ends; });

    // Preview closed: no print-end.
    gr.PrintPreview(true);
    EXPECT_EQ(seam.previews, 1);
    EXPECT_GT(seam.previewPages, 1);
    EXPECT_EQ(ends, 0);
    // Printer dialog cancelled: nothing printed, no print-end.
    EXPECT_FALSE(gr.Print(true));
    EXPECT_EQ(ends, 0);
    // Printed to a PDF printer from the dialog: once.
    seam.pdf = dir.filePath(QStringLiteral("a.pdf"));
    EXPECT_TRUE(gr.Print(true));
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(QFile::exists(seam.pdf));
    // Printed from the preview: once more, and the preview closes.
    seam.pdf = dir.filePath(QStringLiteral("b.pdf"));
    seam.previewPrints = true;
    gr.PrintPreview(true);
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(QFile::exists(seam.pdf));
    // The viewer's toolbar prints and previews the same report.
    TGRDisplayViewer grdv;
    grdv.SetReport(&gr);
    grdv.Start();
    seam.previewPrints = false;
    grdv.toolbar()->findChild<QAction *>(QStringLiteral("actPreview"))->trigger();
    EXPECT_EQ(seam.previews, 3);
    EXPECT_EQ(ends, 2);
    seam.pdf = dir.filePath(QStringLiteral("c.pdf"));
    grdv.toolbar()->findChild<QAction *>(QStringLiteral("actPrint"))->trigger();
    EXPECT_EQ(ends, 3);
    EXPECT_TRUE(QFile::exists(seam.pdf));
    // The template's page settings stay whatever the printer.
    EXPECT_DOUBLE_EQ(gr.Printer().PaperWidth, 210);
    EXPECT_DOUBLE_EQ(gr.Printer().PaperHeight, 297);
}

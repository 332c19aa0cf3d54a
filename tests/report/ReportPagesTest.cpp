// Printed pages: layout, page totals, PDF text, barcodes, print-end, preview.
#include "reportengine/Barcode.h"
#include "reportengine/Expression.h"
#include "report/PdfText.h"
#include "reportengine/Format.h"
#include "reportengine/PrintSeam.h"
#include "reportengine/Report.h"
#include "report/ReportFixtures.h"
#include "reportengine/ReportPages.h"
#include "reportengine/ReportPreview.h"
#include "reportengine/ReportViewer.h"
#include "reportengine/TextFit.h"
#include "report/ScriptedPrint.h"
#include "support/SourcePaths.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QDialog>
#include <QToolBar>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPrinter>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <climits>
#include <gtest/gtest.h>

using namespace tavrin;
using report::LayoutRow;
using report::ReportPages;
using test::ScriptedPrint;
using test::pdfPages;
using test::pdfText;
using test::runTool;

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
        // The page total closes the page's rows; on the last page it stands before the grand total.
        if (i + 1 < pages.pageCount())
            EXPECT_GT(pg.pageTotalY, pg.rows.last().y);
        else
            EXPECT_EQ(pg.pageTotalY + t.rowHeight, pg.rows.last().y);
    }
    EXPECT_EQ(seen.size(), 1000);
    const LayoutRow &last = pages.rows().rows()[pages.page(pages.pageCount() - 1).rows.last().layoutRow];
    EXPECT_EQ(last.kind, LayoutRow::GrandTotal);

    // When the rows fill their last page, the report footer goes on a page of its own, without
    // column titles or a page total.
    int full = 150;
    for (; full < 300; ++full) {
        gr.SetDataSet(test::groupedSalesRows(full));
        pages.layout(gr);
        if (pages.page(pages.pageCount() - 1).rows.isEmpty())
            break;
    }
    ASSERT_LT(full, 300);
    const report::PageInfo &tail = pages.page(pages.pageCount() - 1);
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
    // The top of the page, where the band prints: the whole page is slow to write and scan.
    const QImage page = pages.renderImage(0, 8.0);
    ASSERT_TRUE(page.copy(0, 0, page.width(), int(60 * 8.0)).save(png));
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

namespace {

void setCompany(TGridppReport &gr)
{
    gr.ParameterByName(QStringLiteral("打印公司名称")).SetAsString(QStringLiteral("杭州示例商贸有限公司"));
    gr.ParameterByName(QStringLiteral("打印公司地址")).SetAsString(QStringLiteral("杭州市西湖区文三路1号"));
    gr.ParameterByName(QStringLiteral("打印公司联系方式")).SetAsString(QStringLiteral("0571-12345678"));
}

} // namespace

// The shipped delivery note over 120 lines with 36-character names and long remarks: every
// character prints, rows grow and are never split, every page names the bill.
TEST(ReportPages, WrappedDeliveryNotePrintsEveryCharacter)
{
    QTemporaryDir dir;
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromFile(test::datasetSourceDir() + QStringLiteral("/templates/doc-2.grf"))) << gr.LastError().toStdString();
    setCompany(gr);
    const DataSet rows = test::deliveryNoteRows(120);
    gr.SetDataSet(rows);
    ReportPages pages;
    pages.layout(gr);
    ASSERT_GE(pages.pageCount(), 3);
    const report::ReportTemplate &t = gr.Template();
    const QRectF area = pages.printableArea();
    QSet<int> printed;
    bool grew = false;
    for (int p = 0; p < pages.pageCount(); ++p) {
        const report::PageInfo &pg = pages.page(p);
        for (const report::PageRow &pr : pg.rows) {
            grew = grew || pr.height > t.rowHeight + 1;
            EXPECT_LE(pr.y + pr.height, area.bottom() - pg.pageFooterHeight + 1e-6) << "page " << p;
        }
        for (int rec : pages.pageRecords(p)) {
            EXPECT_FALSE(printed.contains(rec));   // one record on one page only: rows are never split
            printed.insert(rec);
        }
        for (const report::PageItem &it : pages.pageItems(p))
            EXPECT_FALSE(it.elided) << "page " << p << ": " << it.lines.join(QString()).toStdString();
    }
    EXPECT_TRUE(grew);
    EXPECT_EQ(printed.size(), 120);

    const QString pdf = dir.filePath(QStringLiteral("note.pdf"));
    ASSERT_TRUE(gr.PrintToPdf(pdf)) << gr.LastError().toStdString();
    const QStringList pageTexts = test::pdfPageTexts(pdf);
    const QString all = pageTexts.join(QString());
    const int name = rows.fieldIndex(QStringLiteral("FCPName")), size = rows.fieldIndex(QStringLiteral("FCPXHGG")),
              remark = rows.fieldIndex(QStringLiteral("fdescription"));
    for (int r = 0; r < rows.rawRowCount(); ++r)
        for (int f : {name, size, remark}) {
            const QString cell = rows.rawValue(r, f).toString();
            EXPECT_TRUE(all.contains(cell)) << "line " << r + 1 << ": " << cell.toStdString();
        }
    ASSERT_EQ(pageTexts.size(), pages.pageCount());
    for (int p = 1; p <= pages.pageCount(); ++p) {
        const QString &text = pageTexts.at(p - 1);
        EXPECT_TRUE(text.contains(QStringLiteral("XS-20240501-0007"))) << "page " << p;
        EXPECT_TRUE(text.contains(QStringLiteral("东方红星商贸有限责任公司"))) << "page " << p;
        EXPECT_TRUE(text.contains(p == 1 ? QStringLiteral("发货单") : QStringLiteral("发货单（续）"))) << "page " << p;
    }
}

// A line whose product name wraps makes its row two or more lines tall; its price and amount, too
// wide for their columns at full size, still print on one line, shrunk (never "412,345.6" with "7"
// below), in the delivery note and the order; the PDF reads them back whole.
TEST(ReportPages, FiguresBesideAWrappedNameStayOnOneLine)
{
    QTemporaryDir dir;
    for (const char *file : {"doc-2.grf", "doc-1.grf"}) {
        SCOPED_TRACE(file);
        TGridppReport gr;
        ASSERT_TRUE(gr.LoadFromFile(test::datasetSourceDir() + QStringLiteral("/templates/") + QLatin1String(file)))
            << gr.LastError().toStdString();
        setCompany(gr);
        DataSet rows = test::deliveryNoteRows(1);
        const auto set = [&](const char *field, const QVariant &v) { rows.setRawValue(0, rows.fieldIndex(QLatin1String(field)), v); };
        set("fqty", 3.0);
        set("fprice", 412345.67);
        set("famount", 1237037.01);
        set("FZHEKOUAMOUNT", 123703.7);
        gr.SetDataSet(rows);
        ReportPages pages;
        pages.layout(gr);
        ASSERT_EQ(pages.pageCount(), 1);
        ASSERT_GT(pages.page(0).rows.size(), 0);
        bool tall = false;
        for (const report::PageRow &pr : pages.page(0).rows)
            tall = tall || pr.height > 2 * gr.Template().rowHeight - 1e-6;
        EXPECT_TRUE(tall) << "the name wraps";
        const double size = gr.Template().detailFontSize > 0 ? gr.Template().detailFontSize : gr.Template().page.fontSize;
        QStringList found;
        for (const report::PageItem &it : pages.pageItems(0)) {
            const QString text = it.lines.join(QString());
            if (it.kind != report::PageItem::Text ||
                (text != "412,345.67" && text != "1,237,037.01" && text != "123,703.70"))
                continue;
            EXPECT_EQ(it.lines.size(), 1) << it.lines.join('|').toStdString();
            EXPECT_FALSE(it.elided);
            EXPECT_LE(it.font.size, size);
            found << text;
        }
        found.sort();
        found.removeDuplicates();   // the amounts stand in the totals too
        EXPECT_EQ(found, QStringList({"1,237,037.01", "123,703.70", "412,345.67"}));
        const QString pdf = dir.filePath(QLatin1String(file) + QStringLiteral(".pdf"));
        ASSERT_TRUE(gr.PrintToPdf(pdf)) << gr.LastError().toStdString();
        const QString text = pdfText(pdf);
        for (const char *figure : {"412,345.67", "1,237,037.01", "123,703.70"})
            EXPECT_TRUE(text.contains(QLatin1String(figure))) << figure << " in " << text.toStdString();
    }
}

// A figure within a text (a memo naming a document, a code beside a name) is never broken: the
// line breaks before or after it, and one wider than the box shrinks the text until it fits.
TEST(TextFit, FiguresWithinTextsStayWhole)
{
    report::FontCache fonts;
    const report::FontSpec font{QStringLiteral("WenQuanYi Micro Hei"), 9, false};
    struct Case {
        QString text;
        QString figure;
        double width;
        bool canGrow;
    };
    const QList<Case> cases = {
        {QStringLiteral("收款单 SK202612140000000001"), QStringLiteral("SK202612140000000001"), 28, true},
        {QStringLiteral("订单DD202612140000000001"), QStringLiteral("DD202612140000000001"), 28, true},
        {QStringLiteral("订单DD202612140000000001"), QStringLiteral("DD202612140000000001"), 28, false},
        {QStringLiteral("退货，原单XS-20240315-0000000001，已入库"), QStringLiteral("XS-20240315-0000000001"), 30, true},
        {QStringLiteral("收款单 SK202612140000000001"), QStringLiteral("SK202612140000000001"), 16, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in " + std::to_string(c.width) + " mm");
        const report::FittedText f = report::fitText(c.text, font, c.width, 12, c.canGrow, 60, fonts);
        EXPECT_FALSE(f.elided);
        EXPECT_EQ(f.lines.join(QString()).remove(QLatin1Char(' ')), QString(c.text).remove(QLatin1Char(' ')));
        EXPECT_TRUE(std::any_of(f.lines.begin(), f.lines.end(), [&](const QString &l) { return l.contains(c.figure); }))
            << f.lines.join(QLatin1Char('|')).toStdString();
        report::TextMetrics &m = fonts.metrics(f.font);
        for (const QString &line : f.lines)
            EXPECT_LE(m.width(line), c.width + 1e-6) << line.toStdString();
    }
    // A figure too wide even at the smallest size is cut and shows it.
    const report::FittedText cut = report::fitText(QStringLiteral("订单DD202612140000000001"), font, 4, 12, true, 60, fonts);
    EXPECT_TRUE(cut.elided);
    for (const QString &line : cut.lines)
        EXPECT_LE(fonts.metrics(cut.font).width(line), 4 + 1e-6) << line.toStdString();
}

// Wherever the page breaks fall, a group footer or the grand total never starts a page alone
// and a group header never ends one.
TEST(ReportPages, FootersKeepTheirLastRowAndHeadersTheirFirst)
{
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(test::groupedSalesTemplate()));
    int moved = 0;
    for (int n = 40; n <= 140; ++n) {
        gr.SetDataSet(test::groupedSalesRows(n));
        ReportPages pages;
        pages.layout(gr);
        const QVector<LayoutRow> &rows = pages.rows().rows();
        for (int p = 0; p < pages.pageCount(); ++p) {
            const report::PageInfo &pg = pages.page(p);
            if (pg.rows.isEmpty())
                continue;
            const LayoutRow::Kind first = rows[pg.rows.first().layoutRow].kind;
            if (p > 0) {
                EXPECT_TRUE(first == LayoutRow::Detail || first == LayoutRow::GroupHeader) << n << " rows, page " << p;
            }
            if (p > 0 && first == LayoutRow::Detail && pg.rows.size() > 1
                && rows[pg.rows[1].layoutRow].kind != LayoutRow::Detail)
                ++moved;   // a detail row that came along with its footer
            if (p + 1 < pages.pageCount()) {
                EXPECT_NE(rows[pg.rows.last().layoutRow].kind, LayoutRow::GroupHeader) << n << " rows, page " << p;
            }
        }
    }
    EXPECT_GT(moved, 0);
}

// 承上页 / 过次页: the running total over every row up to the foot of a page, carried to the top
// of the next.
TEST(ReportPages, CarryForwardLines)
{
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(test::groupedSalesTemplate()));
    report::ReportTemplate t = gr.Template();
    t.carryForward.totals << report::TotalDef{QStringLiteral("FAmount"), QStringLiteral("Sum(FAmount)"), QString()};
    gr.SetTemplate(t);
    gr.SetDataSet(test::groupedSalesRows(300));
    ReportPages pages;
    pages.layout(gr);
    ASSERT_GE(pages.pageCount(), 5);
    const int amount = t.columnIndex(QStringLiteral("FAmount"));
    const int field = gr.FieldIndex(QStringLiteral("FAmount"));
    auto itemTexts = [&](int page) {
        QStringList out;
        for (const report::PageItem &it : pages.pageItems(page))
            if (it.kind == report::PageItem::Text)
                out << it.lines.join(QString());
        return out;
    };
    qint64 running = 0;
    const int last = pages.pageCount() - 1;
    for (int p = 0; p <= last; ++p) {
        const report::PageInfo &pg = pages.page(p);
        for (int rec : pages.pageRecords(p))
            running += qRound64(gr.RecordValue(rec, field).toDouble() * 100);
        const QStringList texts = itemTexts(p);
        EXPECT_EQ(pg.broughtY >= 0, p > 0 && !pg.rows.isEmpty()) << "page " << p;
        EXPECT_EQ(texts.contains(QStringLiteral("承上页")), pg.broughtY >= 0) << "page " << p;
        if (pg.broughtY >= 0) {
            EXPECT_LT(pg.broughtY, pg.rows.first().y);
        }
        if (p < last && !pages.page(p + 1).rows.isEmpty()) {
            ASSERT_GE(pg.carriedY, 0) << "page " << p;
            EXPECT_GT(pg.carriedY, pg.pageTotalY);
            EXPECT_EQ(qRound64(pages.carriedTotal(p, amount).toDouble() * 100), running) << "page " << p;
            const QString figure = report::formatNumber(running / 100.0, QStringLiteral("#,##0.00"));
            EXPECT_TRUE(texts.contains(QStringLiteral("过次页")));
            EXPECT_TRUE(texts.contains(figure)) << "page " << p << " " << figure.toStdString();
            EXPECT_TRUE(itemTexts(p + 1).contains(figure)) << "page " << p + 1;
        } else {
            EXPECT_LT(pg.carriedY, 0) << "page " << p;
            EXPECT_FALSE(texts.contains(QStringLiteral("过次页")));
        }
    }
}

// A QR code keeps square modules and its quiet zone inside a box of another shape, and decodes;
// a linear code keeps one width per module.
TEST(ReportPages, BarcodesKeepTheirShape)
{
    QTemporaryDir dir;
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(R"({"title": "码", "detail": {"enabled": false},
        "bands": {"reportHeader": {"height": 60, "items": [
          {"type": "barcode", "x": 10, "y": 5, "width": 80, "height": 30, "text": "https://example.com/单/[#FBillNo#]", "symbology": "qrcode"},
          {"type": "barcode", "x": 100, "y": 5, "width": 60, "height": 40, "field": "FBillNo"}]}}})"))
        << gr.LastError().toStdString();
    DataSet ds;
    ds.addField(QStringLiteral("FBillNo"));
    ds.appendRow({QStringLiteral("XS-20240501-0007")});
    gr.SetDataSet(ds);
    ReportPages pages;
    pages.layout(gr);
    const double k = 300 / 25.4;   // 300 dpi
    const QImage page = pages.renderImage(0, k);
    const QImage gray = page.convertToFormat(QImage::Format_Grayscale8);
    auto darkBox = [&](const QRectF &mmBox) {
        const QRect box(int(mmBox.left() * k), int(mmBox.top() * k), int(mmBox.width() * k), int(mmBox.height() * k));
        int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            const uchar *line = gray.constScanLine(y);
            for (int x = box.left(); x <= box.right(); ++x)
                if (line[x] < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        }
        return std::make_pair(box, right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom)));
    };
    const auto [qrBox, qr] = darkBox(QRectF(20, 15, 80, 30));
    ASSERT_FALSE(qr.isEmpty());
    EXPECT_LE(std::abs(qr.width() - qr.height()), 1) << qr.width() << "×" << qr.height();
    // The quiet zone (four modules) lies inside the box: the modules stop short of its edges.
    EXPECT_GT(qr.top() - qrBox.top(), 10);
    EXPECT_GT(qrBox.bottom() - qr.bottom(), 10);
    const auto [barBox, bars] = darkBox(QRectF(110, 15, 60, 40));
    ASSERT_FALSE(bars.isEmpty());
    EXPECT_GT(bars.left() - barBox.left(), 10);
    EXPECT_GT(barBox.right() - bars.right(), 10);
    // Only the band of the codes goes to the decoder: the whole page at 300 dpi is slow to write and scan.
    const QString png = dir.filePath(QStringLiteral("codes.png"));
    ASSERT_TRUE(gray.copy(qrBox.united(barBox).adjusted(-20, -20, 20, 20)).save(png));
    const QString decoded = runTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    EXPECT_TRUE(decoded.contains(QStringLiteral("https://example.com/单/XS-20240501-0007"))) << decoded.toStdString();
    EXPECT_TRUE(decoded.split(QLatin1Char('\n')).contains(QStringLiteral("XS-20240501-0007"))) << decoded.toStdString();
}

namespace {

// A customer statement of about six pages.
void statement(TGridppReport &gr, int rows)
{
    ASSERT_TRUE(gr.LoadFromFile(test::datasetSourceDir() + QStringLiteral("/templates/doc-11.grf"))) << gr.LastError().toStdString();
    setCompany(gr);
    DataSet ds;
    for (const char *f : {"FCSNAME", "FBILLDATE", "FBILLNAME", "FBILLNO", "FCPName", "FCPXHGG", "FBILLMEMO"})
        ds.addField(QString::fromUtf8(f));
    for (const char *f : {"FQTY", "FPRICE", "FAMOUNT", "FYSAMOUNT", "FSKAMOUNT", "FGUNDONGTMPAMOUNT", "FAMOUNT_GUNDONG"})
        ds.addField(QString::fromUtf8(f), FieldType::Float);
    double balance = 0;
    for (int i = 0; i < rows; ++i) {
        const double amount = 100 + i, paid = i % 3 == 0 ? 50 : 0;
        balance += amount - paid;
        ds.appendRow({QStringLiteral("东方红星商贸有限责任公司"), QStringLiteral("2024-05-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                      QStringLiteral("发货单"), QStringLiteral("XS%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("保温杯"),
                      QStringLiteral("500ml"), QString(), 1.0, amount, amount, amount, paid, amount - paid, balance});
    }
    gr.SetDataSet(ds);
}

} // namespace

TEST(ReportPages, PrintsTheRangeAndCopiesChosen)
{
    QTemporaryDir dir;
    ScriptedPrint seam;
    TGridppReport gr;
    statement(gr, 130);
    ReportPages pages;
    pages.layout(gr);
    ASSERT_GE(pages.pageCount(), 6);
    int ends = 0;
    QObject::connect(&gr, &TGridppReport::PrintEnd, [&] { ++ends; });

    seam.pdf = dir.filePath(QStringLiteral("2-3.pdf"));
    seam.fromPage = 2;
    seam.toPage = 3;
    ASSERT_TRUE(gr.Print(true)) << gr.LastError().toStdString();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(pdfPages(seam.pdf), 2);
    const QString text = pdfText(seam.pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("第2页/共%1页").arg(pages.pageCount())));
    EXPECT_TRUE(text.contains(QStringLiteral("第3页/共%1页").arg(pages.pageCount())));
    EXPECT_FALSE(text.contains(QStringLiteral("第1页")));
    EXPECT_TRUE(text.contains(QStringLiteral("承上页")));

    seam.pdf = dir.filePath(QStringLiteral("copies.pdf"));
    seam.copies = 2;
    ASSERT_TRUE(gr.Print(true)) << gr.LastError().toStdString();
    EXPECT_EQ(pdfPages(seam.pdf), 4);

    // A range past the last page prints nothing and says so.
    seam.pdf = dir.filePath(QStringLiteral("none.pdf"));
    seam.copies = 1;
    seam.fromPage = seam.toPage = pages.pageCount() + 5;
    EXPECT_FALSE(gr.Print(true));
    EXPECT_FALSE(gr.LastError().isEmpty());
    EXPECT_FALSE(QFile::exists(seam.pdf));
    EXPECT_EQ(ends, 2);
}

// Long prints run behind a progress dialog; a cancel leaves no file (and an older file whole).
TEST(ReportPages, LongPrintCanBeCancelled)
{
    QTemporaryDir dir;
    ScriptedPrint seam;
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(test::groupedSalesTemplate()));
    gr.SetDataSet(test::groupedSalesRows(1000));   // more than 20 pages: a progress dialog
    int ends = 0;
    QObject::connect(&gr, &TGridppReport::PrintEnd, [&] { ++ends; });
    const QString target = dir.filePath(QStringLiteral("long.pdf"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older file");
    }
    auto untouched = [&] {
        QFile f(target);
        f.open(QIODevice::ReadOnly);
        return f.readAll() == "older file" && QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 1;
    };
    seam.pdf = target;
    seam.progress = ScriptedPrint::Progress::CancelAtOnce;
    EXPECT_FALSE(gr.Print(true));
    EXPECT_TRUE(gr.LastError().isEmpty());   // as after a cancelled printer dialog
    EXPECT_EQ(seam.progressDialogs, 1);
    EXPECT_TRUE(untouched());
    seam.progress = ScriptedPrint::Progress::CancelAfterFirstStep;
    EXPECT_FALSE(gr.Print(true));
    EXPECT_TRUE(gr.LastError().isEmpty());
    EXPECT_TRUE(untouched());
    EXPECT_EQ(ends, 0);

    // A long print run to its end replaces the file; a short print needs no dialog.
    seam.progress = ScriptedPrint::Progress::Run;
    ASSERT_TRUE(gr.Print(true)) << gr.LastError().toStdString();
    EXPECT_EQ(seam.progressDialogs, 3);
    EXPECT_EQ(ends, 1);
    EXPECT_GT(pdfPages(target), 20);
    gr.SetDataSet(test::groupedSalesRows(40));
    ASSERT_TRUE(gr.Print(true));
    EXPECT_EQ(seam.progressDialogs, 3);
    EXPECT_LT(pdfPages(target), 20);
}

// A 10 MB caption, text and cell print an error text in their place, within bounded time and
// memory.
TEST(ReportPages, HugeTextsPrintAnErrorText)
{
    QTemporaryDir dir;
    // Longer than any text the engine evaluates or prints.
    const QString huge(std::max(report::kMaxTextLength, report::kMaxPrintedText) + 1, QLatin1Char('x'));
    QJsonObject column{{QStringLiteral("name"), QStringLiteral("A")}, {QStringLiteral("caption"), huge},
                       {QStringLiteral("field"), QStringLiteral("FA")}, {QStringLiteral("width"), 60}};
    QJsonObject item{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("width"), 150},
                     {QStringLiteral("height"), 6}, {QStringLiteral("text"), huge}, {QStringLiteral("canGrow"), true}};
    QJsonObject root{{QStringLiteral("title"), QStringLiteral("大")},
                     {QStringLiteral("detail"), QJsonObject{{QStringLiteral("columns"), QJsonArray{column}}}},
                     {QStringLiteral("bands"), QJsonObject{{QStringLiteral("reportHeader"),
                                                            QJsonObject{{QStringLiteral("height"), 8},
                                                                        {QStringLiteral("items"), QJsonArray{item}}}}}}};
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(QJsonDocument(root).toJson(QJsonDocument::Compact))) << gr.LastError().left(200).toStdString();
    DataSet ds;
    ds.addField(QStringLiteral("FA"));
    ds.appendRow({huge});
    ds.appendRow({QStringLiteral("短")});
    gr.SetDataSet(ds);
    ReportPages pages;
    pages.layout(gr);
    ASSERT_EQ(pages.pageCount(), 1);
    int errors = 0;
    for (const report::PageItem &it : pages.pageItems(0)) {
        const QString text = it.lines.join(QString());
        EXPECT_LT(text.size(), 1000);
        if (text.contains(QStringLiteral("文本过长")))
            ++errors;
    }
    EXPECT_EQ(errors, 3);   // the title cell, the header text, the cell
    EXPECT_TRUE(gr.PrintToPdf(dir.filePath(QStringLiteral("huge.pdf")))) << gr.LastError().toStdString();
}

// A layout large enough to take a while runs behind the long-call dialog: its 取消 stops the
// layout where it stands, and nothing prints (as after a cancelled printer dialog).
TEST(ReportPages, LongLayoutStopsAtCancel)
{
    struct PressCancel : ScriptedPrint {
        std::atomic<int> steps{0};
        int pressAt = 2;
        void layoutStepped(int, int) override
        {
            if (++steps != pressAt)
                return;
            QMetaObject::invokeMethod(qApp, [] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible())
                        if (auto *cancel = w->findChild<QPushButton *>(QStringLiteral("LongCallCancel")))
                            cancel->click();
            }, Qt::BlockingQueuedConnection);
        }
    } seam;
    QTemporaryDir dir;
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(test::groupedSalesTemplate()));
    gr.SetDataSet(test::groupedSalesRows(40000));   // records x (levels + 1) past kLongLayoutWork
    ASSERT_GE(qint64(gr.RecordCount()) * 3, report::kLongLayoutWork);
    int ends = 0;
    QObject::connect(&gr, &TGridppReport::PrintEnd, [&] { ++ends; });
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    EXPECT_FALSE(gr.PrintToPdf(pdf));
    EXPECT_EQ(seam.steps, 2) << "stopped at the step 取消 was pressed in";
    EXPECT_TRUE(gr.LastError().isEmpty()) << gr.LastError().toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(ends, 0);
    seam.steps = 0;
    EXPECT_FALSE(gr.PrintPreview(true));
    EXPECT_EQ(seam.previews, 0);
    EXPECT_TRUE(gr.LastError().isEmpty());

    // Not cancelled, the same layout runs to its end through the dialog.
    seam.steps = 0;
    seam.pressAt = -1;
    ReportPages pages;
    report::layoutReport(pages, gr);
    EXPECT_TRUE(pages.error().isEmpty()) << pages.error().toStdString();
    EXPECT_GT(pages.pageCount(), 100);
    EXPECT_GT(seam.steps, 100);
}

// What one report may build is bounded, with the reason: rows whose labels and figures pass the
// memory a report may hold, and pages beyond the page limit. Nothing is shown or printed, and the
// same report with fewer records prints.
TEST(ReportPages, LayoutsStopAtTheirBounds)
{
    auto rows = [](int n) {
        DataSet ds;
        ds.addField(QStringLiteral("FItemID"), FieldType::Integer);
        ds.addField(QStringLiteral("FName"));
        for (int i = 0; i < n; ++i)
            ds.appendRow({i + 1, QStringLiteral("商品%1").arg(i)});
        return ds;
    };
    auto withGroups = [](int levels, const QString &header, bool newPage) {
        QJsonArray groups;
        for (int i = 0; i < levels; ++i)
            groups.append(QJsonObject{{"by", "FItemID"}, {"header", header}, {"newPage", newPage}});
        const QJsonObject t{{"format", "tavrin-report"}, {"version", 1}, {"title", "上限"},
                            {"detail", QJsonObject{{"columns", QJsonArray{QJsonObject{{"name", "FName"}, {"field", "FName"}, {"width", 40}}}}}},
                            {"groups", groups}};
        return QJsonDocument(t).toJson();
    };
    struct Case {
        const char *what;
        QByteArray tpl;
        int records, fewer;
        QString reason;
    };
    const QList<Case> cases = {
        // 16 levels, each header 40,000 characters long: about 1.3 MB of labels per record.
        {"memory", withGroups(report::kMaxGroupLevels, QString(40000, QLatin1Char('x')), false), 400, 20,
         QStringLiteral("超过单个报表 256 MB 的内存上限")},
        {"pages", withGroups(1, QStringLiteral("[#FName#]"), true), report::kMaxPages + 1, 300,
         QStringLiteral("报表超过 10000 页的上限")},
    };
    QTemporaryDir dir;
    ScriptedPrint print;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TGridppReport gr;
        ASSERT_TRUE(gr.LoadFromText(c.tpl)) << gr.LastError().toStdString();
        gr.SetDataSet(rows(c.records));
        const QString pdf = dir.filePath(QStringLiteral("%1.pdf").arg(QLatin1String(c.what)));
        EXPECT_FALSE(gr.PrintToPdf(pdf));
        EXPECT_TRUE(gr.LastError().contains(c.reason)) << gr.LastError().toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_FALSE(gr.PrintPreview(true));
        EXPECT_EQ(print.previews, 0);
        EXPECT_TRUE(gr.LastError().contains(c.reason));

        gr.SetDataSet(rows(c.fewer));
        ReportPages pages;
        pages.layout(gr);
        EXPECT_TRUE(pages.error().isEmpty()) << pages.error().toStdString();
        EXPECT_GT(pages.pageCount(), 0);
    }
    // More group levels than a report may have do not load.
    TGridppReport gr;
    EXPECT_FALSE(gr.LoadFromText(withGroups(report::kMaxGroupLevels + 1, QString(), false)));
    EXPECT_EQ(gr.LastError(), QStringLiteral("模板有 17 个分组，超过上限 16 个：请减少分组"));
}

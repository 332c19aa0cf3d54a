// The display viewer over a grouped report: rows, totals, re-sort, record edits, clicks, export.
#include "reportengine/Format.h"
#include "reportengine/Report.h"
#include "report/ReportFixtures.h"
#include "reportengine/ReportViewer.h"
#include "report/ScriptedPrint.h"
#include "report/XlsxReadBack.h"
#include "reportengine/XlsxWriter.h"
#include "support/ScriptedUi.h"

#include <QDate>
#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFontMetrics>
#include <QMenu>
#include <QFile>
#include <QMap>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace tavrin;
using report::LayoutRow;
using report::ReportViewModel;

namespace {

// Expected sums for rows that follow the fixture's pattern: amounts in cents per area, per
// "area|customer" key and overall, plus the summed quantity.
struct Expected {
    QMap<QString, qint64> areaCents, customerCents;   // key "area|customer"
    qint64 totalCents = 0;
    double totalQty = 0;
};

// Recomputes the fixture's figures without the report engine. Row i has (i * 37) % 10000 cents,
// area i % 3 and customer i % 7. For example, row 1 has 37 cents and row 300 has 1100. Because 3
// and 7 share no factor, 1000 rows reach all 21 area and customer pairs.
Expected expectedSums(int n)
{
    static const char *areas[] = {"华东", "华南", "华北"};
    Expected e;
    for (int i = 0; i < n; ++i) {
        // Cents are kept as integers so that the sums compare exactly, with no floating-point
        // drift.
        const qint64 cents = (i * 37) % 10000;
        const QString area = QString::fromUtf8(areas[i % 3]);
        e.areaCents[area] += cents;
        e.customerCents[area + QLatin1Char('|') + QStringLiteral("客户%1").arg(i % 7)] += cents;
        e.totalCents += cents;
        // The quantity runs 1 to 5 by i % 5, and the grand total's quantity column is compared
        // against it.
        e.totalQty += 1 + i % 5;
    }
    return e;
}

// Formats cents the way the grid shows amounts. For example, 100050 becomes "1,000.50".
QString money(qint64 cents) { return report::formatNumber(cents / 100.0, QStringLiteral("#,##0.00")); }

// Walks the model and checks every group against the rows it holds; returns the number of
// group headers per level.
void checkGroups(const ReportViewModel &m, const Expected &e, int amountCol, int sortedCol = -1)
{
    // The area and customer come from the latest headers, so each footer is checked against the
    // group it closes. areaSum and customerSum restart at their headers, while all runs through
    // the whole report.
    QString area, customer;
    qint64 areaSum = 0, customerSum = 0, all = 0;
    int details = 0, headers0 = 0, headers1 = 0, footers = 0, totals = 0;
    QVariant last;
    for (int r = 0; r < m.rowCount(); ++r) {
        const int kind = m.index(r, 0).data(ReportViewModel::RowKindRole).toInt();
        const int level = m.index(r, 0).data(ReportViewModel::LevelRole).toInt();
        const QString label = m.index(r, 0).data().toString();
        if (kind == LayoutRow::GroupHeader && level == 0) {
            ++headers0;
            ASSERT_TRUE(label.startsWith(QStringLiteral("地区：")));
            // Both header prefixes are three characters long, so mid(3) leaves the area name. For
            // a customer header it leaves the name up to the full-width bracket that opens the row
            // count.
            area = label.mid(3);
            areaSum = 0;
        } else if (kind == LayoutRow::GroupHeader) {
            ++headers1;
            ASSERT_TRUE(label.startsWith(QStringLiteral("客户：")));
            customer = label.mid(3, label.indexOf(QStringLiteral("（")) - 3);
            customerSum = 0;
            // The last sorted value is reset at each customer header, so order is only required
            // inside a group and not across groups.
            last = QVariant();
        } else if (kind == LayoutRow::Detail) {
            ++details;
            const double amount = m.index(r, amountCol).data(ReportViewModel::ValueRole).toDouble();
            // The amount is rounded to whole cents before summing, so a value such as 0.37 stored
            // as a double still adds up exactly.
            const qint64 cents = qRound64(amount * 100);
            customerSum += cents;
            areaSum += cents;
            all += cents;
            EXPECT_EQ(m.index(r, amountCol).data().toString(), money(cents));
            // A sortedCol of -1 skips the order check. This is the case for the unsorted first
            // pass.
            if (sortedCol >= 0) {
                const QVariant v = m.index(r, sortedCol).data(ReportViewModel::ValueRole);
                if (last.isValid()) {
                    EXPECT_LE(last.toDouble(), v.toDouble()) << "row " << r;
                }
                last = v;
            }
        } else if (kind == LayoutRow::GroupFooter && level == 1) {
            ++footers;
            EXPECT_EQ(m.index(r, 0).data().toString(), QStringLiteral("客户小计"));
            EXPECT_EQ(m.index(r, amountCol).data().toString(), money(customerSum));
            // The footer's running sum must match the independent sum under the "area|customer"
            // key. The area is streamed on failure to show which group broke.
            EXPECT_EQ(customerSum, e.customerCents.value(area + QLatin1Char('|') + customer)) << area.toStdString();
        } else if (kind == LayoutRow::GroupFooter) {
            ++footers;
            EXPECT_EQ(m.index(r, amountCol).data().toString(), money(areaSum));
            EXPECT_EQ(areaSum, e.areaCents.value(area));
        } else {
            ++totals;
            EXPECT_EQ(m.index(r, 0).data().toString(), QStringLiteral("合计"));
            EXPECT_EQ(m.index(r, amountCol).data().toString(), money(e.totalCents));
            EXPECT_EQ(r, m.rowCount() - 1);
        }
    }
    EXPECT_EQ(all, e.totalCents);
    // Expected counts: 3 area headers, 21 customer headers, 24 footers (one per header), one grand
    // total and 1000 details.
    EXPECT_EQ(headers0, 3);
    EXPECT_EQ(headers1, 21);
    EXPECT_EQ(footers, 24);
    EXPECT_EQ(totals, 1);
    EXPECT_EQ(details, 1000);
}

} // namespace

TEST(ReportViewer, GroupsTotalsAndResort)
{
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(test::groupedSalesTemplate()));
    gr.SetDataSet(test::groupedSalesRows(1000));
    TGRDisplayViewer grdv;
    // A new viewer starts with its toolbar hidden and not running, until Start is called.
    EXPECT_FALSE(grdv.ShowToolbar());
    EXPECT_FALSE(grdv.Running());
    grdv.SetShowPreviewLine(false);
    grdv.SetGridCenterView(false);
    grdv.SetResortable(true);
    grdv.SetReport(&gr);
    grdv.Start();
    ASSERT_TRUE(grdv.Running());
    const ReportViewModel &m = *grdv.model();
    // 1000 detail rows, 24 group headers (3 areas and 21 customers), 24 footers and one grand
    // total, for 1049 rows.
    ASSERT_EQ(m.rowCount(), 1000 + 24 + 24 + 1);
    ASSERT_EQ(m.columnCount(), 7);
    EXPECT_EQ(m.headerData(5, Qt::Horizontal).toString(), QStringLiteral("金额"));
    const Expected e = expectedSums(1000);
    checkGroups(m, e, 5);
    // The header counts its group's rows; the grand total also sums the quantity and net.
    EXPECT_EQ(m.index(1, 0).data().toString(), QStringLiteral("客户：客户0（48笔）"));
    EXPECT_EQ(m.index(m.rowCount() - 1, 4).data().toString(), report::formatNumber(e.totalQty, QStringLiteral("#,##0.##")));

    // Re-sort by amount: the groups stay, the rows inside them are ordered.
    grdv.SortByColumn(5);
    // Re-sorting keeps the same 1049 rows. Only the order of the details inside each group
    // changes, which checkGroups verifies with column 5 as the sorted column.
    ASSERT_EQ(m.rowCount(), 1049);
    checkGroups(m, e, 5, 5);
    // Not resortable: a title click changes nothing.
    grdv.SetResortable(false);
    // With resortable off, the sort request is ignored and the sort column stays at 5.
    grdv.SortByColumn(3);
    EXPECT_EQ(m.sortColumn(), 5);

    grdv.Stop();
    EXPECT_FALSE(grdv.Running());
    // Stop empties the model, so the same model reference reads zero rows.
    EXPECT_EQ(m.rowCount(), 0);
}

TEST(ReportViewer, RecordEditsClicksAndToolbar)
{
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(test::groupedSalesTemplate()));
    int beforePost = 0;
    QObject::connect(&gr, &TGridppReport::BeforePostRecord, [&] {
        ++beforePost;
        // The handler runs for every posted record. Any FCHECK left null is defaulted to -4, which
        // the grid shows as unchecked.
        if (gr.FieldByName(QStringLiteral("FCHECK")).IsNull())
            gr.FieldByName(QStringLiteral("FCHECK")).SetAsInteger(-4);
    });
    gr.SetDataSet(test::groupedSalesRows(1000));
    // Loading the data set posts each of the 1000 rows once, so the handler has already run 1000
    // times.
    EXPECT_EQ(beforePost, 1000);
    TGRDisplayViewer grdv;
    grdv.SetReport(&gr);
    grdv.Start();
    ReportViewModel &m = *grdv.model();

    // A click on a content cell makes that row the current record and names the column; the
    // list's tick handler then flips FCHECK, posts, and redraws the cell.
    QStringList clicked;
    // The handler toggles FCHECK between -4 and -3 only for the "CheckBox" column. It edits and
    // posts the current record, then has the viewer redraw the selected cell.
    QObject::connect(&grdv, &TGRDisplayViewer::ContentCellClick, [&](const QString &col) {
        clicked << col;
        if (col != QLatin1String("CheckBox"))
            return;
        gr.Edit();
        auto f = gr.FieldByName(QStringLiteral("FCHECK"));
        // For example, FCHECK -4 (unchecked) becomes -3, which the check state role then reports
        // as Checked.
        f.SetAsInteger(f.AsInteger() == -4 ? -3 : -4);
        gr.Post();
        grdv.UpdateSelCell();
    });
    // rowOfRecord maps a record index to its model row, which comes after the group headers above
    // it. A negative result would mean the record is not shown.
    const int row = m.layout().rowOfRecord(10);
    ASSERT_GE(row, 0);
    EXPECT_EQ(m.index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The view's clicked signal is emitted directly, so the test needs no mouse events or visible
    // window.
    emit grdv.view()->clicked(m.index(row, 0));
    EXPECT_EQ(clicked, QStringList{QStringLiteral("CheckBox")});
    EXPECT_EQ(gr.RecNo(), 10);
    // The toggle posted once more, bringing the count from 1000 to 1001.
    EXPECT_EQ(beforePost, 1001);
    EXPECT_EQ(m.index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // A click on column 3 moves the current record to 20 and reports that column's name. The
    // handler returns early there, so nothing is posted.
    emit grdv.view()->clicked(m.index(m.layout().rowOfRecord(20), 3));
    EXPECT_EQ(clicked.last(), QStringLiteral("FCPName"));
    EXPECT_EQ(gr.RecNo(), 20);

    // Walk all records, edit the amount of one; UpdateViewer shows it and recomputes the totals.
    for (gr.First(); !gr.Eof(); gr.Next())
        if (gr.FieldByName(QStringLiteral("FItemID")).AsInteger() == 2) {
            gr.Edit();
            gr.FieldByName(QStringLiteral("FAmount")).SetAsFloat(1000.5);
            gr.Post();
        }
    // Only one record has FItemID 2, so the loop posts once and the count reaches 1002.
    EXPECT_EQ(beforePost, 1002);
    grdv.UpdateViewer();
    EXPECT_EQ(m.index(m.layout().rowOfRecord(1), 5).data().toString(), QStringLiteral("1,000.50"));
    // That record is record 1, whose fixture amount is 37 cents. The new total drops those 37
    // cents and adds 1000.50, which is 100050 cents.
    const qint64 expected = expectedSums(1000).totalCents - 37 + 100050;
    EXPECT_EQ(m.index(m.rowCount() - 1, 5).data().toString(), money(expected));

    // Double-clicks: content cell, group header, grand total.
    QString dbl;
    int headerLevel = -1, totalClicks = 0;
    QObject::connect(&grdv, &TGRDisplayViewer::ContentCellDblClick, [&](const QString &c) { dbl = c; });
    QObject::connect(&grdv, &TGRDisplayViewer::GroupHeaderDblClick, [&](int level, int) { headerLevel = level; });
    QObject::connect(&grdv, &TGRDisplayViewer::TotalDblClick, [&] { ++totalClicks; });
    // A double-click on a detail cell reports the column name and moves the current record, as a
    // single click does.
    emit grdv.view()->doubleClicked(m.index(m.layout().rowOfRecord(30), 1));
    EXPECT_EQ(dbl, QStringLiteral("FBillNo"));
    EXPECT_EQ(gr.RecNo(), 30);
    // Model row 1 is the first customer header, so the reported level is 1.
    emit grdv.view()->doubleClicked(m.index(1, 1));
    EXPECT_EQ(headerLevel, 1);
    emit grdv.view()->doubleClicked(m.index(m.rowCount() - 1, 1));
    EXPECT_EQ(totalClicks, 1);

    // The toolbar is hidden until the window shows it; a new data set stops the viewer.
    EXPECT_FALSE(grdv.toolbar()->isVisibleTo(&grdv));
    // Toggling ShowToolbar from its false default shows the toolbar within the viewer.
    grdv.SetShowToolbar(!grdv.ShowToolbar());
    EXPECT_TRUE(grdv.ShowToolbar());
    EXPECT_TRUE(grdv.toolbar()->isVisibleTo(&grdv));
    // Assigning a new data set to the report stops a running viewer and clears its model.
    gr.SetDataSet(test::groupedSalesRows(3));
    EXPECT_FALSE(grdv.Running());
    EXPECT_EQ(m.rowCount(), 0);
}

TEST(ReportViewer, ExportsExcelAndCsv)
{
    QTemporaryDir dir;
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(test::groupedSalesTemplate()));
    // The report title becomes the worksheet name checked below.
    gr.SetTitle(QStringLiteral("ZELMOR - 销售明细"));
    gr.SetDataSet(test::groupedSalesRows(1000));
    TGRDisplayViewer grdv;
    grdv.SetReport(&gr);
    grdv.Start();
    const ReportViewModel &m = *grdv.model();

    // Through the toolbar, with the file dialog answered by the test.
    test::ScriptedUi ui;
    const QString xlsx = dir.filePath(QStringLiteral("导出.xlsx"));
    ui.answerFile(xlsx);
    // The export runs through the toolbar action, and the scripted UI answers the file dialog with
    // the path given.
    grdv.toolbar()->findChild<QAction *>(QStringLiteral("actExportExcel"))->trigger();
    ASSERT_TRUE(QFile::exists(xlsx)) << ui.texts().join(QLatin1Char('\n')).toStdString();
    QString sheet;
    const QList<QStringList> cells = test::readXlsx(xlsx, &sheet);
    const QList<QList<test::XlsxCell>> typed = test::readXlsxCells(xlsx);
    EXPECT_EQ(sheet, QStringLiteral("ZELMOR - 销售明细"));
    // The workbook holds the column captions followed by one row per model row, including headers,
    // footers and the total.
    ASSERT_EQ(cells.size(), 1 + m.rowCount());
    EXPECT_EQ(cells[0], (QStringList{QStringLiteral("选择"), QStringLiteral("单号"), QStringLiteral("日期"),
                                     QStringLiteral("商品名称"), QStringLiteral("数量"), QStringLiteral("金额"),
                                     QStringLiteral("净额")}));
    for (int r = 0; r < m.rowCount(); ++r) {
        // Column 0 is skipped in the cell loop, since it holds the check box and group labels. The
        // first group label is checked separately after the loop.
        for (int c = 1; c < 7; ++c) {
            const QString shown = m.index(r, c).data().toString();
            const QString cell = cells[r + 1].value(c);
            // Non-empty figures in the quantity, amount and net columns must be numbers with the
            // thousands separators removed and 15 significant digits. Group header rows are left
            // out because their text spans the row.
            if (c >= 4 && !shown.isEmpty() && m.index(r, c).data(ReportViewModel::RowKindRole).toInt() != LayoutRow::GroupHeader) {
                // The number as shown, written without binary noise (66.01, never 66.01000000000001).
                EXPECT_EQ(cell, QString::number(QString(shown).remove(QLatin1Char(',')).toDouble(), 'g', 15)) << r << "," << c;
            } else if (c == 2 && !shown.isEmpty()) {
                // Dates are date cells: days since Excel's day 0, shown as the grid shows them.
                EXPECT_EQ(cell.toInt(), QDate(1899, 12, 30).daysTo(QDate::fromString(shown, QStringLiteral("yyyy-MM-dd"))))
                    << r << "," << shown.toStdString();
                // The date cell carries a yyyy-mm-dd number format, so it displays as the grid
                // shows it.
                EXPECT_EQ(typed[r + 1].value(c).format, QStringLiteral("yyyy-mm-dd"));
            } else {
                EXPECT_EQ(cell, shown) << r << "," << c;
            }
        }
    }
    EXPECT_EQ(cells[1].value(0), QStringLiteral("地区：华东"));

    const QString csv = dir.filePath(QStringLiteral("导出.csv"));
    ui.answerFile(csv);
    grdv.toolbar()->findChild<QAction *>(QStringLiteral("actExportCsv"))->trigger();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The CSV starts with the UTF-8 byte order mark, so spreadsheet programs read the Chinese
    // captions correctly. The check is made before the mark is stripped for parsing.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Lines end in CRLF, and empty parts are dropped so that a trailing line break adds no line.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + m.rowCount());
    EXPECT_EQ(lines[0], QStringLiteral("选择,单号,日期,商品名称,数量,金额,净额"));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("合计,")));
    // Totals such as "1,234.56" contain commas, so they must be quoted to stay in one field.
    EXPECT_TRUE(lines.last().contains(QLatin1Char('"')));   // "1,234.56" quoted

    // The plain writer: mixed values, a sheet name Excel would refuse is made acceptable.
    const QString plain = dir.filePath(QStringLiteral("plain.xlsx"));
    QString err;
    // Rows mix strings, integers, null values and doubles. The sheet name "a/b:c" contains
    // characters that are not allowed in sheet names.
    ASSERT_TRUE(report::writeXlsx(plain, {QStringLiteral("名称"), QStringLiteral("数量")},
                                  {{QStringLiteral("苹果"), 3}, {QVariant(), 0.1 + 0.2}, {QStringLiteral("66.01"), 66.01},
                                   {QVariant(), 1.0 / 3}, {QVariant(), 45427.354166666664}},
                                  QStringLiteral("a/b:c"), &err));
    const QList<QStringList> p = test::readXlsx(plain, &sheet);
    // Each disallowed character is replaced with an underscore, giving "a_b_c".
    EXPECT_EQ(sheet, QStringLiteral("a_b_c"));
    EXPECT_EQ(p[1], (QStringList{QStringLiteral("苹果"), QStringLiteral("3")}));
    // Numbers at the 15 digits a double holds.
    EXPECT_EQ(p[2].value(1), QStringLiteral("0.3"));
    EXPECT_EQ(p[3], (QStringList{QStringLiteral("66.01"), QStringLiteral("66.01")}));
    EXPECT_EQ(p[4].value(1), QStringLiteral("0.333333333333333"));
    // 45427.354166666664 is rounded to 15 significant digits, which gives 45427.3541666667.
    EXPECT_EQ(p[5].value(1), QStringLiteral("45427.3541666667"));
    // A path in a directory that does not exist makes writeXlsx return false and set the error
    // text.
    EXPECT_FALSE(report::writeXlsx(QStringLiteral("/nonexistent/dir/x.xlsx"), {QStringLiteral("a")}, {}, QString(), &err));
    EXPECT_FALSE(err.isEmpty());
}

TEST(ReportViewer, PictureColumnsAndPopupMenu)
{
    TGridppReport gr;
    // The template has one text column and one picture column bound to a blob field.
    ASSERT_TRUE(gr.LoadFromText(R"({"detail": {"rowHeight": 14, "columns": [
        {"name": "FCPName", "caption": "名称", "field": "FCPName"},
        {"name": "FCPPHOTO", "caption": "图片", "field": "FCPPHOTO", "kind": "picture", "width": 30}]}})"));
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
    }
    DataSet ds;
    ds.addField(QStringLiteral("FCPName"));
    ds.addField(QStringLiteral("FCPPHOTO"), FieldType::Blob);
    ds.appendRow({QStringLiteral("苹果"), png});
    ds.appendRow({QStringLiteral("无图"), QVariant()});
    // The three rows cover a valid PNG, a null value and bytes that do not decode as an image.
    ds.appendRow({QStringLiteral("坏图"), QByteArray("not an image")});
    gr.SetDataSet(ds);
    TGRDisplayViewer grdv;
    grdv.SetReport(&gr);
    grdv.Start();
    const ReportViewModel &m = *grdv.model();
    ASSERT_EQ(m.rowCount(), 3);
    const QPixmap pm = m.index(0, 1).data(Qt::DecorationRole).value<QPixmap>();
    ASSERT_FALSE(pm.isNull());
    // The picture decoration is scaled or not, but the pixel at its center must still be the red
    // the image was filled with.
    EXPECT_EQ(pm.toImage().pixelColor(pm.width() / 2, pm.height() / 2), QColor(Qt::red));
    EXPECT_TRUE(m.index(1, 1).data(Qt::DecorationRole).value<QPixmap>().isNull());
    EXPECT_TRUE(m.index(2, 1).data(Qt::DecorationRole).value<QPixmap>().isNull());
    // A picture cell shows only its image and has no display text.
    EXPECT_EQ(m.index(0, 1).data().toString(), QString());

    // A right click over a row makes it the current record, then the window's menu pops up.
    QMenu menu;
    menu.addAction(QStringLiteral("全部选择"));
    grdv.SetPopupMenu(&menu);
    // The viewer is given a size and shown so that the view can give a valid rectangle for the
    // cell.
    grdv.resize(400, 300);
    grdv.show();
    const QRect cell = grdv.view()->visualRect(m.index(2, 0));
    ASSERT_TRUE(cell.isValid());
    // The context-menu signal is emitted at the center of row 2. This must make record 2 current
    // before the menu pops up.
    emit grdv.view()->customContextMenuRequested(cell.center());
    EXPECT_EQ(gr.RecNo(), 2);
    EXPECT_TRUE(menu.isVisible());
    // The menu is hidden so that it does not stay open after the test.
    menu.hide();
}

TEST(ReportViewer, GroupLabelsSpanPastANarrowFirstColumn)
{
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(test::groupedSalesTemplate()));
    gr.SetDataSet(test::groupedSalesRows(30));
    TGRDisplayViewer grdv;
    grdv.SetReport(&gr);
    grdv.Start();
    const ReportViewModel &m = *grdv.model();
    for (int r = 0; r < m.rowCount(); ++r) {
        const int kind = m.index(r, 0).data(ReportViewModel::RowKindRole).toInt();
        const int span = grdv.view()->columnSpan(r, 0);
        // Group headers span all 7 columns and details take one cell. Footers and the grand total
        // span 4 columns, so their labels stop before the quantity column, index 4.
        const int want = kind == LayoutRow::GroupHeader ? 7 : kind == LayoutRow::Detail ? 1 : 4;   // footers: up to the quantity
        EXPECT_EQ(span, want) << r;
    }
}

// Group lines get their figures fitted as they come into view (formatting and measuring tens of
// thousands of group figures at the start cost more than the start itself): a wide figure far down
// widens its column once it is scrolled to, and the column stays wide.
TEST(ReportViewer, GroupFiguresFitAsTheyComeIntoView)
{
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(R"JSON({"detail": {"columns": [
        {"name": "FName", "caption": "名称", "field": "FName", "width": 30},
        {"name": "FAmount", "caption": "金额", "field": "FAmount", "width": 12, "kind": "number", "format": "#,##0.00"}]},
        "groups": [{"name": "客户", "by": "FName", "header": "[#FName#]", "footer": "小计",
                    "totals": [{"column": "FAmount", "expression": "Sum(FAmount)"}]}]})JSON"));
    DataSet ds;
    ds.addField(QStringLiteral("FName"));
    ds.addField(QStringLiteral("FAmount"), FieldType::Float);
    for (int i = 0; i < 300; ++i)
        ds.appendRow({QStringLiteral("客户%1").arg(i, 3, 10, QLatin1Char('0')), i == 299 ? 88110790.0 : 1.0});
    gr.SetDataSet(ds);
    TGRDisplayViewer grdv;
    grdv.resize(400, 300);
    grdv.SetReport(&gr);
    grdv.show();
    // The viewer is shown before Start, and events are then processed, so only the groups in view
    // are fitted.
    grdv.Start();
    QCoreApplication::processEvents();
    // The column width is 12 mm at 96 pixels per inch: 12 * 96 / 25.4 is about 45.4, so 45 pixels.
    const int narrow = qRound(12 * 96 / 25.4);
    EXPECT_EQ(grdv.view()->columnWidth(1), narrow);   // the first groups' figures fit
    const int last = grdv.model()->rowCount() - 1;
    const QString figure = grdv.model()->index(last, 1).data().toString();
    ASSERT_EQ(figure, QStringLiteral("88,110,790.00"));
    grdv.view()->scrollToBottom();
    QCoreApplication::processEvents();
    QFont bold = grdv.view()->font();
    bold.setBold(true);
    // Group and total figures are measured in bold, and the column must end up wider than the
    // figure.
    EXPECT_GT(grdv.view()->columnWidth(1), QFontMetrics(bold).horizontalAdvance(figure));
    const int wide = grdv.view()->columnWidth(1);
    grdv.view()->scrollToTop();
    QCoreApplication::processEvents();
    // Scrolling back to the top must not narrow the column again.
    EXPECT_EQ(grdv.view()->columnWidth(1), wide);
}

// A grand total wider than its column widens the column rather than being cut; Chinese names
// sort by pinyin.
TEST(ReportViewer, TotalsFitAndChineseSortsByPinyin)
{
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(R"JSON({"detail": {"columns": [
        {"name": "FName", "caption": "名称", "field": "FName", "width": 30},
        {"name": "FAmount", "caption": "金额", "field": "FAmount", "width": 12, "kind": "number", "format": "#,##0.00"}]},
        "grandTotal": {"text": "合计", "totals": [{"column": "FAmount", "expression": "Sum(FAmount)"}]}})JSON"));
    DataSet ds;
    ds.addField(QStringLiteral("FName"));
    ds.addField(QStringLiteral("FAmount"), FieldType::Float);
    for (const char *name : {"张三", "李四", "王五", "阿里", "赵六", "Bob", "北京商行"})
        ds.appendRow({QString::fromUtf8(name), 8811079.0});
    gr.SetDataSet(ds);
    TGRDisplayViewer grdv;
    grdv.SetReport(&gr);
    grdv.Start();
    const ReportViewModel &m = *grdv.model();
    const int total = m.rowCount() - 1;
    const QString figure = m.index(total, 1).data().toString();
    // The total is seven rows of 8811079, which is 61,677,553.00.
    EXPECT_EQ(figure, QStringLiteral("61,677,553.00"));
    QFont bold = grdv.view()->font();
    bold.setBold(true);
    EXPECT_GT(grdv.view()->columnWidth(1), QFontMetrics(bold).horizontalAdvance(figure));
    // 30 mm at 96 pixels per inch is about 113.4, so 113 pixels. A column whose contents fit is
    // not widened.
    EXPECT_EQ(grdv.view()->columnWidth(0), qRound(30 * 96 / 25.4));   // columns that fit keep their width

    grdv.SortByColumn(0);
    QStringList names;
    for (int r = 0; r < total; ++r)
        names << m.index(r, 0).data().toString();
    // The Chinese names order by pinyin: a, bei, li, wang, zhang, zhao. The Latin "Bob" comes
    // after them all.
    EXPECT_EQ(names, (QStringList{QStringLiteral("阿里"), QStringLiteral("北京商行"), QStringLiteral("李四"), QStringLiteral("王五"),
                                  QStringLiteral("张三"), QStringLiteral("赵六"), QStringLiteral("Bob")}));
}

// A large export runs behind the progress dialog; cancelled, it leaves no file.
TEST(ReportViewer, LargeExportCanBeCancelled)
{
    QTemporaryDir dir;
    test::ScriptedPrint seam;
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(test::groupedSalesTemplate()));
    // 6000 rows make the export large enough to run behind the progress dialog.
    gr.SetDataSet(test::groupedSalesRows(6000));
    TGRDisplayViewer grdv;
    grdv.SetReport(&gr);
    grdv.Start();
    const QString xlsx = dir.filePath(QStringLiteral("big.xlsx"));
    QString err;
    seam.progress = test::ScriptedPrint::Progress::CancelAtOnce;
    EXPECT_FALSE(grdv.ExportExcel(xlsx, &err));
    // Cancelling at once makes the export fail with the cancel message as the error.
    EXPECT_EQ(err, QStringLiteral("已取消"));
    seam.progress = test::ScriptedPrint::Progress::CancelAfterFirstStep;
    EXPECT_FALSE(grdv.ExportCsv(dir.filePath(QStringLiteral("big.csv")), &err));
    // Listing hidden files too confirms that neither cancelled export left a final or temporary
    // file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    seam.progress = test::ScriptedPrint::Progress::Run;
    ASSERT_TRUE(grdv.ExportExcel(xlsx, &err)) << err.toStdString();
    // Each of the three export calls opened a progress dialog, including both cancelled ones.
    EXPECT_EQ(seam.progressDialogs, 3);
    EXPECT_EQ(test::readXlsx(xlsx).size(), 1 + grdv.model()->rowCount());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.xlsx")});
}

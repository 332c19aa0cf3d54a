// The print preview: a resizable window with page navigation, zoom that shows landscape pages
// whole, and export to PDF and .xlsx.
#include "reportengine/Report.h"
#include "report/ReportFixtures.h"
#include "reportengine/ReportPreview.h"
#include "report/ScriptedPrint.h"
#include "report/XlsxReadBack.h"
#include "support/ScriptedUi.h"
#include "support/SourcePaths.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;
using report::ReportPreviewDialog;

TEST(ReportPreview, NavigatesZoomsAndExports)
{
    QTemporaryDir dir;
    TGridppReport gr;
    ASSERT_TRUE(gr.LoadFromText(test::groupedSalesTemplate()));
    report::ReportTemplate t = gr.Template();
    // The template is copied, made landscape and set back, so each laid-out page is wider than it
    // is tall. The zoom checks below depend on this.
    t.page.landscape = true;
    gr.SetTemplate(t);
    // Three hundred grouped rows give at least five pages, so first, last, prior and page-number
    // navigation each land on a different page.
    gr.SetDataSet(test::groupedSalesRows(300));
    int ends = 0;
    // Counts PrintEnd signals. Exporting to PDF must leave the count at 0, and printReport must
    // raise it to exactly 1.
    QObject::connect(&gr, &TGridppReport::PrintEnd, [&] { ++ends; });
    ReportPreviewDialog dlg(&gr);
    dlg.show();
    EXPECT_NE(dlg.minimumSize(), dlg.maximumSize());   // resizable
    const int n = dlg.pageCount();
    ASSERT_GE(n, 5);

    // Buttons are found by object name, so renaming one in the dialog breaks this test.
    auto click = [&](const char *name) { dlg.findChild<QPushButton *>(QLatin1String(name))->click(); };
    click("btnLast");
    EXPECT_EQ(dlg.currentPage(), n - 1);
    EXPECT_FALSE(dlg.findChild<QPushButton *>(QStringLiteral("btnNext"))->isEnabled());
    click("btnPrior");
    EXPECT_EQ(dlg.currentPage(), n - 2);
    // The spin box counts from one while currentPage counts from zero, so a value of 3 selects
    // page index 2.
    dlg.findChild<QSpinBox *>(QStringLiteral("spPage"))->setValue(3);
    EXPECT_EQ(dlg.currentPage(), 2);
    click("btnFirst");
    EXPECT_EQ(dlg.currentPage(), 0);
    EXPECT_FALSE(dlg.findChild<QPushButton *>(QStringLiteral("btnPrior"))->isEnabled());

    // The whole landscape page fits the window, as the window grows or shrinks.
    QScrollArea *scroll = dlg.findChild<QScrollArea *>(QStringLiteral("pageScroll"));
    // The sizes are medium, very wide and tall. In each, the page must fit both viewport sides,
    // fill more than half the viewport width and stay landscape.
    for (const QSize size : {QSize(900, 700), QSize(1400, 600), QSize(700, 900)}) {
        dlg.resize(size);
        // Processing events lets the resize reach the scroll area before the page widget is
        // measured.
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg.zoomMode(), ReportPreviewDialog::Zoom::FitPage);
        EXPECT_LE(dlg.pageWidget()->width(), scroll->viewport()->width());
        EXPECT_LE(dlg.pageWidget()->height(), scroll->viewport()->height());
        EXPECT_GT(dlg.pageWidget()->width(), scroll->viewport()->width() / 2);
        EXPECT_GT(dlg.pageWidget()->width(), dlg.pageWidget()->height());   // landscape
    }
    dlg.setZoom(ReportPreviewDialog::Zoom::FitWidth);
    EXPECT_LE(dlg.pageWidget()->width(), scroll->viewport()->width());
    // FitWidth makes the page fill between three quarters of the viewport width and all of it.
    EXPECT_GT(dlg.pageWidget()->width(), scroll->viewport()->width() * 3 / 4);
    dlg.setZoom(ReportPreviewDialog::Zoom::Fixed, 1.0);
    const int at100 = dlg.pageWidget()->width();
    // At scale 1.0 the width follows 297 mm at 96 pixels per inch: 297 * 96 / 25.4 is about
    // 1122.5, allowing 2 pixels either way.
    EXPECT_NEAR(at100, 297 * 96 / 25.4, 2);
    click("btnZoomIn");
    EXPECT_DOUBLE_EQ(dlg.scale(), 1.25);
    EXPECT_GT(dlg.pageWidget()->width(), at100);
    click("btnZoomOut");
    click("btnZoomOut");
    // One zoom-in from 1.0 gives 1.25, and two zoom-outs from there give 0.75. The zoom box then
    // shows this as "75%".
    EXPECT_DOUBLE_EQ(dlg.scale(), 0.75);
    QComboBox *zoom = dlg.findChild<QComboBox *>(QStringLiteral("cbZoom"));
    EXPECT_EQ(zoom->currentText(), QStringLiteral("75%"));
    const QImage shown = dlg.pageWidget()->grab().toImage();
    EXPECT_FALSE(shown.isNull());

    // Exports: a PDF of every page (not a print: no print-end) and the rows as .xlsx.
    test::ScriptedUi ui;
    const QString pdf = dir.filePath(QStringLiteral("预览.pdf"));
    ui.answerFile(pdf);
    click("btnExportPdf");
    // On failure, the texts the scripted UI collected are printed with the assertion.
    EXPECT_TRUE(QFile::exists(pdf)) << ui.texts().join(' ').toStdString();
    EXPECT_EQ(ends, 0);
    const QString xlsx = dir.filePath(QStringLiteral("预览.xlsx"));
    ui.answerFile(xlsx);
    click("btnExportExcel");
    // The workbook holds one caption row plus one row per row of the laid-out pages.
    EXPECT_EQ(test::readXlsx(xlsx).size(), 1 + dlg.pages().rows().rows().size());
    EXPECT_EQ(ui.count(), 0);

    // Print from the preview: the printer dialog may print the page shown; the preview closes.
    test::ScriptedPrint seam;
    seam.pdf = dir.filePath(QStringLiteral("printed.pdf"));
    // Page index 3 is shown first so the printer dialog has a current page it may print.
    dlg.showPage(3);
    EXPECT_TRUE(dlg.printReport());
    EXPECT_EQ(ends, 1);
    // A successful print hides the preview.
    EXPECT_FALSE(dlg.isVisible());
}

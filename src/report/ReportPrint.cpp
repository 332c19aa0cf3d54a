// Printing of the report object: pages onto a printer or a PDF file, and the preview dialog.
#include "report/PrintSeam.h"
#include "report/Report.h"
#include "report/ReportPreview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavrin {
namespace report {
namespace {

// Shows the real dialogs; it is used whenever no seam is installed.
class DefaultPrintSeam : public PrintSeam {
public:
    bool choosePrinter(QPrinter &printer) override
    {
        QPrintDialog dlg(&printer);
        return dlg.exec() == QDialog::Accepted;
    }
    void showPreview(QDialog *preview, bool modal) override
    {
        if (modal) {
            // The modal dialog blocks until it ends, and the caller keeps ownership of it.
            preview->exec();
        } else {
            // The non-modal dialog deletes itself when closed, so the heap dialog from
            // PrintPreview needs no other owner.
            preview->setAttribute(Qt::WA_DeleteOnClose);
            preview->show();
        }
    }
};

// The installed seam is stored as given and never deleted here, so the caller must keep it alive
// while it is installed.
PrintSeam *g_seam = nullptr;

} // namespace

void setPrintSeam(PrintSeam *seam) { g_seam = seam; }

PrintSeam &printSeam()
{
    static DefaultPrintSeam def;
    // With nothing installed, a function-local default is returned.
    return g_seam ? *g_seam : def;
}

// m_report is a QPointer, so once the report is destroyed the dialog ignores page changes and
// printing.
ReportPreviewDialog::ReportPreviewDialog(TGridppReport *report, QWidget *parent) : QDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("ReportPreviewDialog"));
    setWindowTitle(report && !report->Title().isEmpty() ? report->Title() : QStringLiteral("打印预览"));
    resize(900, 700);
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *print = new QPushButton(QStringLiteral("打印"), this);
    print->setObjectName(QStringLiteral("btnPrint"));
    auto *prev = new QPushButton(QStringLiteral("上一页"), this);
    prev->setObjectName(QStringLiteral("btnPrior"));
    auto *next = new QPushButton(QStringLiteral("下一页"), this);
    next->setObjectName(QStringLiteral("btnNext"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    m_pageLabel = new QLabel(this);
    bar->addWidget(print);
    bar->addWidget(prev);
    bar->addWidget(next);
    bar->addWidget(m_pageLabel);
    bar->addStretch();
    bar->addWidget(close);
    lay->addLayout(bar);
    auto *scroll = new QScrollArea(this);
    scroll->setAlignment(Qt::AlignHCenter);
    scroll->setBackgroundRole(QPalette::Dark);
    m_view = new QLabel;
    m_view->setObjectName(QStringLiteral("pageView"));
    scroll->setWidget(m_view);
    scroll->setWidgetResizable(false);
    lay->addWidget(scroll, 1);
    connect(print, &QPushButton::clicked, this, [this] { printReport(); });
    connect(prev, &QPushButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(next, &QPushButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Pages are laid out only for a loaded report; otherwise there are none and showPage(0) leaves
    // the view empty.
    if (m_report && m_report->IsLoaded())
        m_pages.layout(*m_report);
    showPage(0);
}

void ReportPreviewDialog::showPage(int page)
{
    // Requests out of range, such as the previous button on the first page, are ignored and the
    // current page stays.
    if (page < 0 || page >= m_pages.pageCount() || !m_report)
        return;
    m_page = page;
    // Renders at 96 dots per inch expressed per millimetre, about 3.78 pixels per mm.
    const QImage img = m_pages.renderImage(page, 96.0 / 25.4);
    m_view->setPixmap(QPixmap::fromImage(img));
    m_view->resize(img.size());
    m_pageLabel->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(page + 1).arg(m_pages.pageCount()));
}

bool ReportPreviewDialog::printReport()
{
    bool printed = false;
    guarded("ReportPreviewDialog::printReport", [&] { printed = m_report && m_report->Print(true); });
    // Only a successful print closes the dialog; a cancelled printer dialog leaves it open.
    if (printed)
        accept();
    return printed;
}

} // namespace report

namespace {

void setupPrinter(QPrinter &printer, const ReportPrinter &rp, const report::PageDef &page)
{
    // The paper is described in portrait with its sides sorted, and orientation is set separately.
    // For example, 297 by 210 becomes a 210 x 297 page in landscape.
    const double w = qMin(rp.PaperWidth, rp.PaperHeight), h = qMax(rp.PaperWidth, rp.PaperHeight);
    const bool landscape = page.landscape || rp.PaperWidth > rp.PaperHeight;
    QPageLayout layout(QPageSize(QSizeF(w, h), QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setPageLayout(layout);
    // Zero margins and full-page mode put the painter's origin at the paper corner, matching the
    // layout's millimetre coordinates.
    printer.setFullPage(true);
    // A printer name is applied only to native printing, never to PDF output.
    if (!rp.PrinterName.trimmed().isEmpty() && printer.outputFormat() == QPrinter::NativeFormat)
        printer.setPrinterName(rp.PrinterName.trimmed());
}

} // namespace

bool TGridppReport::PrintTo(QPrinter &printer)
{
    if (!m_loaded) {
        m_error = QStringLiteral("报表没有模板，无法打印");
        return false;
    }
    report::ReportPages pages;
    pages.layout(*this);
    QPainter painter;
    if (!painter.begin(&printer)) {
        m_error = QStringLiteral("无法开始打印");
        return false;
    }
    // Converts millimetres to device pixels; at 1200 dpi, k is about 47.2.
    const double k = printer.resolution() / 25.4;
    for (int i = 0; i < pages.pageCount(); ++i) {
        // A new page is started before every page except the first, so no blank page trails the
        // output.
        if (i > 0)
            printer.newPage();
        pages.paint(painter, i, k);
    }
    painter.end();
    // PrintEnd is emitted only after every page is painted and the painter has ended.
    emit PrintEnd();
    return true;
}

bool TGridppReport::Print(bool showPrinterDialog)
{
    m_error.clear();
    if (!m_loaded) {
        m_error = QStringLiteral("报表没有模板，无法打印");
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    setupPrinter(printer, m_printer, m_tpl.page);
    // A cancelled dialog returns false with m_error left empty, which lets a caller tell
    // cancelling apart from failure.
    if (showPrinterDialog && !report::printSeam().choosePrinter(printer))
        return false;
    // Validity is checked only for native printers, not for PDF output.
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.isValid()) {
        m_error = QStringLiteral("没有可用的打印机");
        return false;
    }
    return PrintTo(printer);
}

bool TGridppReport::PrintToPdf(const QString &path)
{
    m_error.clear();
    if (!m_loaded) {
        m_error = QStringLiteral("报表没有模板，无法打印");
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    setupPrinter(printer, m_printer, m_tpl.page);
    return PrintTo(printer);
}

void TGridppReport::PrintPreview(bool modal)
{
    if (!m_loaded)
        return;
    // The modal preview lives on the stack and ends when the seam's showPreview returns; the
    // non-modal one is handed over on the heap.
    if (modal) {
        report::ReportPreviewDialog dlg(this);
        report::printSeam().showPreview(&dlg, true);
    } else {
        report::printSeam().showPreview(new report::ReportPreviewDialog(this), false);
    }
}

} // namespace tavrin

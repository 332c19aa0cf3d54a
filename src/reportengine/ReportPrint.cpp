// Printing of the report object: pages onto a printer or a PDF file, the page range and copies the
// printer dialog chose, and a progress dialog for long prints. The preview (ReportPreview.cpp)
// prints through it; nothing here needs the preview.
#include "reportengine/PrintSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportJob.h"
#include "reportengine/ReportPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageRanges>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTemporaryFile>
#include <cstdio>

namespace tavrin {
namespace report {
namespace {

// Seam used when none is installed: real Qt printer dialogs, plus a real exec or show of the
// preview.
class DefaultPrintSeam : public PrintSeam {
public:
    bool choosePrinter(QPrinter &printer) override
    {
        QPrintDialog dlg(&printer);
        return dlg.exec() == QDialog::Accepted;
    }
    bool choosePrinterFor(QPrinter &printer, int pageCount, int currentPage) override
    {
        QPrintDialog dlg(&printer);
        // Page numbers in the dialog are 1-based, and the range is at least 1..1 even with no
        // pages; the current-page option is offered only when currentPage is not negative.
        dlg.setMinMax(1, qMax(1, pageCount));
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dlg.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
        dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, currentPage >= 0);
        return dlg.exec() == QDialog::Accepted;
    }
    // Modal runs a nested event loop and returns after closing. Modeless marks the dialog
    // delete-on-close and returns at once, so the caller must not use it after it closes.
    void showPreview(QDialog *preview, bool modal) override
    {
        if (modal) {
            preview->exec();
        } else {
            preview->setAttribute(Qt::WA_DeleteOnClose);
            preview->show();
        }
    }
};

// The installed seam, which is not owned here; null selects the default.
PrintSeam *g_seam = nullptr;

} // namespace

// Base fallback for seams that implement only choosePrinter; the page count and current page are
// ignored, so no page limits are set on the dialog.
bool PrintSeam::choosePrinterFor(QPrinter &printer, int pageCount, int currentPage)
{
    Q_UNUSED(pageCount);
    Q_UNUSED(currentPage);
    return choosePrinter(printer);
}

int PrintSeam::runProgress(QProgressDialog *progress) { return progress->exec(); }

// Step hooks that do nothing in the base class.
void PrintSeam::jobStepped(JobProgress &progress) { Q_UNUSED(progress); }

void PrintSeam::layoutStepped(int done, int total)
{
    Q_UNUSED(done);
    Q_UNUSED(total);
}

void setPrintSeam(PrintSeam *seam) { g_seam = seam; }

// Returns the installed seam if there is one, otherwise a function-local default made on first
// use.
PrintSeam &printSeam()
{
    static DefaultPrintSeam def;
    return g_seam ? *g_seam : def;
}

namespace {

// The pages the printer dialog chose (0-based, in order): a range, the current page, or all.
QList<int> selectedPages(const QPrinter &printer, int pageCount, int currentPage)
{
    QList<int> pages;
    switch (printer.printRange()) {
    case QPrinter::PageRange: {
        // Dialog ranges are 1-based and inclusive.
        QList<QPageRanges::Range> ranges = printer.pageRanges().toRangeList();
        // When no range list is set but fromPage is, builds one; a toPage of 0 means up to the
        // last page, e.g. from 3 with 10 pages gives 3..10.
        if (ranges.isEmpty() && printer.fromPage() > 0)
            ranges << QPageRanges::Range{printer.fromPage(), printer.toPage() > 0 ? printer.toPage() : pageCount};
        // Each range is clipped to 1..pageCount and converted to 0-based, skipping pages already
        // listed. For example, ranges 1–3 and 2–5 with 4 pages give 0,1,2,3; a range wholly past
        // the end adds nothing.
        for (const QPageRanges::Range &r : ranges)
            for (int p = qMax(1, r.from); p <= qMin(pageCount, r.to); ++p)
                if (!pages.contains(p - 1))
                    pages << p - 1;
        break;
    }
    // Uses the current page when it is valid; otherwise it falls through to all pages, as any
    // other print range does.
    case QPrinter::CurrentPage:
        if (currentPage >= 0 && currentPage < pageCount) {
            pages << currentPage;
            break;
        }
        [[fallthrough]];
    default:
        for (int p = 0; p < pageCount; ++p)
            pages << p;
    }
    return pages;
}

} // namespace
} // namespace report

namespace {

void setupPrinter(QPrinter &printer, const ReportPrinter &rp, const report::PageDef &page)
{
    // Paper is described upright (shorter side as width) plus an orientation, so 297×210 mm
    // becomes a 210×297 page turned landscape; the template's landscape flag forces landscape as
    // well.
    const double w = qMin(rp.PaperWidth, rp.PaperHeight), h = qMax(rp.PaperWidth, rp.PaperHeight);
    const bool landscape = page.landscape || rp.PaperWidth > rp.PaperHeight;
    QPageLayout layout(QPageSize(QSizeF(w, h), QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setPageLayout(layout);
    // Full page with zero margins puts the painting origin at the paper's corner, so report
    // millimetres map straight onto the paper.
    printer.setFullPage(true);
    // The printer name is applied only for native output and only when it is not blank, so a PDF
    // target keeps its file output.
    if (!rp.PrinterName.trimmed().isEmpty() && printer.outputFormat() == QPrinter::NativeFormat)
        printer.setPrinterName(rp.PrinterName.trimmed());
}

// A PDF goes to a temporary file beside the target and takes its place only when complete, so
// that a cancelled or failed print never leaves a half-written file.
class PdfTarget {
public:
    // Acts only when the printer writes a PDF to a named file. The hidden temporary sits in the
    // target's own folder, so the final rename stays on one file system; if it cannot be opened,
    // the printer keeps writing the target directly.
    explicit PdfTarget(QPrinter &printer) : m_printer(printer)
    {
        if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
            return;
        m_final = printer.outputFileName();
        const QFileInfo fi(m_final);
        QTemporaryFile tmp(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".XXXXXX"));
        tmp.setAutoRemove(false);
        if (tmp.open()) {
            m_temp = tmp.fileName();
            tmp.close();
            printer.setOutputFileName(m_temp);
        }
    }
    // Without a commit, the temporary is removed and the printer's file name restored; a
    // successful commit clears m_temp, so nothing is removed.
    ~PdfTarget()
    {
        if (!m_temp.isEmpty()) {
            QFile::remove(m_temp);
            m_printer.setOutputFileName(m_final);
        }
    }
    // Moves the complete file into place; false with the reason when that fails.
    bool commit(QString *error)
    {
        if (m_temp.isEmpty())
            return true;
        // Temporary files are created readable by the owner only, so the permissions are widened
        // before the move.
        QFile::setPermissions(m_temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                   | QFileDevice::ReadOther);   // as a file written directly
        // On failure m_temp is kept, so the destructor removes the temporary.
        const bool ok = std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_final).constData()) == 0;
        if (!ok && error)
            *error = QStringLiteral("无法写入文件“%1”").arg(m_final);
        if (ok)
            m_temp.clear();
        m_printer.setOutputFileName(m_final);
        return ok;
    }

private:
    QPrinter &m_printer;
    QString m_final, m_temp;
};

} // namespace

// Selects pages, expands copies, redirects a PDF to its temporary, paints in a progress job, then
// commits the PDF and emits PrintEnd if asked; PrintEnd follows only a complete, committed print.
bool TGridppReport::printPages(QPrinter &printer, const report::ReportPages &pages, int currentPage, bool raisePrintEnd)
{
    const QList<int> selected = report::selectedPages(printer, pages.pageCount(), currentPage);
    // An empty selection, e.g. a range wholly past the last page, fails with an error.
    if (selected.isEmpty()) {
        m_error = QStringLiteral("所选的页码范围内没有可打印的页");
        return false;
    }
    // Copies: the printer makes them when it can; otherwise each page is painted again.
    const int copies = printer.supportsMultipleCopies() ? 1 : qMax(1, printer.copyCount());
    // For example, with pages A,B and 3 copies made here, collated paints A,B,A,B,A,B and
    // uncollated paints A,A,A,B,B,B; a printer that makes its own copies gets A,B once.
    QList<int> sequence;
    if (printer.collateCopies()) {
        for (int c = 0; c < copies; ++c)
            sequence += selected;
    } else {
        for (int p : selected)
            for (int c = 0; c < copies; ++c)
                sequence << p;
    }
    // Created after the selection check, so a failed selection never changes the printer's output
    // file name.
    PdfTarget target(printer);
    QString error = report::cancelledText();   // what a job cancelled before it began leaves
    const bool ok = report::runJob(nullptr, QStringLiteral("正在打印…"), int(sequence.size()), report::kProgressPages,
                                   [&](report::JobProgress &progress) {
        // Cleared once the job body runs, so each later failure sets its own text.
        error.clear();
        QPainter painter;
        if (!painter.begin(&printer)) {
            error = QStringLiteral("无法开始打印");
            return false;
        }
        // Device pixels per millimetre, e.g. about 47.2 at 1200 dpi.
        const double k = printer.resolution() / 25.4;
        progress.setTotal(int(sequence.size()));
        for (int i = 0; i < sequence.size(); ++i) {
            // newPage comes before every page but the first, which begin() already opened.
            if (i > 0)
                printer.newPage();
            pages.paint(painter, sequence[i], k);
            // A false step is a user cancel: a native job is aborted, while a PDF just stops and
            // PdfTarget's destructor removes the temporary.
            if (!progress.step(i + 1)) {
                if (printer.outputFormat() == QPrinter::NativeFormat)
                    printer.abort();
                painter.end();
                error = report::cancelledText();
                return false;
            }
        }
        if (!painter.end()) {
            error = QStringLiteral("打印失败");
            return false;
        }
        return true;
    });
    if (!ok) {
        // A cancelled print says nothing more, as a cancelled printer dialog does.
        m_error = error == report::cancelledText() ? QString() : error;
        return false;
    }
    // The PDF is committed only after success; a failed move fills m_error and skips PrintEnd.
    if (!target.commit(&m_error))
        return false;
    if (raisePrintEnd)
        emit PrintEnd();
    return true;
}

// Prints on a printer the caller has configured: there is no dialog and no setupPrinter call, the
// printer's own range settings choose the pages, and there is no current page.
bool TGridppReport::PrintTo(QPrinter &printer)
{
    m_error.clear();
    if (!m_loaded) {
        m_error = QStringLiteral("报表没有模板，无法打印");
        return false;
    }
    // Declared before pages, so it is destroyed after them and gives memory back on every return
    // path.
    const report::MemoryBackOnExit memoryBack;
    report::ReportPages pages;
    report::layoutReport(pages, *this);
    if (!pages.error().isEmpty()) {
        if (pages.error() != report::cancelledText())   // cancelled: as a cancelled printer dialog
            m_error = pages.error();
        return false;
    }
    return printPages(printer, pages, -1, true);
}

bool TGridppReport::Print(bool showPrinterDialog, int currentPage)
{
    m_error.clear();
    if (!m_loaded) {
        m_error = QStringLiteral("报表没有模板，无法打印");
        return false;
    }
    const report::MemoryBackOnExit memoryBack;
    report::ReportPages pages;
    report::layoutReport(pages, *this);
    if (!pages.error().isEmpty()) {
        if (pages.error() != report::cancelledText())   // cancelled: as a cancelled printer dialog
            m_error = pages.error();
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    setupPrinter(printer, m_printer, m_tpl.page);
    // The dialog starts on all pages, with the range preset to 1..pageCount.
    printer.setFromTo(1, pages.pageCount());
    printer.setPrintRange(QPrinter::AllPages);
    // A cancelled printer dialog returns false with no error.
    if (showPrinterDialog && !report::printSeam().choosePrinterFor(printer, pages.pageCount(), currentPage))
        return false;
    // Only native output needs a real printer; the user may have chosen file output in the dialog.
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.isValid()) {
        m_error = QStringLiteral("没有可用的打印机");
        return false;
    }
    return printPages(printer, pages, currentPage, true);
}

bool TGridppReport::writePdf(const QString &path, bool raisePrintEnd)
{
    m_error.clear();
    if (!m_loaded) {
        m_error = QStringLiteral("报表没有模板，无法打印");
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    // PDF format and file name are set before setupPrinter, so setupPrinter skips the printer
    // name.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    setupPrinter(printer, m_printer, m_tpl.page);
    const report::MemoryBackOnExit memoryBack;
    report::ReportPages pages;
    report::layoutReport(pages, *this);
    if (!pages.error().isEmpty()) {
        if (pages.error() != report::cancelledText())   // cancelled: as a cancelled printer dialog
            m_error = pages.error();
        return false;
    }
    return printPages(printer, pages, -1, raisePrintEnd);
}

// PrintToPdf raises PrintEnd; ExportPdf does not.
bool TGridppReport::PrintToPdf(const QString &path) { return writePdf(path, true); }

bool TGridppReport::ExportPdf(const QString &path) { return writePdf(path, false); }

} // namespace tavrin

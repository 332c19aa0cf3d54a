#pragma once
// A print seam for tests: answers the printer dialog with a PDF file (or a cancel), a page range
// and copies, presses the preview's print or close button, and runs or cancels long jobs (at once,
// before they start, or at their first step).
#include "reportengine/PrintSeam.h"
#include "reportengine/ReportJob.h"
#include "reportengine/ReportPreview.h"

#include <QDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tavrin::test {

class ScriptedPrint : public report::PrintSeam {
public:
    enum class Progress { Run, CancelAtOnce, CancelAfterFirstStep };

    ScriptedPrint() { report::setPrintSeam(this); }
    ~ScriptedPrint() override { report::setPrintSeam(nullptr); }
    QString pdf;                 // empty: the dialog is cancelled
    int fromPage = 0, toPage = 0;   // a page range chosen in the dialog (1-based), 0: all pages
    int copies = 1;
    bool previewPrints = false;  // the preview's print button is pressed, else it is closed
    Progress progress = Progress::Run;
    int dialogs = 0, previews = 0, progressDialogs = 0;
    int previewPages = 0;
    bool choosePrinter(QPrinter &printer) override
    {
        ++dialogs;
        if (pdf.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        if (fromPage > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(fromPage, toPage);
        }
        printer.setCopyCount(copies);
        return true;
    }
    void showPreview(QDialog *preview, bool modal) override
    {
        ++previews;
        EXPECT_TRUE(modal);
        previewPages = static_cast<report::ReportPreviewDialog *>(preview)->pageCount();
        if (previewPrints)
            preview->findChild<QPushButton *>(QStringLiteral("btnPrint"))->click();
        else
            preview->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
    }
    int runProgress(QProgressDialog *dialog) override
    {
        ++progressDialogs;
        switch (progress) {
        case Progress::Run:
            return dialog->exec();
        case Progress::CancelAtOnce:
            // The dialog's 取消 button, before the job got going.
            dialog->show();
            if (QPushButton *cancel = dialog->findChild<QPushButton *>())
                cancel->click();
            return QDialog::Rejected;
        case Progress::CancelAfterFirstStep:
            return dialog->exec();   // the job is cancelled in jobStepped, on its first step
        }
        return QDialog::Rejected;
    }
    void jobStepped(report::JobProgress &job) override
    {
        if (progress == Progress::CancelAfterFirstStep && job.done() >= 1)
            job.cancel();
    }
};

} // namespace tavrin::test

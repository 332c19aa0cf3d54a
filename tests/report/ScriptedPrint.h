#pragma once
// A print seam for tests: answers the printer dialog with a PDF file (or a cancel) and presses the
// preview's print or close button.
#include "report/PrintSeam.h"
#include "report/ReportPreview.h"

#include <QDialog>
#include <QPrinter>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tavrin::test {

// Answers the printer dialog with a PDF file (or a cancel) and scripts the preview's buttons.
class ScriptedPrint : public report::PrintSeam {
public:
    ScriptedPrint() { report::setPrintSeam(this); }
    ~ScriptedPrint() override { report::setPrintSeam(nullptr); }
    QString pdf;                 // empty: the dialog is cancelled
    bool previewPrints = false;  // the preview's print button is pressed, else it is closed
    int dialogs = 0, previews = 0;
    int previewPages = 0;
    bool choosePrinter(QPrinter &printer) override
    {
        ++dialogs;
        if (pdf.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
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
};

} // namespace tavrin::test

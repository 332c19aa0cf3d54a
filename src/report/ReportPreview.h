#pragma once
// The print preview dialog: shows the laid-out pages one at a time; "打印" prints the report
// (with the printer dialog), which raises the report's print-end event; closing does not.
#include "report/ReportPages.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

namespace tavrin {
class TGridppReport;
}

namespace tavrin::report {

class ReportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreviewDialog(TGridppReport *report, QWidget *parent = nullptr);

    int pageCount() const { return m_pages.pageCount(); }
    int currentPage() const { return m_page; }
    void showPage(int page);
    const ReportPages &pages() const { return m_pages; }
    // The print button's action: prints with the printer dialog; closes the preview after a print.
    bool printReport();

private:
    QPointer<TGridppReport> m_report;
    ReportPages m_pages;
    int m_page = 0;
    QLabel *m_view = nullptr;
    QLabel *m_pageLabel = nullptr;
};

} // namespace tavrin::report

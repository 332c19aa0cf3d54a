#pragma once
// The print preview dialog: shows the laid-out pages one at a time in a resizable window.
// Toolbar: "打印" prints the report (with the printer dialog, which may print the current page
// only), which raises the report's print-end event and closes the preview; "导出PDF" and
// "导出Excel" write the report to a file (no print-end); first / previous / next / last page and a
// page box to go to a page; zoom: fit the whole page (the default, so a landscape page shows
// whole), fit the width, or a fixed scale, with zoom-in and zoom-out. Keys: PgUp, PgDn, Home, End,
// Ctrl++ and Ctrl+-. Closing does not raise print-end.
#include "reportengine/ReportPages.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace tavrin {
class TGridppReport;
}

namespace tavrin::report {

class PreviewPage;

class ReportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    enum class Zoom { FitPage, FitWidth, Fixed };

    explicit ReportPreviewDialog(TGridppReport *report, QWidget *parent = nullptr);
    ~ReportPreviewDialog() override;

    int pageCount() const { return m_pages.pageCount(); }
    int currentPage() const { return m_page; }
    void showPage(int page);
    const ReportPages &pages() const { return m_pages; }

    // The zoom: a mode, and the scale it gives now (1 = 100%: 96 pixels per inch).
    void setZoom(Zoom mode, double scale = 1.0);
    Zoom zoomMode() const { return m_zoom; }
    double scale() const { return m_scale; }
    void zoomIn();
    void zoomOut();
    // The widget that shows the page (its size is the page's at the current scale).
    QWidget *pageWidget() const;

    // The print button's action: prints with the printer dialog; closes the preview after a print.
    bool printReport();
    // The export buttons' actions: ask for a file, then write it.
    bool exportPdf();
    bool exportExcel();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void applyZoom();
    void updateControls();

    QPointer<TGridppReport> m_report;
    ReportPages m_pages;
    int m_page = 0;
    Zoom m_zoom = Zoom::FitPage;
    double m_scale = 1.0;
    QScrollArea *m_scroll = nullptr;
    PreviewPage *m_view = nullptr;
    QLabel *m_pageLabel = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QPushButton *m_first = nullptr, *m_prior = nullptr, *m_next = nullptr, *m_last = nullptr;
};

} // namespace tavrin::report

/*
 * Builds the print preview dialog around pages laid out once, in the constructor. The toolbar, the
 * page box, the zoom box and the keys all lead to showPage, setZoom/applyZoom and updateControls.
 * showPage and applyZoom pass the current page and scale to PreviewPage, which drops its cached
 * image on any change and renders it again on the next paint. updateControls syncs the page box,
 * the label, the navigation buttons and the zoom box with their signals blocked, so the sync does
 * not call back into showPage or setZoom. TGridppReport::PrintPreview at the end creates the
 * dialog, modal or modeless, and gives laid-out memory back once the dialog is gone.
 */
#include "reportengine/ReportPreview.h"

#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "reportengine/PrintSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportExport.h"
#include "reportengine/ReportJob.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavrin::report {

namespace {

// Screen pixels per millimetre at scale 1 is 96 pixels per inch over 25.4 mm, about 3.78, so a 210
// mm wide page becomes about 794 px.
constexpr double kScreenPxPerMm = 96.0 / 25.4;   // 100%
// Fixed zoom levels in ascending order. zoomIn and zoomOut step through them, and the zoom box
// lists them after its two fit entries, so item i+2 holds kSteps[i].
const double kSteps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};

} // namespace

// The page at the preview's scale, rendered once per page and scale.
class PreviewPage : public QWidget {
public:
    explicit PreviewPage(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("pageView")); }
    // Only a change of page, scale, page set or resulting pixel size drops the cached image,
    // resizes and schedules a repaint, so repeated calls with the same values cost nothing.
    void show(const ReportPages *pages, int page, double scale)
    {
        // For example, a 210×297 mm page at scale 0.5 gives about 397×561 px after toSize rounds.
        const QSize size = (pages->pageSizeMm() * kScreenPxPerMm * scale).toSize();
        if (page != m_page || scale != m_scale || pages != m_pages || size != this->size()) {
            m_pages = pages;
            m_page = page;
            m_scale = scale;
            // A null image marks the cache stale, and paintEvent renders it lazily, so a page that
            // is never painted is never rendered.
            m_image = QImage();
            resize(size);
            update();
        }
    }
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Nothing is drawn until show() has given a page within range; with no pages the widget
        // stays blank.
        if (!m_pages || m_page < 0 || m_page >= m_pages->pageCount())
            return;
        // Renders at device pixels and tags the image with the ratio. On a ratio-2 screen a 794 px
        // page is rendered 1588 px wide yet drawn over 794 logical pixels.
        const qreal dpr = devicePixelRatioF();
        if (m_image.isNull()) {
            m_image = m_pages->renderImage(m_page, kScreenPxPerMm * m_scale * dpr);
            m_image.setDevicePixelRatio(dpr);
        }
        QPainter p(this);
        p.drawImage(QPoint(0, 0), m_image);
    }

private:
    // Points at the dialog's m_pages, which showPage and applyZoom pass in.
    const ReportPages *m_pages = nullptr;
    // Starts at -1 so the first show() with any valid page counts as a change.
    int m_page = -1;
    double m_scale = 0;
    QImage m_image;
};

// m_report is a QPointer, so if the report object is destroyed while the dialog is open, the null
// checks here and in each action see null.
ReportPreviewDialog::ReportPreviewDialog(TGridppReport *report, QWidget *parent) : QDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("ReportPreviewDialog"));
    // Falls back to a fixed caption when there is no report or its title is empty; exportPdf
    // reuses this title as the suggested file name.
    setWindowTitle(report && !report->Title().isEmpty() ? report->Title() : QStringLiteral("打印预览"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    resize(1000, 760);
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    // Each toolbar button has autoDefault off, so Enter in the dialog does not click it. Its
    // tooltip is set only when one is given, and buttons are added to the bar in call order.
    auto button = [&](const QString &text, const char *name, const QString &tip = QString()) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        if (!tip.isEmpty())
            b->setToolTip(tip);
        bar->addWidget(b);
        return b;
    };
    QPushButton *print = button(QStringLiteral("打印"), "btnPrint");
    QPushButton *pdf = button(QStringLiteral("导出PDF"), "btnExportPdf");
    QPushButton *xlsx = button(QStringLiteral("导出Excel"), "btnExportExcel");
    bar->addSpacing(12);
    m_first = button(QStringLiteral("首页"), "btnFirst", QStringLiteral("第一页（Home）"));
    m_prior = button(QStringLiteral("上一页"), "btnPrior", QStringLiteral("上一页（PgUp）"));
    m_pageBox = new QSpinBox(this);
    m_pageBox->setObjectName(QStringLiteral("spPage"));
    m_pageBox->setToolTip(QStringLiteral("跳到第几页"));
    // With keyboard tracking off, typing 12 emits valueChanged once when editing finishes, not for
    // 1 and then 12, so the preview does not jump to page 1 first.
    m_pageBox->setKeyboardTracking(false);
    bar->addWidget(m_pageBox);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("lblPages"));
    bar->addWidget(m_pageLabel);
    m_next = button(QStringLiteral("下一页"), "btnNext", QStringLiteral("下一页（PgDn）"));
    m_last = button(QStringLiteral("末页"), "btnLast", QStringLiteral("最后一页（End）"));
    bar->addSpacing(12);
    QPushButton *out = button(QStringLiteral("缩小"), "btnZoomOut", QStringLiteral("缩小（Ctrl+-）"));
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("cbZoom"));
    // Items 0 and 1 are the fit modes and carry no data; the activated handler and updateControls
    // both rely on this order.
    m_zoomBox->addItem(QStringLiteral("整页"));
    m_zoomBox->addItem(QStringLiteral("页宽"));
    // Each fixed item stores its scale as item data, e.g. 0.75 shown as 75%, so findData can match
    // m_scale.
    for (double s : kSteps)
        m_zoomBox->addItem(QStringLiteral("%1%").arg(qRound(s * 100)), s);
    bar->addWidget(m_zoomBox);
    QPushButton *in = button(QStringLiteral("放大"), "btnZoomIn", QStringLiteral("放大（Ctrl++）"));
    bar->addStretch();
    QPushButton *close = button(QStringLiteral("关闭"), "btnClose");
    lay->addLayout(bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pageScroll"));
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // Not resizable: the scroll area keeps the PreviewPage at the size show() gives it and scrolls
    // when the page is larger; centre alignment places a smaller page in the middle.
    m_scroll->setWidgetResizable(false);
    m_view = new PreviewPage(m_scroll);
    m_scroll->setWidget(m_view);
    // The filter sees viewport resizes, so the fit modes recompute the scale whenever the window
    // changes size.
    m_scroll->viewport()->installEventFilter(this);
    lay->addWidget(m_scroll, 1);

    connect(print, &QPushButton::clicked, this, [this] { printReport(); });
    connect(pdf, &QPushButton::clicked, this, [this] { exportPdf(); });
    connect(xlsx, &QPushButton::clicked, this, [this] { exportExcel(); });
    connect(m_first, &QPushButton::clicked, this, [this] { showPage(0); });
    // A target before page 0 or past the last page is rejected by showPage, so these handlers need
    // no bounds checks.
    connect(m_prior, &QPushButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(m_last, &QPushButton::clicked, this, [this] { showPage(m_pages.pageCount() - 1); });
    // The box counts from 1; pages count from 0.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { showPage(v - 1); });
    connect(out, &QPushButton::clicked, this, [this] { zoomOut(); });
    connect(in, &QPushButton::clicked, this, [this] { zoomIn(); });
    // activated fires only on a user's choice, so the setCurrentIndex calls in updateControls do
    // not come back here.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
        if (i == 0)
            setZoom(Zoom::FitPage);
        else if (i == 1)
            setZoom(Zoom::FitWidth);
        else
            setZoom(Zoom::Fixed, m_zoomBox->itemData(i).toDouble());
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Pages are laid out once here. A null or unloaded report leaves m_pages empty, and
    // PrintPreview checks pages().error() right after construction.
    if (m_report && m_report->IsLoaded())
        layoutReport(m_pages, *m_report);
    // The upper bound stays at least 1 so an empty layout still gives a valid range.
    m_pageBox->setRange(1, qMax(1, m_pages.pageCount()));
    // Computes the starting fit-page scale from the viewport's current size; later viewport
    // resizes, such as when the dialog first shows, refit it through eventFilter.
    applyZoom();
    showPage(0);
}

ReportPreviewDialog::~ReportPreviewDialog() = default;

QWidget *ReportPreviewDialog::pageWidget() const { return m_view; }

// Ignores any page outside 0..pageCount-1 and any call without a report, leaving the current page
// unchanged; with no pages every call is ignored and m_page stays 0.
void ReportPreviewDialog::showPage(int page)
{
    if (page < 0 || page >= m_pages.pageCount() || !m_report)
        return;
    m_page = page;
    m_view->show(&m_pages, m_page, m_scale);
    // Each page shown starts scrolled to its top, even when the same page is shown again.
    m_scroll->verticalScrollBar()->setValue(0);
    updateControls();
}

void ReportPreviewDialog::updateControls()
{
    const int n = m_pages.pageCount();
    // Blocked so setValue does not emit valueChanged and call showPage again.
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setValue(m_page + 1);
    m_pageLabel->setText(QStringLiteral("/ 共 %1 页").arg(n));
    m_first->setEnabled(m_page > 0);
    m_prior->setEnabled(m_page > 0);
    // Next and last are enabled only while a later page exists; with 0 pages all four buttons are
    // off.
    m_next->setEnabled(m_page + 1 < n);
    m_last->setEnabled(m_page + 1 < n);
    const QSignalBlocker blockZoom(m_zoomBox);
    if (m_zoom == Zoom::FitPage) {
        m_zoomBox->setCurrentIndex(0);
    } else if (m_zoom == Zoom::FitWidth) {
        m_zoomBox->setCurrentIndex(1);
    } else {
        // A fixed scale equal to a step's data selects that item; any other fixed scale, e.g. 1.1
        // from setZoom, selects no item.
        const int i = m_zoomBox->findData(m_scale);
        if (i >= 0) {
            m_zoomBox->setCurrentIndex(i);
        } else {
            m_zoomBox->setCurrentIndex(-1);
            m_zoomBox->setEditText(QStringLiteral("%1%").arg(qRound(m_scale * 100)));
        }
    }
}

// Only Fixed uses the scale argument, clamped to 0.1..8, so 10.0 becomes 8.0; a fit mode ignores
// it and applyZoom derives the scale.
void ReportPreviewDialog::setZoom(Zoom mode, double scale)
{
    m_zoom = mode;
    if (mode == Zoom::Fixed)
        m_scale = qBound(0.1, scale, 8.0);
    applyZoom();
}

void ReportPreviewDialog::applyZoom()
{
    const QSizeF page = m_pages.pageSizeMm() * kScreenPxPerMm;
    // With a zero page size, as with no pages, a fit mode keeps the previous scale.
    if (m_zoom != Zoom::Fixed && page.width() > 0 && page.height() > 0) {
        // The room in the scroll area, less a margin and the scroll bar a fitted width may need.
        const QSize room = m_scroll->viewport()->size() - QSize(16, 16);
        // For example, a 984×700 viewport leaves 968×684, and an A4 page at 793.7×1122.5 px gives
        // byWidth ≈ 1.22 and byHeight ≈ 0.61, so fit-page takes 0.61.
        const double byWidth = room.width() / page.width();
        const double byHeight = room.height() / page.height();
        // Fit-width also subtracts the vertical scroll bar's hinted width. Both results are
        // clamped to 0.1..8, like a fixed scale.
        m_scale = qBound(0.1, m_zoom == Zoom::FitPage ? qMin(byWidth, byHeight)
                                                      : (room.width() - m_scroll->verticalScrollBar()->sizeHint().width())
                                                            / page.width(),
                         8.0);
    }
    // The page view is skipped when the page is out of range, but updateControls still runs so the
    // zoom box shows the mode.
    if (m_report && m_page >= 0 && m_page < m_pages.pageCount())
        m_view->show(&m_pages, m_page, m_scale);
    updateControls();
}

// Takes the first step above the current scale. The 1e-6 tolerance keeps a scale already on a step
// from choosing itself, so 1.0 goes to 1.25 and a fit scale of 0.61 goes to 0.75; at 4.0 or above
// nothing changes.
void ReportPreviewDialog::zoomIn()
{
    for (double s : kSteps)
        if (s > m_scale + 1e-6) {
            setZoom(Zoom::Fixed, s);
            return;
        }
}

// Mirrors zoomIn from the top: 0.61 goes to 0.5, and at 0.25 or below nothing changes.
void ReportPreviewDialog::zoomOut()
{
    for (int i = int(std::size(kSteps)) - 1; i >= 0; --i)
        if (kSteps[i] < m_scale - 1e-6) {
            setZoom(Zoom::Fixed, kSteps[i]);
            return;
        }
}

bool ReportPreviewDialog::eventFilter(QObject *watched, QEvent *e)
{
    // Only viewport resizes in a fit mode refit; the event is still passed to the base filter
    // afterwards.
    if (watched == m_scroll->viewport() && e->type() == QEvent::Resize && m_zoom != Zoom::Fixed)
        applyZoom();
    return QDialog::eventFilter(watched, e);
}

void ReportPreviewDialog::keyPressEvent(QKeyEvent *e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_PageUp: showPage(m_page - 1); return;
    case Qt::Key_PageDown: showPage(m_page + 1); return;
    case Qt::Key_Home: showPage(0); return;
    case Qt::Key_End: showPage(m_pages.pageCount() - 1); return;
    // Plus and Equal both zoom in, so Ctrl with the unshifted = key works too.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        if (ctrl) {
            zoomIn();
            return;
        }
        break;
    case Qt::Key_Minus:
        if (ctrl) {
            zoomOut();
            return;
        }
        break;
    default:
        break;
    }
    // Keys not handled above go to QDialog, so Esc still closes the dialog.
    QDialog::keyPressEvent(e);
}

// Prints through the report with the printer dialog, offering the current page, and closes with
// accept only after a successful print. A cancelled printer dialog leaves LastError empty, so
// nothing is shown.
bool ReportPreviewDialog::printReport()
{
    bool printed = false;
    guarded("ReportPreviewDialog::printReport", [&] {
        if (!m_report)
            return;
        printed = m_report->Print(true, m_page);
        if (!printed && !m_report->LastError().isEmpty())
            ui::error(QString(), m_report->LastError());
    });
    if (printed)
        accept();
    return printed;
}

// Suggests the window title plus .pdf; an empty path means the save dialog was cancelled. The
// export raises no print-end and the preview stays open.
bool ReportPreviewDialog::exportPdf()
{
    bool written = false;
    guarded("ReportPreviewDialog::exportPdf", [&] {
        if (!m_report)
            return;
        const QString name = windowTitle().isEmpty() ? QStringLiteral("报表") : windowTitle();
        const QString path = ui::saveFile(QStringLiteral("导出PDF"), QStringLiteral("PDF 文件 (*.pdf)"), name + QStringLiteral(".pdf"));
        if (path.isEmpty())
            return;
        written = m_report->ExportPdf(path);
        if (!written && !m_report->LastError().isEmpty())
            ui::error(QString(), m_report->LastError());
    });
    return written;
}

// Exports the rows already laid out in m_pages, so no new layout runs; an error equal to
// cancelledText() marks a user cancel and is not shown.
bool ReportPreviewDialog::exportExcel()
{
    bool written = false;
    guarded("ReportPreviewDialog::exportExcel", [&] {
        if (!m_report)
            return;
        const QString path = ui::saveFile(QStringLiteral("导出到Excel"), QStringLiteral("Excel 文件 (*.xlsx)"),
                                          QStringLiteral("导出数据.xlsx"));
        if (path.isEmpty())
            return;
        QString err;
        written = exportRows(this, *m_report, m_pages.rows(), path, true, &err);
        if (!written && err != cancelledText())
            ui::error(QString(), err);
    });
    return written;
}

} // namespace tavrin::report

namespace tavrin {

// The report object's preview lives with the dialog, so that printing needs nothing of the preview.
bool TGridppReport::PrintPreview(bool modal)
{
    // Cleared first, so a false return with an empty LastError means there is nothing to report,
    // as after a cancel.
    m_error.clear();
    if (!m_loaded)
        return false;
    if (modal) {
        {
            report::ReportPreviewDialog dlg(this);
            // Layout failed or was cancelled during construction; a cancel leaves m_error empty.
            if (!dlg.pages().error().isEmpty()) {
                if (dlg.pages().error() != report::cancelledText())
                    m_error = dlg.pages().error();
                return false;
            }
            report::printSeam().showPreview(&dlg, true);
        }
        report::giveMemoryBack();
        return true;
    }
    // Modeless: the default seam sets delete-on-close, and the destroyed connection gives memory
    // back whenever the dialog finally goes.
    auto *dlg = new report::ReportPreviewDialog(this);
    if (!dlg->pages().error().isEmpty()) {
        if (dlg->pages().error() != report::cancelledText())
            m_error = dlg->pages().error();
        // The dialog was never shown, so it is deleted here and memory is returned at once.
        delete dlg;
        report::giveMemoryBack();
        return false;
    }
    QObject::connect(dlg, &QObject::destroyed, [] { report::giveMemoryBack(); });
    report::printSeam().showPreview(dlg, false);
    return true;
}

} // namespace tavrin

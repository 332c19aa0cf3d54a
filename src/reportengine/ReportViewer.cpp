/*
 * Shows a loaded report as a read-only grid. ReportViewModel wraps a layout built from the report
 * and serves each cell's text, alignment, check state, picture, font and background, plus raw
 * kind, record, level and value through custom roles. TGRDisplayViewer owns the model and a
 * QTableView. Start builds the layout, spans label rows, sizes columns from the template, widens
 * columns for totals and then sets m_running. Scroll, resize and record-post handling act only
 * while running. Clicks move the report's current record and raise the viewer's signals, and the
 * toolbar exports rows or prints through the report.
 */
#include "reportengine/ReportViewer.h"

#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "reportengine/Format.h"
#include "reportengine/Report.h"
#include "reportengine/ReportExport.h"
#include "reportengine/ReportJob.h"
#include "reportengine/XlsxWriter.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace tavrin {
namespace report {

namespace {
// Pixels per millimetre at 96 dpi, used to turn template widths and heights into pixels.
constexpr double kPxPerMm = 96.0 / 25.4;
}

ReportViewModel::ReportViewModel(QObject *parent) : QAbstractTableModel(parent) {}

// Leaves the model inactive, so rowCount is 0 until rebuild, while columnCount already follows the
// new report's template once it is loaded.
void ReportViewModel::setReport(TGridppReport *report)
{
    beginResetModel();
    m_report = report;
    m_active = false;
    m_layout.clear();
    m_pictures.clear();
    endResetModel();
}

// Builds the layout with the given sort column (-1 for none, as Start passes) and direction; with
// no loaded report it clears instead. Cached pictures are dropped because row numbers may change.
void ReportViewModel::rebuild(int sortColumn, bool descending)
{
    beginResetModel();
    m_pictures.clear();
    m_sortColumn = sortColumn;
    if (m_report && m_report->IsLoaded()) {
        m_layout.build(*m_report, sortColumn, descending);
        m_active = true;
    } else {
        m_layout.clear();
        m_active = false;
    }
    endResetModel();
}

void ReportViewModel::clear()
{
    beginResetModel();
    m_layout.clear();
    m_pictures.clear();
    m_active = false;
    endResetModel();
}

// Records not in the layout (row < 0) are ignored; only that row's cached pictures are dropped,
// then the whole row repaints.
void ReportViewModel::recordChanged(int record)
{
    const int row = m_layout.rowOfRecord(record);
    if (row < 0)
        return;
    for (int c = 0; c < columnCount(); ++c)
        m_pictures.remove((qint64(row) << 16) | c);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int ReportViewModel::rowCount(const QModelIndex &parent) const
{
    // Flat table: a valid parent has no children, and an inactive model has no rows.
    return parent.isValid() || !m_active ? 0 : int(m_layout.rows().size());
}

int ReportViewModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_report || !m_report->IsLoaded())
        return 0;
    return int(m_report->Template().columns.size());
}

// Caches one pixmap per cell, including null ones for values that are not images, so undecodable
// bytes are not parsed again. Images are scaled to fit a box twice as wide as pictureHeight,
// keeping aspect, e.g. within 40×20 for a height of 20.
QPixmap ReportViewModel::picture(int row, int column) const
{
    // Packs the row above bit 16 and the column into the low 16 bits, e.g. row 3, column 5 gives
    // 196613; recordChanged builds the same keys to evict.
    const qint64 key = (qint64(row) << 16) | column;
    if (QPixmap *p = m_pictures.object(key))
        return *p;
    const QVariant v = m_layout.cellValue(*m_report, row, column);
    QPixmap pm;
    if (v.typeId() == QMetaType::QByteArray) {
        QImage img = QImage::fromData(v.toByteArray());
        if (!img.isNull())
            pm = QPixmap::fromImage(img.scaled(pictureHeight * 2, pictureHeight, Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation));
    }
    m_pictures.insert(key, new QPixmap(pm));
    return pm;
}

QVariant ReportViewModel::data(const QModelIndex &index, int role) const
{
    // Returns nothing for an inactive model or for rows past the layout.
    if (!index.isValid() || !m_active || !m_report || index.row() >= m_layout.rows().size())
        return QVariant();
    const LayoutRow &lr = m_layout.rows().at(index.row());
    const ColumnDef &col = m_report->Template().columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return m_layout.cellText(*m_report, index.row(), index.column());
    case Qt::TextAlignmentRole:
        // Group headers are left-aligned, and so is column 0 of footers and totals when it holds a
        // label rather than a figure; every other cell uses the column's alignment, vertically
        // centred.
        if (lr.kind == LayoutRow::GroupHeader
            || (lr.kind != LayoutRow::Detail && index.column() == 0 && !m_layout.hasTotal(index.row(), 0)))
            return int(Qt::AlignLeft | Qt::AlignVCenter);   // labels read from the left
        return int(col.align | Qt::AlignVCenter);
    case Qt::CheckStateRole:
        // Check boxes appear only on detail rows of check columns; a value whose number is -3
        // shows checked, and any other value unchecked.
        if (lr.kind == LayoutRow::Detail && col.kind == ColumnKind::Check) {
            const QVariant v = m_layout.cellValue(*m_report, index.row(), index.column());
            return toNumber(v) == -3 ? Qt::Checked : Qt::Unchecked;
        }
        return QVariant();
    case Qt::DecorationRole:
        if (lr.kind == LayoutRow::Detail && col.kind == ColumnKind::Picture)
            return picture(index.row(), index.column());
        return QVariant();
    case Qt::FontRole:
        // All non-detail rows are bold; fitRows measures with a bold font as well.
        if (lr.kind != LayoutRow::Detail) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QVariant();
    case Qt::BackgroundRole:
        // Backgrounds tell the summary row kinds apart; detail rows keep the view's default.
        switch (lr.kind) {
        case LayoutRow::GroupHeader: return QColor(0xe8, 0xf0, 0xfe);
        case LayoutRow::GroupFooter: return QColor(0xf3, 0xf3, 0xf3);
        case LayoutRow::GrandTotal: return QColor(0xff, 0xf3, 0xcd);
        default: return QVariant();
        }
    // Custom roles give the viewer the raw row kind, record, group level and cell value without
    // parsing display text.
    case RowKindRole:
        return int(lr.kind);
    case RecordRole:
        return lr.record;
    case LevelRole:
        return int(lr.level);
    case ValueRole:
        return m_layout.cellValue(*m_report, index.row(), index.column());
    default:
        return QVariant();
    }
}

QVariant ReportViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headers have data; the viewer hides the vertical header.
    if (orientation != Qt::Horizontal || !m_report || !m_report->IsLoaded()
        || section >= m_report->Template().columns.size())
        return QVariant();
    const ColumnDef &col = m_report->Template().columns.at(section);
    if (role == Qt::DisplayRole)
        return col.caption;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QVariant();
}

} // namespace report

using report::LayoutRow;
using report::ReportViewModel;

TGRDisplayViewer::TGRDisplayViewer(QWidget *parent) : QWidget(parent)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("viewerToolbar"));
    QAction *xlsx = m_toolbar->addAction(QStringLiteral("导出Excel"));
    xlsx->setObjectName(QStringLiteral("actExportExcel"));
    QAction *csv = m_toolbar->addAction(QStringLiteral("导出CSV"));
    csv->setObjectName(QStringLiteral("actExportCsv"));
    connect(xlsx, &QAction::triggered, this, [this] { exportAction(true); });
    connect(csv, &QAction::triggered, this, [this] { exportAction(false); });
    QAction *print = m_toolbar->addAction(QStringLiteral("打印"));
    print->setObjectName(QStringLiteral("actPrint"));
    QAction *preview = m_toolbar->addAction(QStringLiteral("打印预览"));
    preview->setObjectName(QStringLiteral("actPreview"));
    connect(print, &QAction::triggered, this, [this] { printAction(false); });
    connect(preview, &QAction::triggered, this, [this] { printAction(true); });
    // Hidden until SetShowToolbar shows it.
    m_toolbar->setVisible(false);
    lay->addWidget(m_toolbar);

    m_model = new ReportViewModel(this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("viewerGrid"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    // Rows have a fixed height; applyColumns later sets it from the template.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(22);
    m_view->verticalHeader()->setVisible(false);
    // A header click calls SortByColumn, which rebuilds the layout in the new order.
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    lay->addWidget(m_view);

    // Group lines that come into view get their figures fitted (fitTotals).
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Only while running; before Start, m_fitted is empty.
        if (m_running)
            fitShownTotals();
    });
    m_view->viewport()->installEventFilter(this);
    connect(m_view, &QTableView::clicked, this, [this](const QModelIndex &i) { onClicked(i, false); });
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &i) { onClicked(i, true); });
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { SortByColumn(c); });
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A right-click on a detail row first selects it and makes its record current, so the
        // popup acts on that record; the menu opens only when one is set.
        const QModelIndex i = m_view->indexAt(pos);
        if (i.isValid() && m_report && i.data(ReportViewModel::RowKindRole).toInt() == LayoutRow::Detail) {
            m_view->setCurrentIndex(i);
            m_report->SetRecNo(i.data(ReportViewModel::RecordRole).toInt());
        }
        if (m_popup)
            m_popup->popup(m_view->viewport()->mapToGlobal(pos));
    });
}

TGRDisplayViewer::~TGRDisplayViewer() = default;

void TGRDisplayViewer::SetReport(TGridppReport *report)
{
    // Ignores the same report; otherwise it drops every connection from the old report to this
    // viewer and stops, and the viewer stays stopped until Start.
    if (m_report == report)
        return;
    if (m_report)
        disconnect(m_report, nullptr, this, nullptr);
    Stop();
    m_report = report;
    m_model->setReport(report);
    if (report) {
        // Posted records refresh their row only while running.
        connect(report, &TGridppReport::RecordPosted, this, [this](int record) {
            if (m_running)
                m_model->recordChanged(record);
        });
        connect(report, &TGridppReport::DataReset, this, [this] {
            // The records were replaced: never show rows of the old ones.
            if (m_running)
                Stop();
        });
        // Stopping on destruction leaves the model with no rows.
        connect(report, &QObject::destroyed, this, [this] { Stop(); });
    }
}

void TGRDisplayViewer::Start()
{
    // Does nothing without a loaded report, and always restarts unsorted and ascending.
    if (!m_report || !m_report->IsLoaded())
        return;
    m_descending = false;
    m_model->rebuild(-1, false);
    applySpans();
    m_view->horizontalHeader()->setSortIndicatorShown(false);
    applyColumns();
    // Runs after applyColumns, so the template widths are the baseline that totals only widen.
    fitTotals();
    m_running = true;
}

QString TGRDisplayViewer::LayoutError() const { return m_model->layout().error(); }

void TGRDisplayViewer::fitTotals()
{
    // A figure of a group or total line is never cut: its column widens to hold it. Formatting and
    // measuring every figure of tens of thousands of groups costs more than the whole start, so
    // the grand totals are measured at once and the group lines as they come into view (the
    // columns only ever widen, so a line measured once stays fitted).
    const report::ReportLayout &layout = m_model->layout();
    // One bit per layout row marks rows already measured; fitShownTotals requires its size to
    // equal the row count, so bits from an older layout are never used.
    m_fitted = QBitArray(int(layout.rows().size()), false);
    for (int r = 0; r < layout.rows().size(); ++r)
        if (layout.rows()[r].kind == LayoutRow::GrandTotal)
            fitRows(r, r);
    fitShownTotals();
}

void TGRDisplayViewer::fitShownTotals()
{
    const int rows = m_model->rowCount();
    if (rows == 0 || m_fitted.size() != rows)
        return;
    // rowAt gives -1 outside the rows: -1 at the top becomes 0, and -1 at the bottom (rows end
    // above the viewport's bottom) becomes the last row, e.g. rows 0..4 for 5 rows in a tall view.
    const int first = qMax(0, m_view->rowAt(0));
    int last = m_view->rowAt(m_view->viewport()->height() - 1);
    if (last < 0)
        last = rows - 1;
    fitRows(first, last);
}

void TGRDisplayViewer::fitRows(int first, int last)
{
    const report::ReportLayout &layout = m_model->layout();
    if (!m_report || first > last || last >= m_fitted.size())
        return;
    QFont bold = m_view->font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    // The style's focus-frame margin on both sides, plus 8 px.
    const int padding = 2 * m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 8;
    const int columns = m_model->columnCount();
    for (int r = first; r <= last; ++r) {
        // Each row is measured at most once per layout; detail rows are marked but never measured.
        if (m_fitted.testBit(r))
            continue;
        m_fitted.setBit(r);
        if (layout.rows()[r].kind == LayoutRow::Detail)
            continue;
        for (int c = 0; c < columns; ++c) {
            if (!layout.hasTotal(r, c))
                continue;
            const int need = fm.horizontalAdvance(layout.cellText(*m_report, r, c)) + padding;
            // Columns only widen, so a column already wider than the text keeps its width.
            if (need > m_view->columnWidth(c))
                m_view->setColumnWidth(c, need);
        }
    }
}

void TGRDisplayViewer::Stop()
{
    // Clears the model and the fitted bits; a later Start rebuilds everything.
    m_running = false;
    m_model->clear();
    m_fitted.clear();
}

bool TGRDisplayViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize && m_running)
        fitShownTotals();
    return QWidget::eventFilter(watched, event);
}

void TGRDisplayViewer::applySpans()
{
    // A group header's text spans the whole row; a footer's or total's label spans the columns
    // before its first figure, so a narrow first column never cuts it.
    m_view->clearSpans();
    if (!m_report || !m_report->IsLoaded())
        return;
    const int columns = m_model->columnCount();
    const report::ReportLayout &layout = m_model->layout();
    for (int r = 0; r < layout.rows().size(); ++r) {
        const LayoutRow &lr = layout.rows()[r];
        if (lr.kind == LayoutRow::Detail)
            continue;
        // For example, with 6 columns and a footer whose first figure is in column 3, the label
        // spans columns 0..2. A header or a figureless footer spans all columns, and a span of 1
        // sets nothing.
        int span = columns;
        if (lr.kind != LayoutRow::GroupHeader) {
            span = 1;
            while (span < columns && !layout.hasTotal(r, span))
                ++span;
        }
        if (span > 1)
            m_view->setSpan(r, 0, 1, span);
    }
}

void TGRDisplayViewer::applyColumns()
{
    if (!m_report || !m_report->IsLoaded())
        return;
    const report::ReportTemplate &t = m_report->Template();
    bool pictures = false;
    for (int c = 0; c < t.columns.size(); ++c) {
        const report::ColumnDef &col = t.columns[c];
        // Widths are rounded from millimetres and kept at least 16 px, e.g. 25 mm gives 94 px.
        m_view->setColumnWidth(c, qMax(16, int(col.width * report::kPxPerMm + 0.5)));
        m_view->setColumnHidden(c, !col.visible);
        pictures = pictures || col.kind == report::ColumnKind::Picture || col.kind == report::ColumnKind::Barcode;
    }
    // Rows are at least 18 px and pictures 4 px less (at least 16), e.g. 6 mm gives 23 px rows and
    // 19 px pictures.
    const int rowPx = qMax(18, int(t.rowHeight * report::kPxPerMm + 0.5));
    m_view->verticalHeader()->setDefaultSectionSize(rowPx);
    m_model->pictureHeight = qMax(16, rowPx - 4);
    Q_UNUSED(pictures);
}

void TGRDisplayViewer::SetShowToolbar(bool show)
{
    m_showToolbar = show;
    m_toolbar->setVisible(show);
}

void TGRDisplayViewer::UpdateViewer()
{
    // Rebuilds with the current sort column and direction, and scrolls back to the same row index
    // (not record). Column widths are not reset, so widened columns stay; a top of 0 or -1 needs
    // no scroll.
    if (!m_running)
        return;
    const int sortColumn = m_model->sortColumn();
    const int top = m_view->rowAt(0);
    m_model->rebuild(sortColumn, m_descending);
    applySpans();
    fitTotals();
    if (top > 0)
        m_view->scrollTo(m_model->index(top, 0), QAbstractItemView::PositionAtTop);
}

void TGRDisplayViewer::UpdateSelCell()
{
    // Refreshes the row of the report's current record.
    if (m_running && m_report)
        m_model->recordChanged(m_report->RecNo());
}

// Requires running and re-sorting allowed, and ignores out-of-range columns.
void TGRDisplayViewer::SortByColumn(int column)
{
    if (!m_running || !m_resortable || !m_report)
        return;
    if (column < 0 || column >= m_model->columnCount())
        return;
    // Clicking the sorted column again flips the direction, while a new column starts ascending,
    // e.g. 2, 2, 5 gives ascending, descending, ascending.
    m_descending = m_model->sortColumn() == column ? !m_descending : false;
    m_model->rebuild(column, m_descending);
    applySpans();
    fitTotals();
    m_view->horizontalHeader()->setSortIndicatorShown(true);
    m_view->horizontalHeader()->setSortIndicator(column, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TGRDisplayViewer::onClicked(const QModelIndex &index, bool doubleClick)
{
    guarded("TGRDisplayViewer::onClicked", [&] {
        if (!index.isValid() || !m_report || !m_running)
            return;
        const int kind = index.data(ReportViewModel::RowKindRole).toInt();
        const int record = index.data(ReportViewModel::RecordRole).toInt();
        const int level = index.data(ReportViewModel::LevelRole).toInt();
        // Remembered for every row kind; an out-of-range column gives a default column's name.
        m_currentColumn = m_report->Template().columns.value(index.column()).name;
        // A detail click makes the record current before emitting, so handlers see it; other rows
        // emit only on double-click, headers and footers with level and record, totals with
        // nothing.
        if (kind == LayoutRow::Detail) {
            m_report->SetRecNo(record);
            if (doubleClick)
                emit ContentCellDblClick(m_currentColumn);
            else
                emit ContentCellClick(m_currentColumn);
        } else if (doubleClick) {
            if (kind == LayoutRow::GroupHeader)
                emit GroupHeaderDblClick(level, record);
            else if (kind == LayoutRow::GroupFooter)
                emit GroupFooterDblClick(level, record);
            else
                emit TotalDblClick();
        }
    });
}

bool TGRDisplayViewer::ExportExcel(const QString &path, QString *error)
{
    // Without a report, an empty workbook is written, so the caller still gets a file.
    if (!m_report)
        return report::writeXlsx(path, {}, {}, QStringLiteral("Sheet1"), error);
    return report::exportRows(this, *m_report, m_model->layout(), path, true, error);
}

bool TGRDisplayViewer::ExportCsv(const QString &path, QString *error)
{
    if (!m_report)
        return report::writeCsv(path, {}, {}, error);
    return report::exportRows(this, *m_report, m_model->layout(), path, false, error);
}

void TGRDisplayViewer::exportAction(bool excel)
{
    guarded("TGRDisplayViewer::exportAction", [&] {
        const QString path = excel ? ui::saveFile(QStringLiteral("导出到Excel"), QStringLiteral("Excel 文件 (*.xlsx)"),
                                                  QStringLiteral("导出数据.xlsx"))
                                   : ui::saveFile(QStringLiteral("导出到CSV"), QStringLiteral("CSV 文件 (*.csv)"),
                                                  QStringLiteral("导出数据.csv"));
        // An empty path is a cancelled save dialog; an export cancelled later returns the cancel
        // text and shows nothing.
        if (path.isEmpty())
            return;
        QString err;
        const bool ok = excel ? ExportExcel(path, &err) : ExportCsv(path, &err);
        if (!ok && err != report::cancelledText())
            ui::error(QString(), err);
    });
}

void TGRDisplayViewer::printAction(bool preview)
{
    guarded("TGRDisplayViewer::printAction", [&] {
        if (!m_report || !m_report->IsLoaded())
            return;
        if (preview) {
            // A false return with an empty LastError, as after a cancelled dialog, shows nothing.
            if (!m_report->PrintPreview(true) && !m_report->LastError().isEmpty())
                ui::error(QString(), m_report->LastError());
        } else if (!m_report->Print(true) && !m_report->LastError().isEmpty()) {
            ui::error(QString(), m_report->LastError());
        }
    });
}

} // namespace tavrin

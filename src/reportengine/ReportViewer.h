#pragma once
// The display viewer: shows a report's records in a grid, with group header and footer lines and
// the grand total line, an optional toolbar (export to Excel and CSV, print, preview), re-sorting
// by a click on a column title (texts in pinyin order), and the cell click events that list
// windows use. A column widens when a figure of a group or total line would not fit it.
//
//   GRDV->SetShowPreviewLine(false); GRDV->SetGridCenterView(false); GRDV->SetResortable(true);
//   GRDV->SetReport(GR); GRDV->Start();
//   connect(GRDV, &TGRDisplayViewer::ContentCellClick, this, [..](const QString &column) {...});
//   // the clicked row is the report's current record when the event arrives
#include "reportengine/ReportLayout.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QPixmap>
#include <QBitArray>
#include <QPointer>
#include <QWidget>

class QMenu;
class QTableView;
class QToolBar;
class QAction;

namespace tavrin {

class TGridppReport;

namespace report {

// The laid-out rows of a report as a table model (one row per layout row, one column per
// template column). Roles: DisplayRole text, CheckStateRole for check columns, DecorationRole
// for picture and barcode columns, RowKindRole and RecordRole below.
class ReportViewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles { RowKindRole = Qt::UserRole + 1, RecordRole, LevelRole, ValueRole };
    explicit ReportViewModel(QObject *parent = nullptr);

    void setReport(TGridppReport *report);
    // Lays the rows out again (sortColumn -1: the template's order).
    void rebuild(int sortColumn = -1, bool descending = false);
    void clear();
    void recordChanged(int record);
    const ReportLayout &layout() const { return m_layout; }
    int sortColumn() const { return m_sortColumn; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int pictureHeight = 48;

private:
    QPixmap picture(int row, int column) const;

    QPointer<TGridppReport> m_report;
    ReportLayout m_layout;
    bool m_active = false;
    int m_sortColumn = -1;
    mutable QCache<qint64, QPixmap> m_pictures{400};
};

} // namespace report

class TGRDisplayViewer : public QWidget {
    Q_OBJECT
public:
    explicit TGRDisplayViewer(QWidget *parent = nullptr);
    ~TGRDisplayViewer() override;

    void SetReport(TGridppReport *report);
    TGridppReport *Report() const { return m_report; }

    // Start shows the report's records; Stop empties the viewer.
    void Start();
    // Why the last Start() showed no rows although the report has records: the rows would pass
    // what one report may hold (ReportLayout::error()); empty otherwise.
    QString LayoutError() const;
    void Stop();
    bool Running() const { return m_running; }

    bool ShowToolbar() const { return m_showToolbar; }
    void SetShowToolbar(bool show);
    void SetShowPreviewLine(bool on) { m_previewLine = on; }
    bool ShowPreviewLine() const { return m_previewLine; }
    void SetGridCenterView(bool on) { m_centerView = on; }
    bool GridCenterView() const { return m_centerView; }
    void SetResortable(bool on) { m_resortable = on; }
    bool Resortable() const { return m_resortable; }

    // Redraw everything (totals recomputed), or only the current record's row.
    void UpdateViewer();
    void UpdateSelCell();

    // The window's own pop-up menu, shown on a right click over the rows (not owned).
    void SetPopupMenu(QMenu *menu) { m_popup = menu; }

    // As a click on a column title (when re-sorting is allowed).
    void SortByColumn(int column);
    // Name of the column of the last clicked cell.
    QString CurrentColumnName() const { return m_currentColumn; }

    // Exports what the viewer shows (group and total lines included); many rows export behind a
    // progress dialog that can cancel.
    bool ExportExcel(const QString &path, QString *error = nullptr);
    bool ExportCsv(const QString &path, QString *error = nullptr);

    QTableView *view() const { return m_view; }
    report::ReportViewModel *model() const { return m_model; }
    QToolBar *toolbar() const { return m_toolbar; }

signals:
    void ContentCellClick(const QString &columnName);
    void ContentCellDblClick(const QString &columnName);
    void GroupHeaderDblClick(int level, int firstRecord);
    void GroupFooterDblClick(int level, int firstRecord);
    void TotalDblClick();

private:
    void applyColumns();
    void applySpans();
    void onClicked(const QModelIndex &index, bool doubleClick);
    void exportAction(bool excel);
    void printAction(bool preview);
    void fitTotals();
    void fitShownTotals();
    void fitRows(int first, int last);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPointer<TGridppReport> m_report;
    report::ReportViewModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    QToolBar *m_toolbar = nullptr;
    QMenu *m_popup = nullptr;
    bool m_running = false;
    bool m_showToolbar = false;
    bool m_previewLine = false;
    bool m_centerView = false;
    bool m_resortable = true;
    bool m_descending = false;
    QString m_currentColumn;
    QBitArray m_fitted;   // layout rows whose figures were fitted since the last rebuild
};

} // namespace tavrin

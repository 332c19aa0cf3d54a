/*
 * Drives a family of trade report windows from one TradeReportKind, which supplies caption, search
 * columns, templates and chart choice. specOf turns the kind into the base window's spec. The
 * constructor can add a second view with a radio pair choosing merchant or product grouping, and a
 * chart placed in the splitter beside the list. Only the view of the chosen grouping is ever
 * shown. A search either falls back to the base search or reads the chart data and the list
 * together in one waiting call. fitChart gives the list a fixed share of the width on every show
 * and resize.
 */
#include "reports/uniTradeReport.h"

#include "common/SqlText.h"
#include "common/uniPublic.h"
#include "common/ui/WaitingCall.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "reports/ReportChart.h"
#include "server/DataSet.h"
#include "server/uniComDataSrv.h"

#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QSplitter>
#include <cmath>

namespace tavrin {

namespace {

// This is the list's share of the window width when a chart sits beside it; a 1000-pixel window
// gives the list 600.
constexpr double kListFraction = 0.6;

ReportWindowSpec specOf(const tradesql::TradeReportKind &k)
{
    ReportWindowSpec s;
    ListSpec &l = s.list;
    l.completionAtStart = false;
    l.objectName = QStringLiteral("frmRPT_%1").arg(k.module);
    l.caption = k.caption;
    l.title = k.title;
    l.features = ListSpec::SearchBox | ListSpec::FuzzyBox | ListSpec::DateRange | ListSpec::DateMenu
                 | ListSpec::StatusFilter | ListSpec::MerchantPicker | ListSpec::EnterInDateTo;
    l.emptySearch = ListSpec::EmptySearch::SearchesAll;
    l.toolbar = ListSpec::ToolbarSwitch::Checked;
    // The toolbar permission is derived from the module number; module 12, for example, gives
    // 1213.
    l.toolbarPermission = k.module * 100 + 13;
    l.searchColumns = k.searchColumns;
    l.exactField = QStringLiteral("FCSName");
    l.merchants = k.merchants;
    l.searchHint = QStringLiteral("可输入多个条件，以空格分隔");
    l.fuzzyHint = k.fuzzyHint;
    l.dateLabel = QStringLiteral("从");
    l.dateToLabel = QStringLiteral("到");
    s.totalTemplate = k.merchantTemplate;
    s.totalTitle = k.reportTitle;
    s.detailTemplate = 0;
    return s;
}

// The frame must already have a layout, because the button is appended to it directly.
QRadioButton *toolRadio(QFrame *tools, const QString &name, const QString &text)
{
    auto *b = new QRadioButton(text, tools);
    b->setObjectName(name);
    tools->layout()->addWidget(b);
    return b;
}

} // namespace

TfrmTradeReport::TfrmTradeReport(const tradesql::TradeReportKind &kind, QWidget *parent)
    : TfrmReportBase(specOf(kind), parent), m_kind(kind)
{
    Label3->setToolTip(kind.pickerHint);
    AdvPanel1->hide();   // the list has no heading of its own
    if (hasGroupingChoice()) {
        // View 1 is the product-grouping view; placeView puts it into the list panel rather than
        // where the base would place it.
        addView(kind.productTemplate, kind.reportTitle);
        rbcs = toolRadio(PTOOLS, QStringLiteral("rbcs"), kind.merchantChoice);
        rbsp = toolRadio(PTOOLS, QStringLiteral("rbsp"), QStringLiteral("按商品统计"));
        auto *choice = new QButtonGroup(this);
        choice->addButton(rbcs);
        choice->addButton(rbsp);
        rbcs->setChecked(true);
        // In an exclusive group, switching to rbsp also unchecks rbcs, so this one connection
        // covers both buttons; the grouping value serves as the view index.
        connect(rbcs, &QRadioButton::toggled, this, [this] { setCurrentView(int(grouping())); });
    }
    if (kind.chart) {
        PCHART = new TReportChart(this);
        Splitter1->addWidget(PCHART);
        Splitter1->setStretchFactor(Splitter1->indexOf(PCHART), 1);
    }
    showView(0);
}

tradesql::TradeGrouping TfrmTradeReport::grouping() const
{
    // Without a grouping choice rbsp stays null, and the grouping is always ByMerchant.
    return rbsp && rbsp->isChecked() ? tradesql::TradeGrouping::ByProduct : tradesql::TradeGrouping::ByMerchant;
}

void TfrmTradeReport::placeView(int view, QWidget *viewer)
{
    // Both groupings show their rows in the list panel, one at a time.
    if (view == 1) {
        // The view is parented into PTOTAL and hidden, so it shares the list panel with view 0 and
        // only showView makes it visible.
        viewer->setParent(PTOTAL);
        PTOTAL->layout()->addWidget(viewer);
        viewer->hide();
        return;
    }
    TfrmReportBase::placeView(view, viewer);
}

void TfrmTradeReport::showView(int view)
{
    m_shownView = view;
    for (int i = 0; i < viewCount(); ++i) {
        if (i == view)
            continue;
        // Every other view is hidden, stopped and cleared, so a hidden view keeps no stale rows.
        GRDV(i)->hide();
        GRDV(i)->Stop();
        GR(i)->Clear();
    }
    GRDV(view)->show();
}

QString TfrmTradeReport::SearchQuery(const SearchParts &parts) { return tradesql::TradeListQuery(m_kind, parts); }

void TfrmTradeReport::RunSearch(const SearchParts &parts)
{
    // The template of the chosen grouping has passed its test: its rows and its chart replace
    // what is on show.
    showView(currentView());
    // A chart statement exists only when the kind has a chart; an empty one sends the search down
    // the plain path below.
    const QString statement = PCHART ? tradesql::TradeChartStatement(m_kind, grouping(), parts) : QString();
    const QString list = SearchQuery(parts);
    if (statement.isEmpty() || list.trimmed().isEmpty()) {
        if (PCHART)
            refillChart(nullptr);
        TfrmReportBase::RunSearch(parts);
        return;
    }
    // The chart's refill and read go with the list's read in one call off the window thread.
    const int view = currentView();
    // The current view is stopped and emptied before the read starts, so its old rows never stay
    // up while the new ones load.
    GRDV(view)->Stop();
    GR(view)->Clear();
    struct Read {
        bool called = false;
        QString refusal;
        QList<DataSet> rows;
    };
    const QString batch = ChartRefillBatch(statement);
    RunWaitingCall<Read>(
        this, QStringLiteral("正在查询…"),
        [batch, list] {
            Read r;
            r.called = DATASRV_OpenDataSets({tradesql::TradeChartRead(), list}, r.rows, batch, &r.refusal);
            return r;
        },
        [this, list, view](Read &r, bool) {
            // The result counts only when the call went through, nothing was refused and exactly
            // two sets came back, in request order: the chart read first, then the list.
            const bool both = r.called && r.refusal.isEmpty() && r.rows.size() == 2;
            refillChart(both ? &r.rows[0] : nullptr);
            if (both)
                ShowRows(list, view, &r.rows[1]);
            else if (!r.called)
                ShowRows(list, view, nullptr);   // says why when the server was silent
            else
                ShowListWaiting(list, view);     // the chart was refused: the list on its own
        });
}

void TfrmTradeReport::refillChart(DataSet *rows)
{
    // A chart that cannot be made is emptied rather than left beside a list it no longer matches.
    if (!rows) {
        PCHART->Clear();
        return;
    }
    // The chart's own copy: the shared chart result set is refilled by every chart search.
    QList<ChartPoint> points;
    points.reserve(rows->recordCount());
    // Each record becomes a point; an FYVALUE that does not parse as a number is plotted as 0.
    for (rows->first(); !rows->eof(); rows->next())
        points << ChartPoint{rows->text(QStringLiteral("FXVALUE")),
                             ParseNumber(rows->text(QStringLiteral("FYVALUE"))).value_or(0)};
    PCHART->ShowRows(points);
}

void TfrmTradeReport::fitChart()
{
    if (!PCHART)
        return;
    // For example, a window and splitter 1000 pixels wide with a 5-pixel handle gives the list 600
    // and the chart 395. The max(0) keeps the chart size from going negative in a narrow splitter,
    // and other splitter children get 0.
    const int list = int(std::lround(kListFraction * width()));
    const int chart = std::max(0, Splitter1->width() - list - Splitter1->handleWidth());
    QList<int> sizes(Splitter1->count(), 0);
    sizes[Splitter1->indexOf(PTOTAL)] = list;
    sizes[Splitter1->indexOf(PCHART)] = chart;
    Splitter1->setSizes(sizes);
}

void TfrmTradeReport::resizeEvent(QResizeEvent *event)
{
    // The base handles the resize first; the split is then fitted to the new width.
    TfrmReportBase::resizeEvent(event);
    fitChart();
}

void TfrmTradeReport::showEvent(QShowEvent *event)
{
    TfrmReportBase::showEvent(event);
    fitChart();
}

} // namespace tavrin

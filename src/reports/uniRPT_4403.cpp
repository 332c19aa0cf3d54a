/*
 * Builds the sales profit analysis window: a tab page comparing delivered against purchased
 * amounts per product, and a tab page of delivery lines costed at their cost price, grouped by
 * customer or by product. The base's body splitter is moved into the first page, and six more
 * views from addView are placed by placeView into fixed panels or into two stacked widgets on the
 * second page. The View enum ties each index to its place. The radio buttons choose which stacked
 * pair is shown, and PCChange and GroupingClick keep the base's current view on the visible
 * summary. Searches run only the current page's summary, double-clicks open the matching detail,
 * and the "更多" menu offers the permission-guarded cost recompute.
 */
#include "reports/uniRPT_4403.h"

#include "common/ui/KeyedWriteRoad.h"
#include "common/ui/WaitingCall.h"

#include "common/ListQuery.h"
#include "common/Messages.h"
#include "common/uniPermission.h"
#include "common/uniPublic.h"
#include "common/ui/FormKit.h"
#include "common/ui/RequirePermission.h"
#include "platform/UiSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/uniComDataSrv.h"
#include "server/uniType.h"

#include <QAction>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace tavrin {

namespace {

// Heading of the second page's summary, swapped by the chosen grouping.
const QString kByCustomerHeading = QStringLiteral("利润统计汇总表（双击某个客户可查看明细报表）");
const QString kByProductHeading = QStringLiteral("利润统计汇总表（双击某个商品可查看明细报表）");
// The right checked before the recompute may run.
constexpr int kRecomputeRight = 440311;

// Window settings: a date range with its menu, the status filter and Enter in the end date, but no
// search box. Template 321 is the first page's summary.
ReportWindowSpec profitSpec()
{
    ReportWindowSpec s;
    ListSpec &l = s.list;
    l.objectName = QStringLiteral("frmRPT_4403");
    l.caption = QStringLiteral("销售利润分析表");
    l.title = l.caption;
    l.features = ListSpec::DateRange | ListSpec::DateMenu | ListSpec::StatusFilter | ListSpec::EnterInDateTo;
    l.emptySearch = ListSpec::EmptySearch::SearchesAll;
    l.toolbar = ListSpec::ToolbarSwitch::Checked;
    l.toolbarPermission = 440313;
    l.dateLabel = QStringLiteral("从");
    l.dateToLabel = QStringLiteral("到");
    s.totalTemplate = 321;
    s.totalTitle = QStringLiteral("ZELMOR - 发货进货对比计算利润（汇总）");
    s.detailTemplate = 0;   // the details are views of this window's own places
    s.totalHeading = QStringLiteral("利润统计汇总表（双击某个商品可查看明细报表）");
    // Matches the 0.55 fraction fitDetails gives the first page's detail panel.
    s.detailFraction = 0.55;
    return s;
}

// A panel with its caption over its content.
QFrame *profitPanel(QWidget *parent, const QString &name, QLabel *&caption, const QString &captionName,
                     const QString &text)
{
    // The caption is handed back through `caption`. The panel's vertical layout holds it first, so
    // callers add their content below it.
    auto *p = new QFrame(parent);
    p->setObjectName(name);
    caption = new QLabel(text, p);
    caption->setObjectName(captionName);
    caption->setStyleSheet(QStringLiteral("font-weight: bold; padding: 3px;"));
    auto *l = new QVBoxLayout(p);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(caption);
    return p;
}

// Field text of the current record, trimmed.
QString profitField(TGridppReport *r, const char *name)
{
    return r->FieldByName(QString::fromLatin1(name)).AsString().trimmed();
}

// Gives the right-hand panel of a splitter `fraction` of the window's width.
void fitProfitPanel(QSplitter *splitter, QWidget *right, double fraction, int windowWidth)
{
    // A hidden panel is left alone, so showing it later calls this again.
    if (!right->isVisible())
        return;
    // Example: fraction 0.55 and a window 1000 wide give w = 550. With a splitter 1000 wide and a
    // 5 pixel handle, the left side gets 445. std::max keeps the left size from going negative on
    // a narrow window.
    const int w = int(std::lround(fraction * windowWidth));
    splitter->setSizes({std::max(0, splitter->width() - w - splitter->handleWidth()), w});
}

} // namespace

TfrmRPT_4403::TfrmRPT_4403(QWidget *parent) : TfrmReportBase(profitSpec(), parent)
{
    GR(kCompareTotal)->setObjectName(QStringLiteral("GR_TOTAL_NO1"));
    GRDV(kCompareTotal)->setObjectName(QStringLiteral("GRDV_TOTAL_NO1"));
    Splitter1->setObjectName(QStringLiteral("S1"));
    PDETAIL->setObjectName(QStringLiteral("PDETAIL_1"));
    // The two detail panels carry their own captions.
    PDETAIL_TITLE->hide();   // the two detail panels carry their own captions

    // Tab 1: the summary on the left, the delivery lines above the purchase lines on the right.
    PDETAIL_2 = profitPanel(PDETAIL, QStringLiteral("PDETAIL_2"), PDETAIL_2_TITLE, QStringLiteral("PDETAIL_2_TITLE"),
                             QStringLiteral("利润统计明细表-发货流水"));
    PDETAIL_3 = profitPanel(PDETAIL, QStringLiteral("PDETAIL_3"), PDETAIL_3_TITLE, QStringLiteral("PDETAIL_3_TITLE"),
                             QStringLiteral("利润统计明细表-进货流水"));
    // The delivery panel is added before the purchase panel, so the delivery lines sit above.
    PDETAIL->layout()->addWidget(PDETAIL_2);
    PDETAIL->layout()->addWidget(PDETAIL_3);

    PC = new QTabWidget(this);
    PC->setObjectName(QStringLiteral("PC"));
    TS_1 = new QWidget(PC);
    TS_1->setObjectName(QStringLiteral("TS_1"));
    auto *l1 = new QVBoxLayout(TS_1);
    l1->setContentsMargins(0, 0, 0, 0);
    // Reparenting the splitter moves the summary and PDETAIL into the first page.
    l1->addWidget(Splitter1);   // out of the base's body into the first page
    PC->addTab(TS_1, QStringLiteral("发货进货对比计算利润"));

    // Tab 2: the grouped lines on the left, one group's lines on the right.
    TS_2 = new QWidget(PC);
    TS_2->setObjectName(QStringLiteral("TS_2"));
    PTOTAL_NO2 = profitPanel(TS_2, QStringLiteral("PTOTAL_NO2"), PTOTAL_NO2_TITLE, QStringLiteral("PTOTAL_NO2_TITLE"),
                              kByCustomerHeading);
    PDETAIL_4 = profitPanel(TS_2, QStringLiteral("PDETAIL_4"), PDETAIL_NO2_TITLE, QStringLiteral("PDETAIL_NO2_TITLE"),
                             QStringLiteral("利润统计明细-发货流水"));
    // Each stack holds the viewers of both groupings; only the current one is visible.
    m_costTotals = new QStackedWidget(PTOTAL_NO2);
    PTOTAL_NO2->layout()->addWidget(m_costTotals);
    m_costDetails = new QStackedWidget(PDETAIL_4);
    PDETAIL_4->layout()->addWidget(m_costDetails);
    S2 = new QSplitter(Qt::Horizontal, TS_2);
    S2->setObjectName(QStringLiteral("S2"));
    S2->addWidget(PTOTAL_NO2);
    S2->addWidget(PDETAIL_4);
    // Neither side can be dragged shut.
    S2->setChildrenCollapsible(false);
    auto *l2 = new QVBoxLayout(TS_2);
    l2->setContentsMargins(0, 0, 0, 0);
    l2->addWidget(S2);
    PC->addTab(TS_2, QStringLiteral("发货单成本价计算利润"));
    body->addWidget(PC);
    body->setStretchFactor(body->indexOf(PC), 1);
    // Hidden until a group is double-clicked.
    PDETAIL_4->hide();

    const struct {
        int templateId;
        const char *title;
        bool resortable;
        const char *report;
        const char *viewer;
    } views[] = {
        {322, "ZELMOR - 发货进货对比计算利润（发货明细）", true, "GR_DETAIL_2", "GRDV_DETAIL_2"},
        {323, "ZELMOR - 发货进货对比计算利润（进货明细）", true, "GR_DETAIL_3", "GRDV_DETAIL_3"},
        {324, "ZELMOR - 发货单成本价计算利润（按客户汇总）", true, "GR_TOTAL_NO2", "GRDV_TOTAL_NO2"},
        {325, "ZELMOR - 发货单成本价计算利润（按客户汇总）", true, "GR_DETAIL_NO2", "GRDV_DETAIL_NO2"},
        {326, "ZELMOR - 发货单成本价计算利润（按商品汇总）", true, "GR_TOTAL_NO2_SP", "GRDV_TOTAL_NO2_SP"},
        {327, "ZELMOR - 发货单成本价计算利润（按商品汇总）", true, "GR_DETAIL_NO2_SP", "GRDV_DETAIL_NO2_SP"},
    };
    // Each addView index names its report and viewer. placeView routes a viewer by the View value
    // that index equals, so the rows keep the enum's order from kCompareSales to
    // kCostProductLines.
    for (const auto &v : views) {
        const int index = addView(v.templateId, QString::fromUtf8(v.title), v.resortable);
        GR(index)->setObjectName(QString::fromLatin1(v.report));
        GRDV(index)->setObjectName(QString::fromLatin1(v.viewer));
    }

    // The grouping of tab 2, on the tool panel; shown only on that page.
    rbcs = new QRadioButton(QStringLiteral("按客户统计"), PTOOLS);
    rbcs->setObjectName(QStringLiteral("rbcs"));
    rbsp = new QRadioButton(QStringLiteral("按商品统计"), PTOOLS);
    rbsp->setObjectName(QStringLiteral("rbsp"));
    // By customer is the starting grouping.
    rbcs->setChecked(true);
    for (QRadioButton *b : {rbcs, rbsp}) {
        PTOOLS->layout()->addWidget(b);
        connect(b, &QRadioButton::clicked, this,
                [this] { formkit::guarded("TfrmRPT_4403::GroupingClick", [&] { GroupingClick(); }); });
    }

    pmmore->addSeparator();
    N3 = pmmore->addAction(profitsql::ProfitRecomputeCaption(true));
    N3->setObjectName(QStringLiteral("N3"));
    N4 = pmmore->addAction(profitsql::ProfitRecomputeCaption(false));
    N4->setObjectName(QStringLiteral("N4"));
    connect(N3, &QAction::triggered, this, [this] { formkit::guarded("TfrmRPT_4403::N3Click", [&] { RecomputeClick(true); }); });
    connect(N4, &QAction::triggered, this, [this] { formkit::guarded("TfrmRPT_4403::N4Click", [&] { RecomputeClick(false); }); });

    connect(PC, &QTabWidget::currentChanged, this,
            [this](int index) { formkit::guarded("TfrmRPT_4403::PCChange", [&] { PCChange(index); }); });
    connect(GRDV(kCompareTotal), &TGRDisplayViewer::ContentCellDblClick, this,
            [this](const QString &) { formkit::guarded("TfrmRPT_4403::CompareDblClick", [&] { CompareDblClick(); }); });
    // Both grouped summaries get the header and footer double-click.
    for (int v : {int(kCostByCustomer), int(kCostByProduct)}) {
        TGRDisplayViewer *viewer = GRDV(v);
        auto section = [this, v](int, int firstRecord) {
            formkit::guarded("TfrmRPT_4403::CostSectionDblClick", [&] {
                // Only the viewer of the chosen grouping reacts, so a signal from the hidden one
                // in the stack is ignored.
                if (v == costTotalView())
                    CostSectionDblClick(firstRecord);
            });
        };
        connect(viewer, &TGRDisplayViewer::GroupHeaderDblClick, this, section);
        connect(viewer, &TGRDisplayViewer::GroupFooterDblClick, this, section);
    }
}

// Detail views of the first page go into their captioned panels; the grouped views go into the
// stacks; anything else keeps the base's placement.
void TfrmRPT_4403::placeView(int view, QWidget *viewer)
{
    QWidget *panel = nullptr;
    switch (view) {
    case kCompareSales: panel = PDETAIL_2; break;
    case kComparePurchases: panel = PDETAIL_3; break;
    case kCostByCustomer:
    // The stack takes ownership of the viewer itself, so these cases return before the reparenting
    // below.
    case kCostByProduct: m_costTotals->addWidget(viewer); return;
    case kCostCustomerLines:
    case kCostProductLines: m_costDetails->addWidget(viewer); return;
    default: TfrmReportBase::placeView(view, viewer); return;
    }
    viewer->setParent(panel);
    panel->layout()->addWidget(viewer);
}

void TfrmRPT_4403::FormShow()
{
    TfrmReportBase::FormShow();
    hideCompareDetail();
    hideCostDetail();
    PC->setCurrentIndex(0);
    // Called directly, since setCurrentIndex(0) emits currentChanged only when the index actually
    // changes.
    PCChange(0);
    // Every status is checked when the form opens.
    edStatus->showAll();
}

// A condition built from the statuses checked in the filter, passed to each statement.
QString TfrmRPT_4403::status() const { return StatusCondition(edStatus->checkedItems()); }

int TfrmRPT_4403::costTotalView() const { return rbsp->isChecked() ? kCostByProduct : kCostByCustomer; }

int TfrmRPT_4403::costDetailView() const { return rbsp->isChecked() ? kCostProductLines : kCostCustomerLines; }

// Stops and clears both detail views, so stale lines never show the next time the panel opens.
void TfrmRPT_4403::hideCompareDetail()
{
    for (int v : {int(kCompareSales), int(kComparePurchases)}) {
        GRDV(v)->Stop();
        GR(v)->Clear();
    }
    PDETAIL->hide();
}

void TfrmRPT_4403::hideCostDetail()
{
    for (int v : {int(kCostCustomerLines), int(kCostProductLines)}) {
        GRDV(v)->Stop();
        GR(v)->Clear();
    }
    PDETAIL_4->hide();
}

void TfrmRPT_4403::fitDetails()
{
    // 55 % of the window for the first page's detail, half for the second's.
    fitProfitPanel(Splitter1, PDETAIL, 0.55, width());
    fitProfitPanel(S2, PDETAIL_4, 0.5, width());
}

void TfrmRPT_4403::resizeEvent(QResizeEvent *event)
{
    TfrmReportBase::resizeEvent(event);
    fitDetails();
}

void TfrmRPT_4403::PCChange(int index)
{
    // Index 1 is the cost page. The grouping buttons appear only there, and the base's current
    // view becomes that page's summary.
    const bool costs = index == 1;
    rbcs->setVisible(costs);
    rbsp->setVisible(costs);
    setCurrentView(costs ? costTotalView() : kCompareTotal);
}

void TfrmRPT_4403::GroupingClick()
{
    // Both grouped summaries are cleared, so after a switch the new grouping stays empty until the
    // next search.
    for (int v : {int(kCostByCustomer), int(kCostByProduct)}) {
        GRDV(v)->Stop();
        GR(v)->Clear();
    }
    hideCostDetail();
    PTOTAL_NO2_TITLE->setText(rbsp->isChecked() ? kByProductHeading : kByCustomerHeading);
    m_costTotals->setCurrentWidget(GRDV(costTotalView()));
    m_costDetails->setCurrentWidget(GRDV(costDetailView()));
    // The base's current view moves only when the cost page is showing; otherwise it stays on the
    // first page's summary.
    if (PC->currentIndex() == 1)
        setCurrentView(costTotalView());
}

void TfrmRPT_4403::RunSearch(const SearchParts &parts)
{
    // Only the current page's summary is rerun; the other page keeps its earlier results.
    if (PC->currentIndex() == 0) {
        hideCompareDetail();
        ShowCompareTotal(parts.from, parts.to);
    } else {
        hideCostDetail();
        ShowCostTotal(parts.from, parts.to);
    }
}

// ---- Tab 1 -------------------------------------------------------------------------------------

void TfrmRPT_4403::ShowCompareTotal(const QString &from, const QString &to)
{
    RunWorkTable(kCompareTotal, profitsql::ProfitTotalBatch(status(), from, to), profitsql::ProfitTotalRead());
}

// Both templates are checked before anything is read, so neither list runs alone.
void TfrmRPT_4403::ShowCompareLines(const QString &modelId, const QString &name, const QString &from,
                                    const QString &to, const QString &model)
{
    if (!TemplateCheck(kCompareSales) || !TemplateCheck(kComparePurchases))
        return;
    // Each statement is paired with its view; `shown` holds one flag per pair, in the same order.
    ShowListsWaiting({{profitsql::ProfitCompareLines(103, modelId, status(), from, to), kCompareSales},
                      {profitsql::ProfitCompareLines(112, modelId, status(), from, to), kComparePurchases}},
                     [this, name, model](const QList<bool> &shown) {
                         // A caption changes only when its list was shown; value() gives false for
                         // a missing entry.
                         if (shown.value(0))
                             PDETAIL_2_TITLE->setText(
                                 QStringLiteral("利润统计明细-发货流水  →【商品：%1 %2】").arg(name, model));
                         if (shown.value(1))
                             PDETAIL_3_TITLE->setText(
                                 QStringLiteral("利润统计明细-进货流水  →【商品：%1 %2】").arg(name, model));
                     });
}

void TfrmRPT_4403::CompareDblClick()
{
    if (!TemplateCheck(kCompareSales) || !TemplateCheck(kComparePurchases))
        return;
    // The panel is shown and sized before the record checks below.
    PDETAIL->show();
    fitDetails();
    TGridppReport *total = GR(kCompareTotal);
    // No current record (RecNo below zero) or a stopped viewer means no drill-down.
    if (!GRDV(kCompareTotal)->Running() || total->RecNo() < 0)
        return;
    const QString id = profitField(total, "FModelID");
    const QString name = profitField(total, "FCPNAME");
    const QString model = profitField(total, "FCPXHGG");
    // A row without an integer product id opens nothing.
    if (!IsInt(id))
        return;
    const QString from = dtpfrom->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = dtpto->date().toString(QStringLiteral("yyyy-MM-dd"));
    ShowCompareLines(id, name, from, to, model);
}

// ---- Tab 2 -------------------------------------------------------------------------------------

void TfrmRPT_4403::ShowCostTotal(const QString &from, const QString &to)
{
    // The chosen grouping's view is fixed here and captured for the callback, so its heading
    // matches the list that ran.
    const int view = costTotalView();
    if (!TemplateCheck(view))
        return;
    m_costTotals->setCurrentWidget(GRDV(view));
    // One statement feeds either grouping; the view's template does the grouping.
    ShowListsWaiting({{profitsql::ProfitCostLines(status(), from, to), view}}, [this, view](const QList<bool> &shown) {
        if (shown.value(0))
            PTOTAL_NO2_TITLE->setText(view == kCostByProduct ? kByProductHeading : kByCustomerHeading);
    });
}

void TfrmRPT_4403::CostSectionDblClick(int firstRecord)
{
    const int view = costTotalView();
    TGridppReport *total = GR(view);
    // The group's first record becomes current, so the fields read below are that group's.
    if (!GRDV(view)->Running() || !total->SetRecNo(firstRecord))
        return;
    // By product the id, name and model come from FMODELID, FCPNAME and FCPXHGG; by customer from
    // FCSID and FCSNAME, with no model.
    const bool byProduct = view == kCostByProduct;
    const QString id = profitField(total, byProduct ? "FMODELID" : "FCSID");
    const QString name = profitField(total, byProduct ? "FCPNAME" : "FCSNAME");
    const QString model = byProduct ? profitField(total, "FCPXHGG") : QString();
    if (!IsInt(id))
        return;
    PDETAIL_4->show();
    fitDetails();
    ShowCostDetail(id, name, dtpfrom->date().toString(QStringLiteral("yyyy-MM-dd")),
                   dtpto->date().toString(QStringLiteral("yyyy-MM-dd")), model);
}

void TfrmRPT_4403::ShowCostDetail(const QString &id, const QString &name, const QString &from, const QString &to,
                                  const QString &model)
{
    const int view = costDetailView();
    if (!TemplateCheck(view))
        return;
    m_costDetails->setCurrentWidget(GRDV(view));
    // Kept for SetReportParameters, which fills the detail's parameters from them.
    m_costName = name;
    m_costModel = model;
    const bool byProduct = view == kCostProductLines;
    const QString sql = profitsql::ProfitCostDetail(byProduct ? profitsql::ProfitGrouping::ByProduct : profitsql::ProfitGrouping::ByCustomer, id,
                                         status(), from, to);
    ShowListsWaiting({{sql, view}}, [this, byProduct, name, model](const QList<bool> &shown) {
        if (shown.value(0))
            PDETAIL_NO2_TITLE->setText(byProduct ? QStringLiteral("利润统计明细-发货流水  →【商品：%1 %2】").arg(name, model)
                                                 : QStringLiteral("利润统计明细-发货流水  →【客户：%1】").arg(name));
    });
}

void TfrmRPT_4403::SetReportParameters(int view)
{
    // Only the two cost detail views get parameters; every other view is left as it is.
    TGridppReport *r = GR(view);
    auto set = [r](const QString &name, const QString &value) {
        // Names whose ParameterIndex is not above zero are skipped.
        if (r->ParameterIndex(name) > 0)
            r->ParameterByName(name).SetAsString(value);
    };
    if (view == kCostCustomerLines) {
        set(QStringLiteral("客户名称"), m_costName);
    } else if (view == kCostProductLines) {
        set(QStringLiteral("商品名称"), m_costName);
        set(QStringLiteral("型号规格"), m_costModel);
    }
}

// ---- Recompute ---------------------------------------------------------------------------------

void TfrmRPT_4403::RecomputeClick(bool all)
{
    // The recompute rewrites the cost price of every delivery line in the range, audited ones too,
    // with no undo: it needs its own right and a plain Yes. Its right and its batch go off the
    // window thread.
    RequirePermissionWaiting(this, kRecomputeRight, [this, all] {
        // The question differs for all lines and lines without a cost price; anything but Yes
        // stops here.
        if (!ui::question(msg::caption(), profitsql::ProfitRecomputeQuestion(all)))
            return;
        // The range is read from the date boxes at this moment, not from the last search.
        const QString batch = profitsql::ProfitRecomputeBatch(
            all, dtpfrom->date().toString(QStringLiteral("yyyy-MM-dd")), dtpto->date().toString(QStringLiteral("yyyy-MM-dd")));
        // An empty batch sends nothing and shows no message.
        if (batch.isEmpty())
            return;
        // The success message shows only from the completion callback, after the batch has gone
        // through.
        SendWaitingBatch(this, QStringLiteral("正在更新…"), batch,
                         [] { ui::information(msg::caption(), QStringLiteral("成功更新。")); });
    });
}

} // namespace tavrin

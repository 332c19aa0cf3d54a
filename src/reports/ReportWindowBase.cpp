/*
 * Puts a summary and an optional detail side by side in a splitter that takes the place of the
 * list window's view stack. Double-clicks on the summary go to the subclass's DrillDown. placeView
 * puts each view's viewer into its panel under the heading. HideDetail, ClearForSearch and
 * FormShow keep the detail hidden until a double-click shows it. fitDetail sizes it to
 * detailFraction of the window's width.
 */
#include "reports/ReportWindowBase.h"

#include "common/Messages.h"
#include "common/ui/FormKit.h"
#include "common/ui/RequirePermission.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/WindowRegistry.h"
#include "common/uniPermission.h"
#include "platform/Guarded.h"
#include "platform/UiSeam.h"
#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"
#include "server/uniComDataSrv.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace tavrin {

namespace {

QFrame *reportPanel(QWidget *parent, const QString &name, QLabel *&heading, const QString &text)
{
    auto *p = new QFrame(parent);
    p->setObjectName(name);
    heading = new QLabel(text, p);
    heading->setStyleSheet(QStringLiteral("font-weight: bold; padding: 3px;"));
    auto *l = new QVBoxLayout(p);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(heading);
    return p;
}

} // namespace

TfrmReportBase::TfrmReportBase(const ReportWindowSpec &spec, QWidget *parent)
    : TfrmListBase(spec.list, parent), m_report(spec)
{
    PTOTAL = reportPanel(this, QStringLiteral("PTOTAL"), AdvPanel1, spec.totalHeading);
    AdvPanel1->setObjectName(QStringLiteral("AdvPanel1"));
    PDETAIL = reportPanel(this, QStringLiteral("PDETAIL"), PDETAIL_TITLE, spec.detailHeading);
    PDETAIL_TITLE->setObjectName(QStringLiteral("PDETAIL_TITLE"));
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(PTOTAL);
    Splitter1->addWidget(PDETAIL);
    Splitter1->setChildrenCollapsible(false);
    // The report's views live in the splitter, which takes all spare height of the body.
    viewStack->hide();
    body->addWidget(Splitter1);
    body->setStretchFactor(body->indexOf(Splitter1), 1);

    addView(spec.totalTemplate, spec.totalTitle, spec.totalResortable);
    GR(kTotal)->setObjectName(QStringLiteral("GR_TOTAL"));
    GRDV(kTotal)->setObjectName(QStringLiteral("GRDV_TOTAL"));
    PDETAIL->hide();
    // Without a detail, neither view 1 nor the double-click connection is made, so the summary
    // never reaches TotalDblClick.
    if (!hasDetail())
        return;
    addView(spec.detailTemplate, spec.detailTitle, spec.detailResortable);
    GR(kDetail)->setObjectName(QStringLiteral("GR_DETAIL"));
    GRDV(kDetail)->setObjectName(QStringLiteral("GRDV_DETAIL"));
    connect(GRDV(kTotal), &TGRDisplayViewer::ContentCellDblClick, this,
            [this](const QString &) { formkit::guarded("TfrmReportBase::TotalDblClick", [&] { TotalDblClick(); }); });
}

void TfrmReportBase::placeView(int view, QWidget *viewer)
{
    // View 1 goes to PDETAIL only when the report has a detail; any other view goes wherever the
    // base window places it.
    QFrame *target = view == kTotal ? PTOTAL : (view == kDetail && hasDetail()) ? PDETAIL : nullptr;
    if (!target) {
        TfrmListBase::placeView(view, viewer);
        return;
    }
    viewer->setParent(target);
    target->layout()->addWidget(viewer);
}

QPushButton *TfrmReportBase::addToolButton(const QString &name, const QString &text, const QString &hint)
{
    auto *b = new QPushButton(text, PTOOLS);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    PTOOLS->layout()->addWidget(b);
    return b;
}

void TfrmReportBase::FormShow()
{
    TfrmListBase::FormShow();
    // The detail is hidden on every show, so a reopened window starts with the summary alone.
    HideDetail();
}

void TfrmReportBase::HideDetail()
{
    if (!hasDetail())
        return;
    GRDV(kDetail)->Stop();
    GR(kDetail)->Clear();
    PDETAIL->hide();
}

void TfrmReportBase::ClearForSearch()
{
    HideDetail();
    GRDV(kTotal)->Stop();
    GR(kTotal)->Clear();
}

void TfrmReportBase::TotalDblClick()
{
    // The panel is shown and sized even when the summary viewer is not running. Only the drill
    // needs a running summary and its current record.
    if (!hasDetail() || !TemplateCheck(kDetail))
        return;
    PDETAIL->show();
    fitDetail();
    if (!GRDV(kTotal)->Running())
        return;
    DrillDown(GR(kTotal));
}

bool TfrmReportBase::ReadBalanceFigures(BalanceKind kind, const QString &key, const QString &from, BalanceFigures &out)
{
    QStringList texts;
    // Modes 5, 12 and 6 map, in that order, to current, initial and opening. Anything but exactly
    // three texts counts as a failure. Thousands separators are dropped, so "1,234.50 " becomes
    // "1234.50".
    if (!GetBalanceFigures(kind, key, {5, 12, 6}, from, texts) || texts.size() != 3) {
        ui::warning(msg::caption(), msg::kReadFailed);
        return false;
    }
    QString *const figures[] = {&out.current, &out.initial, &out.opening};
    for (int i = 0; i < 3; ++i)
        *figures[i] = texts[i].remove(QLatin1Char(',')).trimmed();
    return true;
}

void TfrmReportBase::ReadBalanceFiguresWaiting(BalanceKind kind, const QString &key, const QString &from,
                                               std::function<void(const BalanceFigures &)> then)
{
    // The texts the figures read, read in one call off the window thread; the figures are then
    // computed here from those rows (read ahead), as ReadBalanceFigures computes them.
    QStringList reads;
    for (const int mode : {5, 12, 6})
        reads << BalanceReads(kind, key, mode, from);
    // Everything is captured by value, because the callback runs after this method has returned. A
    // failed read warns inside ReadBalanceFigures and `then` is skipped, as is a null `then`.
    WithReadsAhead(reads, [kind, key, from, then = std::move(then)] {
        BalanceFigures figures;
        if (ReadBalanceFigures(kind, key, from, figures) && then)
            then(figures);
    });
}

void TfrmReportBase::OpenNewDocument(int permission, const QString &windowClass)
{
    // Only after the permission check passes does the document window open, with the id "0" and
    // the log kind DocumentLog::New.
    RequirePermissionWaiting(this, permission,
                             [windowClass] { OpenDocument(windowClass, QStringLiteral("0"), DocumentLog::New); });
}

void TfrmReportBase::fitDetail()
{
    if (!PDETAIL->isVisible())
        return;
    // The detail's width comes from the window's width and the summary gets the rest of the
    // splitter. Window 1000, fraction 0.6, splitter 990 and handle 5 give 600 and 385. The max
    // keeps a narrow splitter from getting a negative size.
    const int detail = int(std::lround(m_report.detailFraction * width()));
    const int total = std::max(0, Splitter1->width() - detail - Splitter1->handleWidth());
    Splitter1->setSizes({total, detail});
}

void TfrmReportBase::resizeEvent(QResizeEvent *event)
{
    TfrmListBase::resizeEvent(event);
    // The split is refitted on every resize, so a dragged splitter handle returns to the fixed
    // share.
    fitDetail();
}

} // namespace tavrin

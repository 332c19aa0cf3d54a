/*
 * Builds the customer order progress report window on the shared report base. A spec built in this
 * file sets the list's search features, its two report templates and the share of the window given
 * to the detail panel. The constructor adds two radio groups to the tool row: one picks which
 * orders a search returns, the other picks how a drill-down shows deliveries. A search hides the
 * detail panel and runs the order query. A double-click builds a delivery query from the clicked
 * row's ids and shows it, with a heading, in the detail panel.
 */
#include "reports/uniRPT_4404.h"

#include "reportengine/Report.h"
#include "reportengine/ReportViewer.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace tavrin {

namespace {

// The total list and the double-click detail each get their own template number and print title;
// the base window reads these values from the spec.
ReportWindowSpec orderProgressSpec()
{
    ReportWindowSpec s;
    ListSpec &l = s.list;
    l.completionAtStart = false;
    l.objectName = QStringLiteral("frmRPT_4404");
    l.caption = QStringLiteral("客户订货发货进度表");
    l.title = l.caption;
    l.features = ListSpec::SearchBox | ListSpec::FuzzyBox | ListSpec::DateRange | ListSpec::DateMenu
                 | ListSpec::MerchantPicker | ListSpec::SortToggle | ListSpec::EnterInDateTo;
    l.emptySearch = ListSpec::EmptySearch::SearchesAll;
    l.toolbar = ListSpec::ToolbarSwitch::Checked;
    l.toolbarPermission = 440413;
    l.searchColumns = orderprogresssql::OrderProgressSearchColumns();
    l.exactField = QStringLiteral("FCSName");
    // Without "all users' orders" a user sees the orders he made.
    l.ownRowsUnlessPermission = 110118;
    l.ownRowsField = QStringLiteral("FZHIDAN");
    l.merchants = MerchantList::Customers;
    l.searchHint = QStringLiteral("可输入多个条件，以空格分隔");
    l.fuzzyHint = QStringLiteral("不打勾，则严格按照客户名称匹配");
    l.dateLabel = QStringLiteral("从");
    l.dateToLabel = QStringLiteral("到");
    s.totalTemplate = 331;
    s.totalTitle = QStringLiteral("ZELMOR - 订单发货进度（订单列表）");
    s.detailTemplate = 332;
    s.detailTitle = QStringLiteral("ZELMOR - 订单发货进度（发货明细表）");
    s.detailResortable = true;
    s.totalHeading = QStringLiteral("客户订货单列表（双击某个商品可查看发货明细报表）");
    s.detailHeading = QStringLiteral("发货明细表");
    s.detailFraction = 0.4;
    return s;
}

// The group makes the buttons exclusive among themselves; the parent widget, not the group, owns
// each button.
QRadioButton *radio(QWidget *parent, QButtonGroup *group, const QString &name, const QString &text)
{
    auto *b = new QRadioButton(text, parent);
    b->setObjectName(name);
    group->addButton(b);
    return b;
}

} // namespace

TfrmRPT_4404::TfrmRPT_4404(QWidget *parent) : TfrmReportBase(orderProgressSpec(), parent)
{
    GR(kTotal)->setObjectName(QStringLiteral("GR_ORDER"));
    GRDV(kTotal)->setObjectName(QStringLiteral("GRDV_ORDER"));
    Label3->setToolTip(QStringLiteral("双击选择客户"));
    sbmore->setToolTip(QStringLiteral("更多其它功能"));
    N2->setObjectName(QStringLiteral("N3"));

    // Both choices act on the next search or double-click.
    auto *completionGroup = new QButtonGroup(this);
    // Two groups keep the choices independent: one completion and one detail mode can be checked
    // at the same time, where five plain sibling radios would all exclude each other.
    auto *detailGroup = new QButtonGroup(this);
    rball = radio(this, completionGroup, QStringLiteral("rball"), QStringLiteral("全部"));
    rbywg = radio(this, completionGroup, QStringLiteral("rbywg"), QStringLiteral("已完工"));
    rbwwg = radio(this, completionGroup, QStringLiteral("rbwwg"), QStringLiteral("未完工"));
    rbonebill = radio(this, detailGroup, QStringLiteral("rbonebill"), QStringLiteral("按整单"));
    rbonesp = radio(this, detailGroup, QStringLiteral("rbonesp"), QStringLiteral("按单品"));
    // Defaults are all orders and the whole-order delivery view, so a first search or double-click
    // has a defined choice.
    rball->setChecked(true);
    rbonebill->setChecked(true);
    toolRow()->addWidget(new QLabel(QStringLiteral("标识选择:"), this));
    for (QRadioButton *b : {rball, rbywg, rbwwg})
        toolRow()->addWidget(b);
    toolRow()->addSpacing(16);
    toolRow()->addWidget(new QLabel(QStringLiteral("发货明细查看方式:"), this));
    for (QRadioButton *b : {rbonebill, rbonesp})
        toolRow()->addWidget(b);
    toolRow()->addStretch(1);
}

orderprogresssql::OrderCompletion TfrmRPT_4404::completion() const
{
    // When neither rbywg nor rbwwg is checked the result is All; this covers rball and the case
    // where nothing is checked.
    return rbywg->isChecked() ? orderprogresssql::OrderCompletion::Completed
           : rbwwg->isChecked() ? orderprogresssql::OrderCompletion::Open
                                : orderprogresssql::OrderCompletion::All;
}

void TfrmRPT_4404::RunSearch(const SearchParts &parts)
{
    // The old delivery lines are hidden first so they never stay beside a new order list they no
    // longer belong to.
    HideDetail();
    ShowOrders(orderprogresssql::OrderProgressQuery(parts, completion(), f_PAIXU));
}

void TfrmRPT_4404::ShowOrders(const QString &SQL) { ShowListWaiting(SQL, kTotal); }

void TfrmRPT_4404::ShowDetail(const QString &SQL) { ShowListWaiting(SQL, kDetail); }

void TfrmRPT_4404::DrillDown(TGridppReport *order)
{
    // Each field is read as text and trimmed, so ids padded with spaces still reach the query as
    // plain digits.
    auto text = [order](const char *field) { return order->FieldByName(QString::fromLatin1(field)).AsString().trimmed(); };
    // The same flag picks both the delivery query (per line or per whole order) and the wording of
    // the heading.
    const bool oneLine = rbonesp->isChecked();
    const QString sql = orderprogresssql::OrderDeliveryQuery(text("FINTERID"), text("FENTRYID"), oneLine);
    if (sql.isEmpty())
        return;   // a row without whole-number ids changes nothing
    const QString heading = orderprogresssql::OrderDeliveryHeading(oneLine, text("FBILLNO"), text("FCPNAME"), text("FCPXHGG"));
    ShowDetail(sql);
    PDETAIL_TITLE->setText(heading);   // also when no delivery line was found
}

} // namespace tavrin

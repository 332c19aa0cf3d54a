/*
 * Builds the customer-order list from a DocumentListSpec in the same way as the delivery-note
 * list, with kind 102 rows opening TfrmOrderBill. The window differs in two places. SearchQuery
 * builds the list's statement with OrderListSQL from the search parts and f_PAIXU. An extra action
 * in the more menu opens the batch completion-flag window, for administrators only, seeded with
 * the list's date range. Users without right 110118 see only their own orders.
 */
#include "sales/uniorderbillmanagement.h"

#include "common/Messages.h"
#include "platform/ui/ModalSeam.h"
#include "sales/OrderBillSql.h"
#include "sales/uniOrderBatchUpdateFLAG.h"
#include "server/uniType.h"

#include <QAction>
#include <QDateEdit>
#include <QMenu>

namespace tavrin {

DocumentListSpec OrderListSpec()
{
    DocumentListSpec s;
    s.objectName = QStringLiteral("frmorderbillmanagement");
    s.caption = QStringLiteral("客户订货单查询");
    s.title = QStringLiteral("客户订货单列表");
    s.views = {{51, QStringLiteral("ZELMOR - 客户订货单查询")}};
    s.features = ListSpec::SearchBox | ListSpec::FuzzyBox | ListSpec::DateRange | ListSpec::DateMenu |
                 ListSpec::StatusFilter | ListSpec::MerchantPicker | ListSpec::SortToggle | ListSpec::EnterInDateTo;
    s.emptySearch = ListSpec::EmptySearch::SearchesAll;
    s.searchColumns = ordersql::OrderSearchColumns();
    s.ownRowsUnlessPermission = 110118;
    s.merchants = MerchantList::Customers;
    s.toolbar = ListSpec::ToolbarSwitch::Checked;
    s.toolbarPermission = 410613;
    s.searchHint = QStringLiteral("可输入多个条件，以空格分隔");
    s.fuzzyHint = QStringLiteral("不打勾，则严格按照客户名称匹配");
    DocumentKindActions k;
    k.kind = 102;
    k.windowClass = QStringLiteral("TfrmOrderBill");
    k.openPermission = 110111;
    // Opening and creating an order share right 110111.
    k.newPermission = 110111;
    k.deletePermission = 110112;
    k.readsMerchantId = true;
    k.confirmText = [](const QString &no, const QString &cs) {
        return QStringLiteral("确实要删除客户订货单【%1-%2】吗？").arg(no, cs);
    };
    k.logMemo = [](const QString &no, const QString &cs) { return no + QLatin1Char(',') + cs; };
    s.kinds = {k};
    return s;
}

Tfrmorderbillmanagement::Tfrmorderbillmanagement(QWidget *parent) : TfrmDocumentListBase(OrderListSpec(), parent)
{
    nbatchflag = new QAction(QStringLiteral("批量标识客户订货单完工情况(需管理员权限)"), this);
    nbatchflag->setObjectName(QStringLiteral("nbatchflag"));
    // The batch action goes into the base's more menu just before N2.
    pmmore->insertAction(N2, nbatchflag);
    connect(nbatchflag, &QAction::triggered, this, &Tfrmorderbillmanagement::nbatchflagClick);
}

// The order list keeps its own statement: grouped order lines with open quantities.
QString Tfrmorderbillmanagement::SearchQuery(const SearchParts &parts)
{
    return ordersql::OrderListSQL(parts.dates, parts.status, parts.text, parts.user, f_PAIXU);
}

void Tfrmorderbillmanagement::nbatchflagClick()
{
    // Only gIfAdmin equal to "1" passes; any other value, empty included, is refused before the
    // window is built.
    if (gIfAdmin != QLatin1String("1")) {
        msg::showNoPermission();
        return;
    }
    TfrmOrderBatchUpdateFLAG f(this);
    // The batch window starts with the list's current from and to dates.
    f.dtpfrom->setDate(dtpfrom->date());
    f.dtpto->setDate(dtpto->date());
    ui::execModal(&f);
}

} // namespace tavrin

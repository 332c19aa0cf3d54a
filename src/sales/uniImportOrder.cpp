/*
 * Sets up the list base as a modal order-line picker through ImportOrderListSpec, and fills it
 * with ImportOrderListSQL from the list's search parts. The import press reads the ticked rows and
 * counts their distinct customers on the waiting road. Only then does it store the chosen lines
 * and accept the dialog. Closing stores nothing and rejects it.
 */
#include "sales/uniImportOrder.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "common/ui/FormKit.h"
#include "common/ui/WaitingCall.h"
#include "common/ui/WaitingWrite.h"
#include "platform/UiSeam.h"
#include "reportengine/Report.h"
#include "sales/OrderBillSql.h"
#include "server/uniComDataSrv.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tavrin {

ListSpec ImportOrderListSpec()
{
    ListSpec s;
    s.objectName = QStringLiteral("frmImportOrder");
    s.caption = QStringLiteral("将客户订货单内容引入到发货单，快捷生成发货单");
    s.title = QStringLiteral("选择客户订货单");
    s.views = {{8, QStringLiteral("ZELMOR - 选择客户订货单（引入生成发货单）")}};
    s.features = ListSpec::SearchBox | ListSpec::FuzzyBox | ListSpec::DateRange | ListSpec::DateMenu |
                 ListSpec::TickColumn;
    // With SearchesAll, an empty search box still runs the search over every column.
    s.emptySearch = ListSpec::EmptySearch::SearchesAll;
    s.searchColumns = ordersql::OrderSearchColumns();
    s.ownRowsUnlessPermission = 110118;
    s.merchants = MerchantList::Customers;
    s.searchOnOpen = true;
    s.fuzzyHint = QStringLiteral("不打勾，则严格按照客户名称匹配");
    s.searchButtonText = QStringLiteral("刷新");
    return s;
}

TfrmImportOrder::TfrmImportOrder(QWidget *parent) : TfrmListBase(ImportOrderListSpec(), parent)
{
    spImport = formkit::pushButton(this, "spImport", QStringLiteral("引入"));
    spImport->setToolTip(QStringLiteral("引入选中的订单"));
    spExit = formkit::pushButton(this, "spExit", QStringLiteral("关闭"));
    spExit->setToolTip(QStringLiteral("退出此引入界面"));
    toolRow()->addWidget(spImport);
    toolRow()->addWidget(spExit);
    toolRow()->addStretch(1);
    resize(1000, 620);
    connect(spImport, &QPushButton::clicked, this, &TfrmImportOrder::spImportClick);
    connect(spExit, &QPushButton::clicked, this, &TfrmImportOrder::spExitClick);
}

QString TfrmImportOrder::SearchQuery(const SearchParts &parts)
{
    // The list's search text is passed as the condition and appended as it comes, so it must
    // already be SQL.
    return ordersql::ImportOrderListSQL(parts.from, parts.to, parts.text, parts.user);
}

void TfrmImportOrder::spImportClick()
{
    TGridppReport *r = GR();
    QStringList ids, interIds, entryIds;
    // The customer count needs a positive order id. A returned line needs both its order id and
    // its entry id to parse, so the two lists stay paired index by index.
    for (int rec : TickedRecords())
        if (r->SetRecNo(rec)) {
            const auto id = ParseInteger(r->FieldByName(QStringLiteral("FINTERID")).AsString().trimmed(),
                                         EmptyText::IsError);
            const auto entry = ParseInteger(r->FieldByName(QStringLiteral("FENTRYID")).AsString().trimmed(),
                                            EmptyText::IsError);
            if (id && *id > 0)
                ids << QString::number(*id);
            if (id && entry) {
                interIds << QString::number(*id);
                entryIds << QString::number(*entry);
            }
        }
    // Ticked rows with no usable order id count the same as nothing ticked.
    if (ids.isEmpty()) {
        ui::information(msg::caption(), QStringLiteral("选择一个或多个商品，才可以进行引入！"));
        return;
    }
    const QString failed = QStringLiteral("小二开小差了！未能及时获取数据，请稍后再试！");
    const std::optional<QString> sql = ordersql::OrderCustomersSQL(ids);
    if (!sql) {
        ui::error(msg::caption(), failed);
        return;
    }
    // How many customers the ticked lines belong to, read on the waiting road; keys typed meanwhile
    // (the search boxes keep theirs) reach their controls once it was answered.
    const KeepKeysWhileWaiting keys;
    // The lambda captures the lists by value. The results are therefore written only when the
    // answer arrives, and only if there is a single customer.
    CountWaiting(this, *sql, [this, failed, interIds, entryIds](std::optional<int> customers) {
        if (!customers) {
            ui::error(msg::caption(), FailureOr(failed));
            return;
        }
        // Two or more distinct customers are refused. A count of 1 is accepted.
        if (*customers >= 2) {
            ui::information(msg::caption(),
                            QStringLiteral("所选择的商品属于不同客户的订货单，必须选择相同客户的订货单才可以进行引入！"));
            return;
        }
        // The results are set before accept() so the caller finds them as soon as exec returns.
        sInterID = interIds;
        sEntryID = entryIds;
        bOK = true;
        accept();
    });
}

void TfrmImportOrder::spExitClick()
{
    bOK = false;
    reject();
}

} // namespace tavrin

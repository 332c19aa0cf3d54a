/*
 * Describes the delivery-note list as a DocumentListSpec and builds the list window from it. Kind
 * 103 rows come through the shared goods-list head and search columns, with exact matching on the
 * customer name when fuzzy matching is off. Rows open in TfrmSaleBill under rights 110210, 110211
 * and 110212, and printing uses kind 4101 under right 410113.
 */
#include "sales/unifahuobillmanagement.h"

#include "common/DocumentListSql.h"

namespace tavrin {

DocumentListSpec DeliveryNoteListSpec()
{
    DocumentListSpec s;
    s.objectName = QStringLiteral("frmfahuobillmanagement");
    s.caption = QStringLiteral("发货单查询");
    s.title = QStringLiteral("发货单列表");
    s.views = {{56, QStringLiteral("ZELMOR - 发货单查询")}};
    s.features = ListSpec::SearchBox | ListSpec::FuzzyBox | ListSpec::DateRange | ListSpec::DateMenu
                 | ListSpec::StatusFilter | ListSpec::MerchantPicker | ListSpec::SortToggle | ListSpec::EnterInDateTo;
    s.emptySearch = ListSpec::EmptySearch::SearchesAll;
    s.searchColumns = doclistsql::GoodsListColumns();
    s.exactField = QStringLiteral("FCSName");
    // Users without right 110218 see only their own notes.
    s.ownRowsUnlessPermission = 110218;
    s.merchants = MerchantList::Customers;
    s.toolbar = ListSpec::ToolbarSwitch::Checked;
    s.toolbarPermission = 410113;
    s.searchHint = QStringLiteral("可输入多个条件，以空格分隔");
    s.fuzzyHint = QStringLiteral("不打勾，则严格按照客户名称匹配");
    s.queryHead = doclistsql::DocumentListHead(103);
    // FEntryID stays ascending in both orders, so a note's lines keep their sequence whichever way
    // the dates sort.
    s.orderNewestFirst = QStringLiteral(" order by FDate Desc,FInterID Desc,FEntryID asc ");
    s.orderOldestFirst = QStringLiteral(" order by FDate asc,FInterID asc,FEntryID asc ");
    DocumentKindActions k;
    k.kind = 103;
    k.windowClass = QStringLiteral("TfrmSaleBill");
    k.openPermission = 110210;
    k.newPermission = 110211;
    k.deletePermission = 110212;
    k.readsMerchantId = true;
    // %1 is the note number and %2 the customer name.
    k.confirmText = [](const QString &no, const QString &cs) {
        return QStringLiteral("确实要删除发货单【%1-%2】吗？").arg(no, cs);
    };
    // The delete log memo is the number and the customer joined by a comma.
    k.logMemo = [](const QString &no, const QString &cs) { return no + QLatin1Char(',') + cs; };
    s.kinds = {k};
    s.printPermission = 410113;
    s.printKind = 4101;
    return s;
}

Tfrmfahuobillmanagement::Tfrmfahuobillmanagement(QWidget *parent)
    : TfrmDocumentListBase(DeliveryNoteListSpec(), parent)
{
}

} // namespace tavrin

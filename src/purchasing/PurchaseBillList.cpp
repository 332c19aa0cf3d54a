/*
 * Fills a standard document-list spec for the purchase bill list and builds the window from it;
 * the window adds nothing to the base.
 */
#include "purchasing/PurchaseBillList.h"

#include "common/DocumentListSql.h"

namespace tavrin {

DocumentListSpec PurchaseBillListSpec()
{
    DocumentListSpec s = StandardDocumentListSpec(QStringLiteral("frmjinhuobillmanagement"), QStringLiteral("进货单查询"),
                                                  QStringLiteral("进货单列表"), 61, QStringLiteral("ZELMOR - 进货单查询"), 410213);
    s.searchColumns = doclistsql::GoodsListColumns();
    s.ownRowsUnlessPermission = 120218;
    s.merchants = MerchantList::Suppliers;
    s.fuzzyHint = QStringLiteral("不打勾，则严格按照供方名称匹配");
    s.queryHead = doclistsql::DocumentListHead(112);
    // Both orders break ties on FInterID and then FEntryID ascending, so a bill's entry rows stay
    // together and in order.
    s.orderNewestFirst = QStringLiteral(" order by FDate Desc,FInterID Desc,FEntryID asc ");
    s.orderOldestFirst = QStringLiteral(" order by FDate asc,FInterID asc,FEntryID asc ");
    DocumentKindActions k = DocumentKindOf(112, QStringLiteral("TfrmProcureBill"), 120211, 120211, 120212);
    k.readsMerchantId = true;
    // Both callbacks get the bill number and a second value; e.g. "A1" and "B" give the log memo
    // "A1,B".
    k.confirmText = [](const QString &no, const QString &cs) { return QStringLiteral("确实要删除进货单【%1-%2】吗？").arg(no, cs); };
    k.logMemo = [](const QString &no, const QString &cs) { return no + QLatin1Char(',') + cs; };
    s.kinds = {k};
    s.printPermission = 410213;
    s.printKind = 4102;
    return s;
}

Tfrmjinhuobillmanagement::Tfrmjinhuobillmanagement(QWidget *parent)
    : TfrmDocumentListBase(PurchaseBillListSpec(), parent)
{
}

} // namespace tavrin

// The windows of this area that the main window and the other windows open. Each window, once
// built, adds its lines here (RegisterModuleWindow, or RegisterDocumentWindow for a document window).
#include "finance/RegisterFinanceWindows.h"

#include "common/ui/WindowRegistry.h"
#include "finance/MoneyDocumentLists.h"
#include "finance/uniProcureFukuan.h"
#include "finance/uniSaleShoukuan.h"
#include "finance/uniShouRuDan.h"
#include "finance/uniStateMent.h"
#include "finance/uniZhiChuDan.h"

namespace tavrin {

void RegisterFinanceWindows()
{
    // uniSaleShoukuan: "销售收款单", the sales receipt (document kind 104)
    RegisterDocumentWindow<TfrmSaleShoukuan>(QStringLiteral("TfrmSaleShoukuan"));
    // uniProcureFukuan: "付款单", the purchase payment (document kind 113)
    RegisterDocumentWindow<TfrmProcureFukuan>(QStringLiteral("TfrmProcureFukuan"));
    // uniShouRuDan: "收入单", the income document (kind 150)
    RegisterDocumentWindow<TfrmShouRuDan>(QStringLiteral("TfrmShouRuDan"));
    // uniZhiChuDan: "支出单", the expense document (kind 151)
    RegisterDocumentWindow<TfrmZhiChuDan>(QStringLiteral("TfrmZhiChuDan"));
    // unishoukuanmanagement (in MoneyDocumentLists): "收款单查询", the list of sales receipts (module 4103)
    RegisterModuleWindow(QStringLiteral("Tfrmshoukuanmanagement"), WindowFactoryOf<Tfrmshoukuanmanagement>());
    // unifukuanmanagement (in MoneyDocumentLists): "付款单查询", the list of purchase payments (module 4104)
    RegisterModuleWindow(QStringLiteral("Tfrmfukuanmanagement"), WindowFactoryOf<Tfrmfukuanmanagement>());
    // unishouzhimanagement (in MoneyDocumentLists): "现金收支单查询", the list of income and expense documents (module 4105)
    RegisterModuleWindow(QStringLiteral("Tfrmshouzhimanagement"), WindowFactoryOf<Tfrmshouzhimanagement>());
    // uniSaleStateMent (in uniStateMent): "客户销售应收对账单", one customer's statement over a date range (module 1105)
    RegisterModuleWindow(QStringLiteral("TfrmSaleStateMent"), WindowFactoryOf<TfrmSaleStateMent>());
    // uniProcureStateMent (in uniStateMent): "供应商采购应付对账单", one supplier's statement over a date range (module 1205)
    RegisterModuleWindow(QStringLiteral("TfrmProcureStateMent"), WindowFactoryOf<TfrmProcureStateMent>());
}

} // namespace tavrin

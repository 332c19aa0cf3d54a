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
    RegisterDocumentWindow<TfrmSaleShoukuan>(QStringLiteral("TfrmSaleShoukuan"));
    RegisterDocumentWindow<TfrmProcureFukuan>(QStringLiteral("TfrmProcureFukuan"));
    RegisterDocumentWindow<TfrmShouRuDan>(QStringLiteral("TfrmShouRuDan"));
    RegisterDocumentWindow<TfrmZhiChuDan>(QStringLiteral("TfrmZhiChuDan"));
    RegisterModuleWindow(QStringLiteral("Tfrmshoukuanmanagement"), WindowFactoryOf<Tfrmshoukuanmanagement>());
    RegisterModuleWindow(QStringLiteral("Tfrmfukuanmanagement"), WindowFactoryOf<Tfrmfukuanmanagement>());
    RegisterModuleWindow(QStringLiteral("Tfrmshouzhimanagement"), WindowFactoryOf<Tfrmshouzhimanagement>());
    RegisterModuleWindow(QStringLiteral("TfrmSaleStateMent"), WindowFactoryOf<TfrmSaleStateMent>());
    RegisterModuleWindow(QStringLiteral("TfrmProcureStateMent"), WindowFactoryOf<TfrmProcureStateMent>());
}

} // namespace tavrin

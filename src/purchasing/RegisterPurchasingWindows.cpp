// The windows of this area that the main window and the other windows open. Each window, once
// built, adds its lines here (RegisterModuleWindow, or RegisterDocumentWindow for a document window).
#include "purchasing/RegisterPurchasingWindows.h"

#include "common/ui/WindowRegistry.h"
#include "purchasing/PurchaseBillList.h"
#include "purchasing/uniProcureBill.h"

namespace tavrin {

void RegisterPurchasingWindows()
{
    // uniProcureBill: "进货单", the purchase bill (document kind 112)
    RegisterDocumentWindow<TfrmProcureBill>(QStringLiteral("TfrmProcureBill"));
    // unijinhuobillmanagement (in PurchaseBillList): "进货单查询", the list of purchase bills (module 4102)
    RegisterModuleWindow(QStringLiteral("Tfrmjinhuobillmanagement"), WindowFactoryOf<Tfrmjinhuobillmanagement>());
}

} // namespace tavrin

// The windows of this area that the main window and the other windows open. Each window, once
// built, adds its lines here (RegisterModuleWindow, or RegisterDocumentWindow for a document window).
#include "purchasing/RegisterPurchasingWindows.h"

#include "common/ui/WindowRegistry.h"
#include "purchasing/PurchaseBillList.h"
#include "purchasing/uniProcureBill.h"

namespace tavrin {

void RegisterPurchasingWindows()
{
    RegisterDocumentWindow<TfrmProcureBill>(QStringLiteral("TfrmProcureBill"));
    RegisterModuleWindow(QStringLiteral("Tfrmjinhuobillmanagement"), WindowFactoryOf<Tfrmjinhuobillmanagement>());
}

} // namespace tavrin

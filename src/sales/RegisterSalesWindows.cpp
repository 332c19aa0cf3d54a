// The windows of this area that the main window and the other windows open. Each window, once
// built, adds its lines here (RegisterModuleWindow, or RegisterDocumentWindow for a document window).
#include "sales/RegisterSalesWindows.h"

#include "common/ui/WindowRegistry.h"
#include "sales/uniOrderBill.h"
#include "sales/unifahuobillmanagement.h"
#include "sales/uniSaleBill.h"
#include "sales/uniorderbillmanagement.h"

namespace tavrin {

void RegisterSalesWindows()
{
    RegisterDocumentWindow<TfrmSaleBill>(QStringLiteral("TfrmSaleBill"));
    RegisterDocumentWindow<TfrmOrderBill>(QStringLiteral("TfrmOrderBill"));
    RegisterModuleWindow(QStringLiteral("Tfrmorderbillmanagement"), WindowFactoryOf<Tfrmorderbillmanagement>());
    RegisterModuleWindow(QStringLiteral("Tfrmfahuobillmanagement"), WindowFactoryOf<Tfrmfahuobillmanagement>());
}

} // namespace tavrin

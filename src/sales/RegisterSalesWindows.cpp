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
    // uniSaleBill: "发货单", the delivery note (document kind 103)
    RegisterDocumentWindow<TfrmSaleBill>(QStringLiteral("TfrmSaleBill"));
    // uniOrderBill: "订货单", the customer order (document kind 102)
    RegisterDocumentWindow<TfrmOrderBill>(QStringLiteral("TfrmOrderBill"));
    // uniorderbillmanagement: "客户订货单查询", the list of customer-order lines (module 4106)
    RegisterModuleWindow(QStringLiteral("Tfrmorderbillmanagement"), WindowFactoryOf<Tfrmorderbillmanagement>());
    // unifahuobillmanagement: "发货单查询", the list of delivery notes (module 4101)
    RegisterModuleWindow(QStringLiteral("Tfrmfahuobillmanagement"), WindowFactoryOf<Tfrmfahuobillmanagement>());
}

} // namespace tavrin

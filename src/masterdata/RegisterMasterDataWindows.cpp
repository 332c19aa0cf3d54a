// The master-data windows that the main window and the other windows open. Each window, once
// built, adds its lines here.
#include "masterdata/RegisterMasterDataWindows.h"

#include "common/ui/WindowRegistry.h"
#include "masterdata/uniCustomer.h"
#include "masterdata/uniCustomerSelect.h"
#include "masterdata/uniLinker.h"
#include "masterdata/uniProduct.h"
#include "masterdata/uniProductSelect.h"
#include "masterdata/uniQueryStock.h"

namespace tavrin {

void RegisterMasterDataWindows()
{
    RegisterModuleWindow(QStringLiteral("TfrmCustomer"), WindowFactoryOf<TfrmCustomer>());
    RegisterModuleWindow(QStringLiteral("TfrmProduct"), WindowFactoryOf<TfrmProduct>());
    RegisterModuleWindow(QStringLiteral("TfrmLinker"), WindowFactoryOf<TfrmLinker>());
    RegisterModuleWindow(QStringLiteral("Tfrmquerystock"), WindowFactoryOf<Tfrmquerystock>());
    TfrmCustomerSelect::InstallMerchantPicker();
    TfrmProductSelect::InstallProductPicker();
}

} // namespace tavrin

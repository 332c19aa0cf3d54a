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
    // uniCustomer: "商户资料", the customers and suppliers by class (module 1003)
    RegisterModuleWindow(QStringLiteral("TfrmCustomer"), WindowFactoryOf<TfrmCustomer>());
    // uniProduct: "商品管理", the products by class (module 1000)
    RegisterModuleWindow(QStringLiteral("TfrmProduct"), WindowFactoryOf<TfrmProduct>());
    // uniLinker: "联系人资料", the staff by class (module 1005)
    RegisterModuleWindow(QStringLiteral("TfrmLinker"), WindowFactoryOf<TfrmLinker>());
    // uniquerystock (in uniQueryStock): "仓库存货查询", the products with their stock (module 1307)
    RegisterModuleWindow(QStringLiteral("Tfrmquerystock"), WindowFactoryOf<Tfrmquerystock>());
    TfrmCustomerSelect::InstallMerchantPicker();
    TfrmProductSelect::InstallProductPicker();
}

} // namespace tavrin

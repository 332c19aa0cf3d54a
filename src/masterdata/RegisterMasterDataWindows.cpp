#include "masterdata/RegisterMasterDataWindows.h"
#include "masterdata/uniCustomer.h"
#include "masterdata/uniCustomerSelect.h"
#include "masterdata/uniLinker.h"
#include "masterdata/uniProduct.h"
#include "masterdata/uniProductSelect.h"
#include "shell/uniModuleTable.h"

#include <QWidget>

namespace tavrin {

namespace {
template <typename Window>
void add(const char *windowClass)
{
    shell::RegisterModuleWindow(QString::fromLatin1(windowClass),
                                [](QWidget *parent) -> QWidget * { return new Window(parent); });
}
} // namespace

void RegisterMasterDataWindows()
{
    add<TfrmCustomer>("TfrmCustomer");
    add<TfrmProduct>("TfrmProduct");
    add<TfrmLinker>("TfrmLinker");
    TfrmCustomerSelect::InstallMerchantPicker();
    TfrmProductSelect::InstallProductPicker();
}

} // namespace tavrin

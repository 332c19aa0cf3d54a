// The windows of this area that the main window and the other windows open. Each window, once
// built, adds its lines here (RegisterModuleWindow and, for a document window, RegisterDocumentOpener).
#include "sales/RegisterSalesWindows.h"

#include "common/ui/WindowRegistry.h"
#include "sales/uniOrderBill.h"
#include "sales/unifahuobillmanagement.h"
#include "sales/uniSaleBill.h"
#include "sales/uniorderbillmanagement.h"

namespace tavrin {

namespace {

template <class W>
void registerDocument(const QString &className)
{
    RegisterModuleWindow(className, WindowFactoryOf<W>());
    RegisterDocumentOpener(className, [](QWidget *parent, const QString &interId) -> QWidget * {
        auto *w = new W(parent);
        w->l_InterID = interId.trimmed().isEmpty() ? QStringLiteral("0") : interId.trimmed();
        return w;
    });
}

} // namespace

void RegisterSalesWindows()
{
    registerDocument<TfrmSaleBill>(QStringLiteral("TfrmSaleBill"));
    registerDocument<TfrmOrderBill>(QStringLiteral("TfrmOrderBill"));
    RegisterModuleWindow(QStringLiteral("Tfrmorderbillmanagement"), WindowFactoryOf<Tfrmorderbillmanagement>());
    RegisterModuleWindow(QStringLiteral("Tfrmfahuobillmanagement"), WindowFactoryOf<Tfrmfahuobillmanagement>());
}

} // namespace tavrin

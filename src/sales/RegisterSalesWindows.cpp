// The windows of this area that the main window and the other windows open. Each window, once
// built, adds its lines here (RegisterModuleWindow and, for a document window, RegisterDocumentOpener).
#include "sales/RegisterSalesWindows.h"

#include "common/ui/WindowRegistry.h"
#include "sales/uniSaleBill.h"

namespace tavrin {

void RegisterSalesWindows()
{
    RegisterModuleWindow(QStringLiteral("TfrmSaleBill"), WindowFactoryOf<TfrmSaleBill>());
    RegisterDocumentOpener(QStringLiteral("TfrmSaleBill"), [](QWidget *parent, const QString &interId) -> QWidget * {
        auto *w = new TfrmSaleBill(parent);
        w->l_InterID = interId.trimmed().isEmpty() ? QStringLiteral("0") : interId.trimmed();
        return w;
    });
}

} // namespace tavrin

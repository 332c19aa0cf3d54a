// The windows of this area that the main window and the other windows open. Each window, once
// built, adds its lines here (RegisterModuleWindow and, for a document window, RegisterDocumentOpener).
#include "purchasing/RegisterPurchasingWindows.h"

#include "common/ui/WindowRegistry.h"
#include "purchasing/DocumentLists.h"
#include "purchasing/uniProcureBill.h"
#include "purchasing/uniProcureFukuan.h"
#include "purchasing/uniStateMent.h"
#include "purchasing/uniSaleShoukuan.h"
#include "purchasing/uniShouRuDan.h"
#include "purchasing/uniZhiChuDan.h"

namespace tavrin {

namespace {

template <typename Window>
void registerDocument(const QString &windowClass)
{
    RegisterModuleWindow(windowClass, WindowFactoryOf<Window>());
    RegisterDocumentOpener(windowClass, [](QWidget *parent, const QString &interId) -> QWidget * {
        auto *w = new Window(parent);
        w->l_InterID = interId.trimmed().isEmpty() ? QStringLiteral("0") : interId.trimmed();
        return w;
    });
}

} // namespace

void RegisterPurchasingWindows()
{
    registerDocument<TfrmProcureBill>(QStringLiteral("TfrmProcureBill"));
    registerDocument<TfrmSaleShoukuan>(QStringLiteral("TfrmSaleShoukuan"));
    registerDocument<TfrmProcureFukuan>(QStringLiteral("TfrmProcureFukuan"));
    registerDocument<TfrmShouRuDan>(QStringLiteral("TfrmShouRuDan"));
    registerDocument<TfrmZhiChuDan>(QStringLiteral("TfrmZhiChuDan"));
    RegisterModuleWindow(QStringLiteral("Tfrmjinhuobillmanagement"), WindowFactoryOf<Tfrmjinhuobillmanagement>());
    RegisterModuleWindow(QStringLiteral("Tfrmshoukuanmanagement"), WindowFactoryOf<Tfrmshoukuanmanagement>());
    RegisterModuleWindow(QStringLiteral("Tfrmfukuanmanagement"), WindowFactoryOf<Tfrmfukuanmanagement>());
    RegisterModuleWindow(QStringLiteral("Tfrmshouzhimanagement"), WindowFactoryOf<Tfrmshouzhimanagement>());
    RegisterModuleWindow(QStringLiteral("TfrmSaleStateMent"), WindowFactoryOf<TfrmSaleStateMent>());
    RegisterModuleWindow(QStringLiteral("TfrmProcureStateMent"), WindowFactoryOf<TfrmProcureStateMent>());
}

} // namespace tavrin

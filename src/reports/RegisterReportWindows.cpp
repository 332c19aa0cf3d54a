// The windows of this area that the main window and the other windows open. Each window, once
// built, adds its lines here (RegisterModuleWindow and, for a document window, RegisterDocumentOpener).
#include "reports/RegisterReportWindows.h"

#include "common/ui/WindowRegistry.h"
#include "reports/uniRPT_4301.h"
#include "reports/uniRPT_4303.h"
#include "reports/uniRPT_4401.h"
#include "reports/uniRPT_4402.h"
#include "reports/uniRPT_4403.h"
#include "reports/uniRPT_4404.h"
#include "reports/uniSHOW_TEMPLATE_DESIGN.h"
#include "reports/uniTradeReport.h"

namespace tavrin {

void RegisterReportWindows()
{
    RegisterModuleWindow(QStringLiteral("TfrmSHOW_TEMPLATE_DESIGN"), WindowFactoryOf<TfrmSHOW_TEMPLATE_DESIGN>());
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4301"), WindowFactoryOf<TfrmRPT_4301>());
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4302"), WindowFactoryOf<TfrmRPT_4302>());
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4303"), WindowFactoryOf<TfrmRPT_4303>());
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4304"), WindowFactoryOf<TfrmRPT_4304>());
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4201"), WindowFactoryOf<TfrmRPT_4201>());
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4202"), WindowFactoryOf<TfrmRPT_4202>());
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4203"), WindowFactoryOf<TfrmRPT_4203>());
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4204"), WindowFactoryOf<TfrmRPT_4204>());
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4205"), WindowFactoryOf<TfrmRPT_4205>());
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4401"), WindowFactoryOf<TfrmRPT_4401>());
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4402"), WindowFactoryOf<TfrmRPT_4402>());
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4403"), WindowFactoryOf<TfrmRPT_4403>());
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4404"), WindowFactoryOf<TfrmRPT_4404>());
    RegisterModuleWindow(QStringLiteral("TfrmRPT_4405"), WindowFactoryOf<TfrmRPT_4405>());
}

} // namespace tavrin

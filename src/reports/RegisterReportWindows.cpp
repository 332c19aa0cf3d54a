// The windows of this area that the main window and the other windows open. Each window, once
// built, adds its lines here (RegisterModuleWindow and, for a document window, RegisterDocumentOpener).
#include "reports/RegisterReportWindows.h"

#include "common/ui/WindowRegistry.h"
#include "reports/uniSHOW_TEMPLATE_DESIGN.h"

namespace tavrin {

void RegisterReportWindows()
{
    RegisterModuleWindow(QStringLiteral("TfrmSHOW_TEMPLATE_DESIGN"), WindowFactoryOf<TfrmSHOW_TEMPLATE_DESIGN>());
}

} // namespace tavrin

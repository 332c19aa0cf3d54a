// The windows of this area that the main window and the other windows open. Each window, once
// built, adds its lines here (RegisterModuleWindow and, for a document window, RegisterDocumentOpener).
#include "crm/RegisterCrmWindows.h"

#include "common/ui/WindowRegistry.h"
#include "crm/uniMemberManagement.h"
#include "crm/uniSMS.h"
#include "crm/uniWX_MANAGEMENT.h"

namespace tavrin {

void RegisterCrmWindows()
{
    RegisterModuleWindow(QStringLiteral("TfrmSMS"), WindowFactoryOf<TfrmSMS>());
    RegisterModuleWindow(QStringLiteral("TfrmWX_MANAGEMENT"), WindowFactoryOf<TfrmWX_MANAGEMENT>());
    RegisterModuleWindow(QStringLiteral("TfrmMemberManagement"), WindowFactoryOf<TfrmMemberManagement>());
}

} // namespace tavrin

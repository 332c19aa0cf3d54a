// The windows of the shell: the administration dialogs of the menus and the system page, and the
// operation log as a tab. Each window, once built, adds one line here (its header above).
#include "shell/RegisterShellWindows.h"

#include "common/ui/WindowRegistry.h"
#include "shell/UNIABOUT.h"
#include "shell/UNISYSSETTING.h"
#include "shell/uniClearData.h"
#include "shell/uniJIEZHUAN.h"
#include "shell/uniModPWD.h"
#include "shell/uniOperationRecord.h"
#include "shell/uniUser.h"

namespace tavrin {

void RegisterShellWindows()
{
    RegisterModuleWindow(QStringLiteral("TFRMSYSSETTING"), WindowFactoryOf<TFRMSYSSETTING>());
    RegisterModuleWindow(QStringLiteral("TfrmClearData"), WindowFactoryOf<TfrmClearData>());
    RegisterModuleWindow(QStringLiteral("TFRMABOUT"), WindowFactoryOf<TFRMABOUT>());
    RegisterModuleWindow(QStringLiteral("TfrmModPWD"), WindowFactoryOf<TfrmModPWD>());
    RegisterModuleWindow(QStringLiteral("TfrmUser"), WindowFactoryOf<TfrmUser>());
    RegisterModuleWindow(QStringLiteral("TfrmJIEZHUAN"), WindowFactoryOf<TfrmJIEZHUAN>());
    RegisterModuleWindow(QStringLiteral("TfrmOperationRecord"), WindowFactoryOf<TfrmOperationRecord>());
}

} // namespace tavrin

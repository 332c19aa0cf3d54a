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
    // UNISYSSETTING: "系统设置", the system parameters, company information and document kinds
    RegisterModuleWindow(QStringLiteral("TFRMSYSSETTING"), WindowFactoryOf<TFRMSYSSETTING>());
    // uniClearData: "清空账套数据", empties the data set of its business data
    RegisterModuleWindow(QStringLiteral("TfrmClearData"), WindowFactoryOf<TfrmClearData>());
    // UNIABOUT: "关于", the about box
    RegisterModuleWindow(QStringLiteral("TFRMABOUT"), WindowFactoryOf<TFRMABOUT>());
    // uniModPWD: "更改密码", the logged-in user changes his own password
    RegisterModuleWindow(QStringLiteral("TfrmModPWD"), WindowFactoryOf<TfrmModPWD>());
    // uniUser: "用户权限管理", the users and their permissions
    RegisterModuleWindow(QStringLiteral("TfrmUser"), WindowFactoryOf<TfrmUser>());
    // uniJIEZHUAN: "帐套结转", the year-end carry-over
    RegisterModuleWindow(QStringLiteral("TfrmJIEZHUAN"), WindowFactoryOf<TfrmJIEZHUAN>());
    // uniOperationRecord: "系统操作日志", the operation-log viewer
    RegisterModuleWindow(QStringLiteral("TfrmOperationRecord"), WindowFactoryOf<TfrmOperationRecord>());
}

} // namespace tavrin

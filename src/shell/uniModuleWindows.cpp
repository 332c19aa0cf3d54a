// The windows that the main window's buttons and menus can open so far. Each window, once built,
// adds one line here (its header above, its factory below); its button is enabled from then on.
#include "shell/uniModuleTable.h"
#include "masterdata/RegisterMasterDataWindows.h"
#include "reports/RegisterReportWindows.h"
#include "crm/RegisterCrmWindows.h"

#include "shell/UNIABOUT.h"
#include "shell/UNISYSSETTING.h"
#include "shell/uniClearData.h"
#include "shell/uniJIEZHUAN.h"
#include "shell/uniModPWD.h"
#include "shell/uniOperationRecord.h"
#include "shell/uniUser.h"

#include <QWidget>

namespace tavrin::shell {

namespace {

template <typename Window>
void add(const char *windowClass)
{
    RegisterModuleWindow(QString::fromLatin1(windowClass), [](QWidget *parent) -> QWidget * { return new Window(parent); });
}

} // namespace

void RegisterBuiltInModuleWindows()
{
    // Administration (modal dialogs, and the operation log as a tab).
    add<TFRMSYSSETTING>("TFRMSYSSETTING");
    add<TfrmClearData>("TfrmClearData");
    add<TFRMABOUT>("TFRMABOUT");
    add<TfrmModPWD>("TfrmModPWD");
    add<TfrmUser>("TfrmUser");
    add<TfrmJIEZHUAN>("TfrmJIEZHUAN");
    add<TfrmOperationRecord>("TfrmOperationRecord");
    RegisterMasterDataWindows();
    RegisterReportWindows();
    RegisterCrmWindows();
}

void EnsureBuiltInModuleWindows()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterBuiltInModuleWindows();
}

} // namespace tavrin::shell

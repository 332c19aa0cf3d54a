// The windows that the main window's buttons and menus can open so far. Each window, once built,
// adds one line here (its header above, its factory below); its button is enabled from then on.
#include "shell/uniModuleTable.h"

#include <QWidget>

namespace tavrin::shell {

void RegisterBuiltInModuleWindows()
{
    // Example:
    //   RegisterModuleWindow(QStringLiteral("TfrmSaleBill"),
    //                        [](QWidget *parent) -> QWidget * { return new TfrmSaleBill(parent); });
}

} // namespace tavrin::shell

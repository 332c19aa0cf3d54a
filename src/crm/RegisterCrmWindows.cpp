#include "crm/RegisterCrmWindows.h"
#include "crm/uniSMS.h"
#include "shell/uniModuleTable.h"

#include <QWidget>

namespace tavrin {

void RegisterCrmWindows()
{
    shell::RegisterModuleWindow(QStringLiteral("TfrmSMS"), [](QWidget *parent) -> QWidget * { return new TfrmSMS(parent); });
}

} // namespace tavrin

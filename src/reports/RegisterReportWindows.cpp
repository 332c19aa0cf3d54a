#include "reports/RegisterReportWindows.h"
#include "reports/uniSHOW_TEMPLATE_DESIGN.h"
#include "shell/uniModuleTable.h"

#include <QWidget>

namespace tavrin {

void RegisterReportWindows()
{
    shell::RegisterModuleWindow(QStringLiteral("TfrmSHOW_TEMPLATE_DESIGN"),
                                [](QWidget *parent) -> QWidget * { return new TfrmSHOW_TEMPLATE_DESIGN(parent); });
}

} // namespace tavrin

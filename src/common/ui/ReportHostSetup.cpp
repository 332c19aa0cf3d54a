#include "common/ui/ReportHostSetup.h"

#include "common/Messages.h"
#include "common/SqlText.h"
#include "reportengine/ReportHost.h"

namespace tavrin {

void InstallReportHost()
{
    report::Host host;
    host.messageCaption = [] { return msg::caption(); };
    host.formatNumber = [](const QString &pattern, double value) { return FormatFloat(pattern, value); };
    report::SetHost(std::move(host));
}

} // namespace tavrin

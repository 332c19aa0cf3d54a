#pragma once
// Gives the report engine what it takes from the program (reportengine/ReportHost.h): the account's
// message-box caption, the display-pattern formatter of the common services and the runner of long
// work (LongCall). The program's entry and every test and benchmark program call it once before the
// first report.

namespace tavrin {

void InstallReportHost();

} // namespace tavrin
